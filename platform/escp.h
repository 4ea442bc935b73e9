// The ESC/P control codes the program's printouts use, with their meaning.
#pragma once
#include <cstdint>
#include <string_view>

namespace escp {

struct code {
  std::string_view bytes;
  const char* meaning;
};

inline constexpr code reset{"\x1b@", "ESC @: initialise the printer"};
inline constexpr code left_margin{"\x1bl\x14", "ESC l 20: left margin at column 20 (10 cpi)"};
inline constexpr code right_margin{"\x1bQ\x84", "ESC Q 132: right margin at column 132"};
inline constexpr code condensed{"\x0f", "SI: condensed type (17.14 cpi)"};
inline constexpr code double_strike{"\x1bG", "ESC G: double-strike on"};
inline constexpr code eighth_inch_lines{
    "\x1b"
    "0",
    "ESC 0: line spacing 1/8 inch"};
inline constexpr code page_length{
    "\x1b"
    "CX",
    "ESC C 88: page length 88 lines (11 in)"};
inline constexpr code form_feed{"\x0c", "FF: eject the page"};

// The set-up of every printout, in order; double strike only with the
// option on.
inline constexpr const code* setup[] = {&reset,      &left_margin,   &right_margin,
                                        &condensed,  &double_strike, &eighth_inch_lines,
                                        &page_length};

}  // namespace escp
