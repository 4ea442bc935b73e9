/*
 * Checks values for pick-list and number fields by comparing text alone, leaving messages to the
 * caller.
 */
#include "label/checks.h"

#include "label/text.h"

const char* const nr_lines[nr_line_count] = {"    Dolby A ", "    Dolby B ", "    Dolby C ",
                                             "    Dolby HX ", "    DBX ",     "    None ",
                                             "    Unknown "};
const char* const eq_lines[eq_line_count] = {"   70 uSec ", "   120 uSec ", "   Unknown "};

std::string pick_list_choice(const std::string& value, const char* const* lines, int count,
                             std::string& all) {
  std::string found;
  for (int i = 0; i < count; ++i) {
    std::string line = lines[i];
    // Trims both ends, so "    Dolby B " is compared and returned as "Dolby B".
    line.erase(0, line.find_first_not_of(' '));
    line.erase(line.find_last_not_of(' ') + 1);
    // Appends, so all should come in empty.
    all += (all.empty() ? "" : ", ") + line;
    if (same_ignoring_case(line, value)) found = line;
  }
  return found;
}

// A partly filled field fails: "12  " with n = 4 stops at the first blank.
bool digits_or_blank(const char* text, int n) {
  if (is_blank(text)) return true;
  for (int i = 0; i < n; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}
