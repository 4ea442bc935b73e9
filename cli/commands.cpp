/*
 * Holds the table of commands and searches it for the name closest to a mistyped word, by counting
 * edits against every entry.
 */
#include "cli/commands.h"

#include <algorithm>

const std::vector<command>& commands() {
  static const std::vector<command> table = {print_command_entry(), export_command_entry(),
                                             import_command_entry(), list_command_entry(),
                                             find_command_entry(), timing_command_entry(),
                                             deck_command_entry(), recover_command_entry(),
                                             preview_command_entry(), catalogue_command_entry()};
  return table;
}

namespace {

// The edits (a character added, dropped, changed, or two side by side
// swapped) that turn a into b.
size_t edit_distance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap counts one edit, not two: for "lsit" and "list", d[3][3] becomes d[1][1] + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::string nearest_command(const std::string& word) {
  // The distance table grows with the word, so a long one is turned away first.
  if (word.size() > 64) return {};
  std::string best;
  // With the strict comparison below, 3 lets through two edits at most, and a tie keeps the
  // earlier entry.
  size_t best_distance = 3;
  for (const command& c : commands()) {
    size_t d = edit_distance(word, c.name);
    if (d < best_distance) {
      best_distance = d;
      best = c.name;
    }
  }
  return best;
}
