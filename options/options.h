// The user's settings as the full-screen program keeps them, and the
// options file read and saved with its messages.
#pragma once

#include "files/options_file.h"

extern options_record options;

// Where the options were read from at start-up, and so where Save Options
// writes them: this folder's zentrov.opt, the user's settings folder, or
// neither (then the user's settings folder).
enum class options_where { none, folder, user };
extern options_where options_place;

int options_load();
void options_save();
void options_defaults();
