/*
 * Two helpers for the commands' messages and output names: one cuts a path to its bare name by
 * text alone, the other lays a label out and reports the songs left over.
 */
#include "cli/command_support.h"

#include <vector>

#include "collection/voice.h"
#include "printout/print_layout.h"

std::string base_name(const std::string& path) {
  std::string b = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  size_t dot = b.rfind('.');
  // A dot in front is no extension: ".LBL" stays whole, and "a.b.LBL" gives "a.b".
  return dot == std::string::npos || dot == 0 ? b : b.substr(0, dot);
}

void warn_fit(const std::string& file, const label_record& l) {
  print_fit fit;
  label_print_steps(l, &fit);
  for (int side = 0; side < 2; ++side) {
    const std::vector<int>& left = side == 0 ? fit.left_out_a : fit.left_out_b;
    if (left.empty()) continue;
    // Songs 12, 13 and 14 left out read "songs 12–14 do".
    std::string which = left.size() == 1 ? "song " + std::to_string(left[0]) + " does"
                                         : "songs " + std::to_string(left.front()) + "\u2013" +
                                               std::to_string(left.back()) + " do";
    say(file + ": side " + (side == 0 ? "A " : "B ") + which + " not fit on the label");
  }
}
