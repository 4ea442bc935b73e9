// Eight bytes looked at as one word: which of them are a given byte, so
// that text is scanned a word at a time rather than a byte at a time.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc {

inline constexpr uint64_t byte_ones = 0x0101010101010101ull, byte_highs = 0x8080808080808080ull;

// The high bit of each byte of x (a word of eight bytes, or of four) that
// is zero, and of no other (exactly: no borrow runs from one byte into the
// next).
template <class word = uint64_t>
inline word zero_bytes(word x) {
  constexpr auto lows = static_cast<word>(0x7F7F7F7F7F7F7F7Full);
  return static_cast<word>(~(((x & lows) + lows) | x | lows));
}

// The high bit of each byte of w that is b.
template <class word = uint64_t>
inline word bytes_equal(word w, unsigned char b) {
  return zero_bytes<word>(static_cast<word>(w ^ static_cast<word>(byte_ones * b)));
}

// Whether no byte of w is below 20h or from 7Fh (control bytes, DEL and
// every byte of the code page's upper half): each byte its own character
// in ASCII and in UTF-8.
template <class word = uint64_t>
inline bool printable_ascii(word w) {
  constexpr auto ones = static_cast<word>(byte_ones), highs = static_cast<word>(byte_highs);
  // Below 20h: the subtraction borrows into the high bit; a borrow only
  // runs on from a byte that is itself below.
  word below = static_cast<word>(w - ones * 0x20) & static_cast<word>(~w) & highs;
  return ((w & highs) | below | bytes_equal<word>(w, 0x7F)) == 0;
}

// Copies the n bytes at from to out as they are while each word of them
// passes ok (a test of eight bytes, or of four): eight at a time, the last
// few as the eight that end them (written over bytes already there); four
// to seven as two fours. How many were copied: all n, or the eights before
// one that failed (out moved on as far).
template <class test>
inline size_t copy_while(const char* from, size_t n, char*& out, test ok) {
  size_t i = 0;
  if (n >= 8) {
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      __builtin_memcpy(&w, from + i, 8);
      if (!ok(w)) return i;
      __builtin_memcpy(out, &w, 8);
      out += 8;
    }
    uint64_t w;
    __builtin_memcpy(&w, from + n - 8, 8);
    if (i < n && ok(w)) {
      __builtin_memcpy(out + (n - i) - 8, &w, 8);
      out += n - i;
      i = n;
    }
  } else if (n >= 4) {
    uint32_t a, b;
    __builtin_memcpy(&a, from, 4);
    __builtin_memcpy(&b, from + n - 4, 4);
    if (ok(a) && ok(b)) {
      __builtin_memcpy(out, &a, 4);
      __builtin_memcpy(out + n - 4, &b, 4);
      out += n;
      i = n;
    }
  }
  return i;
}

// Where the lowest byte so marked stands (0 ... 7).
inline unsigned first_marked(uint64_t marks) { return static_cast<unsigned>(__builtin_ctzll(marks)) / 8; }

// Text without the blanks at its end (a field's padding), and whether it
// is all blanks: eight bytes at a time from the end, not a search asked a
// byte (a field is mostly padding).
inline std::string_view without_trailing_blanks(std::string_view s) {
  size_t end = s.size();
  if constexpr (std::endian::native == std::endian::little) {
    if (end >= 8) {
      for (;;) {
        // The first few bytes as the first eight, whose last ones are
        // then known to be blanks.
        size_t from = end >= 8 ? end - 8 : 0;
        uint64_t w;
        __builtin_memcpy(&w, s.data() + from, 8);
        // The last byte is the word's highest: the blanks that end it
        // are its high zero bytes once blanks are made zero.
        if (uint64_t other = w ^ (byte_ones * ' '))
          return s.substr(0, from + 8 - static_cast<size_t>(__builtin_clzll(other)) / 8);
        if (from == 0) return s.substr(0, 0);
        end = from;
      }
    }
  }
  while (end > 0 && s[end - 1] == ' ') --end;
  return s.substr(0, end);
}
// Whether s is all blanks. A field of 4 to 32 bytes (a song's title or
// counter) is two loads that overlap, each the width of a word or a
// vector, compared at once: no loop, and no branch on the text.
inline bool all_blanks(std::string_view s) {
  const char* p = s.data();
  size_t n = s.size();
  auto word_at = [p]<class word>(size_t at, word) {
    word w;
    __builtin_memcpy(&w, p + at, sizeof w);
    return w;
  };
  constexpr uint64_t blanks = byte_ones * ' ';
#if defined(__SSE2__)
  if (n >= 16 && n <= 32) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
            b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)),
            v = _mm_set1_epi8(' ');
    return _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, v), _mm_cmpeq_epi8(b, v))) == 0xFFFF;
  }
#endif
  if (n >= 8 && n <= 16)
    return ((word_at(0, uint64_t{}) ^ blanks) | (word_at(n - 8, uint64_t{}) ^ blanks)) == 0;
  if (n >= 4 && n < 8)
    return ((word_at(0, uint32_t{}) ^ static_cast<uint32_t>(blanks)) |
            (word_at(n - 4, uint32_t{}) ^ static_cast<uint32_t>(blanks))) == 0;
  return without_trailing_blanks(s).empty();
}

// A field's bytes copied to out as they are, when every one is plain text
// (20h to 7Eh, and with `quoted` none a '"' or a '\\': each its own
// character in ASCII, UTF-8 and a JSON string): how many of them stand
// before the blanks that pad it. All n bytes are written, so out needs
// their room; the caller keeps the ones it counts. npos, and out then
// holds nothing to keep, when a byte is not plain or the field is not 4
// to 32 bytes long (the caller then goes a byte at a time). A field is
// looked at as two loads that overlap, each a vector of bytes: no loop
// and no branch that depends on the text, as a field's width is the same
// from label to label.
template <bool quoted>
[[gnu::always_inline]] inline size_t copy_plain_field(const char* from, size_t n, char* out) {
#if defined(__SSE2__)
  auto bad = [](__m128i v) {
    // Signed bytes: 80h and up are below zero, so "above 1Fh" also keeps
    // the upper half out.
    __m128i ok = _mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F));
    __m128i no = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F));
    if constexpr (quoted)
      no = _mm_or_si128(no, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                         _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(no, ok))) ^ 0xFFFFu;
  };
  auto others = [](__m128i v) {  // the bytes that are not blanks
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))) ^
           0xFFFFu;
  };
  auto last = [](unsigned marks) { return static_cast<size_t>(32 - __builtin_clz(marks)); };
  if (n >= 16 && n <= 32) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16));
    if (bad(a) | bad(b)) return std::string_view::npos;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16), b);
    // b's bytes are the field's last 16: when they are all blanks, a's
    // last text byte stands before them.
    if (unsigned m = others(b)) return n - 16 + last(m);
    unsigned m = others(a);
    return m ? last(m) : 0;
  }
  if (n >= 4 && n < 16) {
    // Two eights (or fours) of the field, its first and its last, as the
    // low and high half of one vector; a four's unused bytes not looked at.
    __m128i v;
    size_t half;
    unsigned used;
    if (n >= 8) {
      half = 8;
      used = 0xFFFFu;
      v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + n - 8)));
    } else {
      half = 4;
      used = 0xFFu;
      uint32_t x, y;
      __builtin_memcpy(&x, from, 4);
      __builtin_memcpy(&y, from + n - 4, 4);
      v = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(x)),
                             _mm_cvtsi32_si128(static_cast<int>(y)));
    }
    if (bad(v) & used) return std::string_view::npos;
    if (half == 8) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n - 8), _mm_unpackhi_epi64(v, v));
    } else {
      uint32_t x = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
      uint32_t y = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 4)));
      __builtin_memcpy(out, &x, 4);
      __builtin_memcpy(out + n - 4, &y, 4);
    }
    unsigned m = others(v) & used;
    if (unsigned high = m >> half) return n - half + last(high);
    return m ? last(m) : 0;
  }
#else
  (void)from;
  (void)out;
#endif
  return n == 0 ? 0 : std::string_view::npos;
}

// Where DOS text mode ends text (at its first Ctrl-Z, else its end), and
// whether a byte from 80h stands before that: one look at the bytes for
// both. Sixty-four bytes at a time where the processor has AVX2.
struct dos_text_end {
  size_t end;
  bool high;
};
dos_text_end dos_text_scan(std::string_view text);

// Where the first `most` lines of text start (starts[0] is 0), when the
// text holds no NUL, each carriage return stands before a line feed (or
// ends the text) and there are that many lines; false for any other text,
// and maybe for one whose bytes past those lines break the rule. Sixty-four
// bytes at a time where the processor has AVX2.
bool clean_line_starts(std::string_view text, size_t* starts, size_t most);

// A text's size and where its line feeds and carriage returns are: a
// text of the same shape, with no other byte below 0Eh (NUL, tab and the
// rest), has its lines where that one has, found without looking for each
// one. For each byte (as many as text, then up to a multiple of 32): at a
// line end its own value flipped, elsewhere 0; and the least a byte may
// be less one (FEh at a line end: only the flipped value FFh is more).
struct line_shape {
  size_t size = 0;
  std::vector<unsigned char> flipped, least;
};
line_shape shape_of(std::string_view text);
// Whether text has that shape. Sixty-four bytes at a time with one test
// a text where the processor has AVX2; false always where it has not.
bool has_shape(std::string_view text, const line_shape& shape);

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
