#include "files/dos_name.h"

#include <cctype>
#include <cstring>
#include <string>

bool is_name_char(int c) { return c >= 0x21 && c <= 0x7E && !std::strchr("*?.\"/\\[]:|<>+=;,", c); }

bool file_name_parse(const char* field, std::string& name) {
  // Leading blanks, a base name of up to 8, an extension of up to 3 after a
  // period, trailing blanks. A part's length is tested before the next
  // character is looked at, so one character too many is refused.
  enum class state { lead, base, extension, trail };
  state s = state::lead;
  name.clear();
  int length = 0;
  for (const char* p = field;; ++p) {
    auto c = static_cast<unsigned char>(*p);
    bool in_part = s == state::base || s == state::extension;
    if (in_part && length > (s == state::base ? 8 : 3)) return false;
    if (c == '\0') {
      if (s == state::lead) return false;
      break;
    }
    if (c == ' ') {
      if (in_part) s = state::trail;
      continue;
    }
    if (s == state::trail) return false;
    if (c == '.' && s == state::base) {
      name += '.';
      s = state::extension;
      length = 0;
      continue;
    }
    if (!is_name_char(c)) return false;
    if (s == state::lead) s = state::base;
    name += static_cast<char>(c);
    ++length;
  }
  // On DOS "ABC." and "ABC" are one name.
  if (name.back() == '.') name.pop_back();
  // The DOS devices: a file of such a name could be written here but never
  // loaded again, since DOS opens the device instead.
  return !is_device_name(name.substr(0, name.find('.')));
}

bool is_device_name(std::string base) {
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const char* const devices[] = {"PRN",  "AUX",  "CON",  "NUL",  "LPT1", "LPT2",
                                        "LPT3", "COM1", "COM2", "COM3", "COM4"};
  for (const char* d : devices)
    if (base == d) return true;
  return false;
}
