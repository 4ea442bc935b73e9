// The user's settings and the options file.
#pragma once
#include <cstddef>
#include <cstdint>

struct options_record {
  int16_t color;
  int16_t dstrike;
  int16_t idinc;
  char ownfill[31];
  int16_t prtport;
};

extern options_record options;

inline constexpr const char* options_file = "zentrov.opt";
inline constexpr int options_file_size = 93;

// Where the options were read from at start-up, and so where Save Options
// writes them: this folder's zentrov.opt, the user's settings folder, or
// neither (then the user's settings folder).
enum class options_where { none, folder, user };
extern options_where options_place;

// The settings from the bytes of an options file: null when they are sound,
// else the message that says why not (out is then left alone).
const char* options_decode(const unsigned char* bytes, size_t n, options_record& out);
int options_load();
// The options a command works with, as options_load finds them (this
// folder's file, else the user's; the defaults where there is none or it
// is not sound), into a value of its own: no screen, no PC, no global.
options_record options_for_commands();
void options_save();
void options_defaults();
// The 93 bytes of the file for the current settings.
void options_encode(unsigned char out[options_file_size]);
