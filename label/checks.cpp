#include "label/checks.h"

#include <cctype>

#include "form/text.h"

const char* const nr_lines[nr_line_count] = {"    Dolby A ", "    Dolby B ", "    Dolby C ",
                                             "    Dolby HX ", "    DBX ",     "    None ",
                                             "    Unknown "};
const char* const eq_lines[eq_line_count] = {"   70 uSec ", "   120 uSec ", "   Unknown "};

namespace {

bool same_in_any_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::string pick_list_choice(const std::string& value, const char* const* lines, int count,
                             std::string& all) {
  std::string found;
  for (int i = 0; i < count; ++i) {
    std::string line = lines[i];
    line.erase(0, line.find_first_not_of(' '));
    line.erase(line.find_last_not_of(' ') + 1);
    all += (all.empty() ? "" : ", ") + line;
    if (same_in_any_case(line, value)) found = line;
  }
  return found;
}

bool digits_or_blank(const char* text, int n) {
  if (is_blank(text)) return true;
  for (int i = 0; i < n; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}
