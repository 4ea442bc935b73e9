// Text from outside made to fit the label's fields as a person would make
// it: letters the code page lacks spelt in Latin letters, a name too long
// for its field cut where a word ends. ICU does both, in a module of its
// own (zentrov-text.so, exchange/text_module.cpp) opened on the first call;
// without it text keeps its letters (the code page's "?" for the rest) and
// is cut at the field's width.
#pragma once
#include <cstddef>
#include <string>

// utf8 with every run of letters code page 437 has no glyph for spelt in
// Latin letters ("Кино" → "Kino", "坂本龍一" → "ban ben long yi"); what the
// code page has, and other characters, as they are.
std::string latin_letters(const std::string& utf8);

// Where text (code page 437) is cut to fit width characters: at the end
// of its last word that fits, the blanks (and a dash between blanks)
// before the cut left off; a first word longer than width is cut inside
// with a "~" at its end.
std::string cut_at_a_word(const std::string& cp437, size_t width);

// What the text module gives: one versioned table.
inline constexpr int text_module_version = 1;
struct text_module_table {
  int version;
  std::string (*latin_letters)(const std::string& utf8);
  std::string (*cut_at_a_word)(const std::string& cp437, size_t width);
};
// The table of code linked into this program (the tests), used instead of
// the module file.
void link_in_text(const text_module_table* table);
extern "C" const text_module_table* zentrov_text_module();  // exchange/text_module.cpp
