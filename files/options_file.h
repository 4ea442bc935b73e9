// The options file's bytes: the record of the user's settings, read and
// written with no screen.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/result.h"

struct options_record {
  int16_t color;
  int16_t dstrike;
  int16_t idinc;
  char ownfill[31];
  int16_t prtport;
};

inline constexpr const char* options_file = "zentrov.opt";
inline constexpr int options_file_size = 93;

// The settings a program starts with where no file says otherwise.
options_record options_default();
// The settings from the bytes of an options file into out, else a failure
// whose why is the loader's message (out is then left alone).
pc::result<> options_decode(const unsigned char* bytes, size_t n, options_record& out);
// The 93 bytes of the file for options.
void options_encode(const options_record& options, unsigned char out[options_file_size]);
// The options a command works with, as the full-screen program finds them
// (this folder's file, else the user's; the defaults where there is none
// or it is not sound), into a value of its own: no screen, no PC, no global.
options_record options_for_commands();
