// Code page 437: every byte the program stores is one of these characters.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/word_bytes.h"

namespace pc {

// The Unicode character a byte shows as on the PC screen (0x00 as a blank,
// 0x01-0x1F as their glyphs, never a control character).
char32_t cp437_to_unicode(uint8_t byte);
// The byte of a Unicode character, or -1 when code page 437 has none.
int unicode_to_cp437(char32_t c);
// The byte a character typed (or pasted) at a terminal is as a PC key, or
// -1 when a PC keyboard has no such key: no CP437 byte, a byte whose key
// code is an extended key's (187-211 are F1 ... Del), and in a paste any
// control byte (CP437 has glyphs there: "¶" is 14h). A dash or a curly
// quote the code page lacks is its ASCII key ('-', '\'', '"').
int keyboard_cp437(char32_t c, bool pasted);
void append_utf8(std::string& out, char32_t c);
// Decode one UTF-8 character from s at i, advancing i; U+FFFD on bad input.
char32_t next_utf8(const std::string& s, size_t& i);

// The length of the UTF-8 character at the start of s (its code point in
// u), 0 when it is none (a stray byte, an overlong or cut sequence, a
// surrogate): strict, unlike next_utf8.
size_t utf8_character(std::string_view s, char32_t& u);
// Whether s is all UTF-8.
bool valid_utf8(std::string_view s);

// CP437 text as UTF-8, each byte the character it shows as.
std::string cp437_to_utf8(std::string_view cp437);
// The same added to out.
void append_cp437_as_utf8(std::string& out, std::string_view cp437);
// The same written at out, which has room for three bytes a byte of cp437
// and eight more (bytes past the end are written over); where it ends.
char* put_cp437_as_utf8(char* out, std::string_view cp437);
// A padded field's text without its padding (put_cp437_as_utf8 of it
// trimmed), with room at out for three bytes a byte of the field.
inline char* put_field_as_utf8(char* out, std::string_view field) {
  size_t kept = copy_plain_field<false>(field.data(), field.size(), out);
  if (kept != std::string_view::npos) return out + kept;
  return put_cp437_as_utf8(out, without_trailing_blanks(field));
}
// The UTF-8 of each byte's character: its bytes (then zeros) and how many.
struct cp437_utf8_table {
  char bytes[256][4];
  unsigned char length[256];
};
const cp437_utf8_table& cp437_utf8();

// UTF-8 text as CP437 bytes. A character the code page has is its byte (a
// control byte's glyph only with control_glyphs: "¶" stays 14h); any other
// is transliterated through iconv (CP437//TRANSLIT: "–" is "-", "ő" is "o",
// "?" when iconv knows nothing better), and each such change is added to
// changes as "“ő” → “o”" when changes is given.
std::string cp437_from_utf8(std::string_view utf8, bool control_glyphs,
                            std::vector<std::string>* changes = nullptr);

// The byte with case folded the way a reader would: ASCII letters and the
// code page's accented pairs ("É" 90h and "é" 82h) give their small letter.
uint8_t cp437_fold(uint8_t byte);

}  // namespace pc
