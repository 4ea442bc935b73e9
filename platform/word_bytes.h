// Eight bytes looked at as one word: which of them are a given byte, so
// that text is scanned a word at a time rather than a byte at a time.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pc {

inline constexpr uint64_t byte_ones = 0x0101010101010101ull, byte_highs = 0x8080808080808080ull;

// The high bit of each byte of x that is zero, and of no other (exactly:
// no borrow runs from one byte into the next).
inline uint64_t zero_bytes(uint64_t x) {
  constexpr uint64_t lows = 0x7F7F7F7F7F7F7F7Full;
  return ~(((x & lows) + lows) | x | lows);
}

// The high bit of each byte of w that is b.
inline uint64_t bytes_equal(uint64_t w, unsigned char b) { return zero_bytes(w ^ (byte_ones * b)); }

// Where the lowest byte so marked stands (0 ... 7).
inline unsigned first_marked(uint64_t marks) { return static_cast<unsigned>(__builtin_ctzll(marks)) / 8; }

// Text without the blanks at its end (a field's padding), and whether it
// is all blanks: eight bytes at a time from the end, not a search asked a
// byte (a field is mostly padding).
inline std::string_view without_trailing_blanks(std::string_view s) {
  size_t end = s.size();
  if constexpr (std::endian::native == std::endian::little) {
    for (; end >= 8; end -= 8) {
      uint64_t w;
      __builtin_memcpy(&w, s.data() + end - 8, 8);
      // The last byte is the word's highest: the blanks that end it are
      // its high zero bytes once blanks are made zero.
      if (uint64_t other = w ^ (byte_ones * ' '))
        return s.substr(0, end - static_cast<size_t>(__builtin_clzll(other)) / 8);
    }
  }
  while (end > 0 && s[end - 1] == ' ') --end;
  return s.substr(0, end);
}
inline bool all_blanks(std::string_view s) { return without_trailing_blanks(s).empty(); }

// Where DOS text mode ends text (at its first Ctrl-Z, else its end), and
// whether a byte from 80h stands before that: one look at the bytes for
// both. Thirty-two bytes at a time where the processor has AVX2.
struct dos_text_end {
  size_t end;
  bool high;
};
dos_text_end dos_text_scan(std::string_view text);

// Where the first `most` lines of text start (starts[0] is 0), when the
// text holds no NUL, each carriage return stands before a line feed (or
// ends the text) and there are that many lines; false for any other text,
// and maybe for one whose bytes past those lines break the rule. Thirty-two
// bytes at a time where the processor has AVX2.
bool clean_line_starts(std::string_view text, size_t* starts, size_t most);

// ASCII text with A-Z as a-z into out (as long as text), and where its
// lines start (starts[0] is 0; up to `most` of them in starts, their
// number in lines): when every byte is ASCII but NUL and each carriage
// return stands before a line feed or ends the text. False for any other
// text (out and starts then say nothing). Thirty-two bytes at a time where
// the processor has AVX2; false always where it has not.
bool fold_ascii_lines(std::string_view text, char* out, size_t* starts, size_t most,
                      size_t& lines);

// The places of needle in text, up to room of them; how many there are
// (more than room: the rest not written).
size_t find_places(std::string_view text, std::string_view needle, size_t* places, size_t room);

}  // namespace pc
