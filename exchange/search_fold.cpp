#include "exchange/search_fold.h"

#include "platform/cp437.h"

namespace {

// The code page's accented letters (80h-A5h) and ß (E1h) as plain ones.
const char* accent_fold(unsigned char b) {
  static const char* const from_80[] = {
      "c", "u", "e", "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "a", "a",  // 80-8F
      "e", "ae", "ae", "o", "o", "o", "u", "u", "y", "o", "u", nullptr, nullptr, nullptr, nullptr,
      nullptr,                                                                         // 90-9F
      "a", "i", "o", "u", "n", "n"};                                                   // A0-A5
  if (b >= 0x80 && b <= 0xA5) return from_80[b - 0x80];
  if (b == 0xE1) return "ss";
  return nullptr;
}

}  // namespace

std::string search_fold(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    auto b = static_cast<unsigned char>(c);
    if (const char* plain = accent_fold(b))
      out += plain;
    else
      out += static_cast<char>(pc::cp437_fold(b));
  }
  return out;
}

std::string case_fold(std::string_view cp437) {
  std::string out(cp437);
  for (char& c : out) c = static_cast<char>(pc::cp437_fold(static_cast<unsigned char>(c)));
  return out;
}
