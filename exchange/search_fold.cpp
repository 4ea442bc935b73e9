/*
 * Folds code page 437 text for comparison, byte by byte. search_fold tries the accent table first
 * and leaves every other byte to cp437_fold, while case_fold uses cp437_fold alone.
 * search_spellings takes text already folded by search_fold, since it looks for lower-case vowels.
 */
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
  // The table starts at 80h, so 84h (ä) is entry 4, "a". Its null entries, 9Bh to 9Fh, are no
  // letters with a plain form and go to cp437_fold like the rest.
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

std::vector<std::string> search_spellings(const std::string& folded) {
  std::vector<size_t> at;  // where an "e" after a, o or u may go
  // Six places at most, because each doubles the spellings: 2^6 is 64. Later ones keep their "e".
  for (size_t i = 1; i < folded.size() && at.size() < 6; ++i)
    if (folded[i] == 'e' && (folded[i - 1] == 'a' || folded[i - 1] == 'o' || folded[i - 1] == 'u') &&
        (at.empty() || at.back() != i - 1))
      at.push_back(i);
  std::vector<std::string> out;
  // Each bit of mask drops one "e", and mask 0 drops none, which puts the query first. "staedte"
  // has one place, index 3, and gives "staedte" and "stadte".
  for (unsigned mask = 0; mask < (1u << at.size()); ++mask) {
    std::string s;
    size_t from = 0;
    for (size_t k = 0; k < at.size(); ++k) {
      s.append(folded, from, at[k] - from);
      if (!(mask & (1u << k))) s += 'e';
      from = at[k] + 1;
    }
    s.append(folded, from, std::string::npos);
    out.push_back(std::move(s));
  }
  return out;
}
