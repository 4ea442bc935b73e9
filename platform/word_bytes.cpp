#include "platform/word_bytes.h"

#include <immintrin.h>
#include <string.h>
// The C library's header is written in C: its _Bool is C++'s bool (g++
// takes _Bool as it is, clang++ does not).
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool

#include <bit>

namespace pc {

namespace {

// The rest of the text, a word at a time, from i where lines have been
// found so far.
bool scan_words(const char* p, size_t n, size_t i, size_t lines, size_t* starts, size_t most) {
  auto carriage_return_at = [&](size_t at) { return at + 1 >= n || p[at + 1] == '\n'; };
  for (; i + 8 <= n && lines < most; i += 8) {
    uint64_t w;
    __builtin_memcpy(&w, p + i, 8);
    if (zero_bytes(w)) return false;
    for (uint64_t cr = bytes_equal(w, '\r'); cr; cr &= cr - 1)
      if (!carriage_return_at(i + first_marked(cr))) return false;
    for (uint64_t lf = bytes_equal(w, '\n'); lf && lines < most; lf &= lf - 1)
      starts[lines++] = i + first_marked(lf) + 1;
  }
  for (; i < n && lines < most; ++i) {
    if (p[i] == '\0' || (p[i] == '\r' && !carriage_return_at(i))) return false;
    if (p[i] == '\n') starts[lines++] = i + 1;
  }
  return lines == most;
}

bool scan_plain(std::string_view text, size_t* starts, size_t most) {
  starts[0] = 0;
  return scan_words(text.data(), text.size(), 0, 1, starts, most);
}

// The high bits of the bytes of low and high, as one word (low's first).
__attribute__((target("avx2"))) inline uint64_t mask64(__m256i low, __m256i high) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(low))) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// The lines of 32 bytes at i, one block after the other: false on a NUL
// or a carriage return before anything but a line feed (carried: one
// ended the block before). The check of the last block's carriage return
// against the byte after it is the caller's (end()).
struct block_lines {
  const char* p;
  size_t n;
  size_t* starts;
  size_t most;
  size_t lines = 1;
  uint32_t carried = 0;

  // The carriage returns and line feeds of a block of 32 or 64 bytes at i
  // (a bit each, the first byte lowest): false on a carriage return
  // before anything but a line feed.
  template <class mask>
  bool marks(mask returns, mask feeds, size_t i) {
    if (((returns << 1) | carried) & ~feeds) return false;
    carried = static_cast<uint32_t>(returns >> (8 * sizeof(mask) - 1));
    // Counted in a local: a store into starts might otherwise be taken to
    // change lines, which would be read back after every one.
    size_t found = lines;
    for (; feeds && found < most; feeds &= feeds - 1)
      starts[found++] = i + static_cast<size_t>(std::countr_zero(feeds)) + 1;
    lines = found;
    return true;
  }
  __attribute__((target("avx2"))) bool take(__m256i w, size_t i) {
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(w, _mm256_setzero_si256()))) return false;
    return marks(
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(w, _mm256_set1_epi8('\r')))),
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(w, _mm256_set1_epi8('\n')))),
        i);
  }
  // The same for 64 bytes at i, a and b.
  __attribute__((target("avx2"))) bool take64(__m256i a, __m256i b, size_t i) {
    const __m256i zero = _mm256_setzero_si256();
    if (_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(b, zero))))
      return false;
    const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
    return marks(mask64(_mm256_cmpeq_epi8(a, cr), _mm256_cmpeq_epi8(b, cr)),
                 mask64(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(b, lf)), i);
  }
  // A carriage return that ended the last block wants a line feed next.
  bool end(size_t i) const { return !carried || i >= n || p[i] == '\n'; }
};

__attribute__((target("avx2"))) bool scan_avx2(std::string_view text, size_t* starts,
                                               size_t most) {
  block_lines b{text.data(), text.size(), starts, most};
  starts[0] = 0;
  size_t i = 0;
  for (; i + 64 <= b.n && b.lines < most; i += 64)
    if (!b.take64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.p + i)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.p + i + 32)), i))
      return false;
  for (; i + 32 <= b.n && b.lines < most; i += 32)
    if (!b.take(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.p + i)), i)) return false;
  return b.end(i) && scan_words(b.p, b.n, i, b.lines, starts, most);
}

// Each byte flipped where the shape has a line end: the line end becomes
// FFh, any other byte less; then less the least it may be, with a floor
// of 0: a byte that is not what the shape wants comes to 0.
__attribute__((target("avx2"))) inline __m256i misfits(const char* p, const line_shape& shape,
                                                       size_t i) {
  __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
  __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shape.flipped.data() + i));
  __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shape.least.data() + i));
  return _mm256_cmpeq_epi8(_mm256_subs_epu8(_mm256_xor_si256(w, f), l), _mm256_setzero_si256());
}

__attribute__((target("avx2"))) bool shaped_avx2(std::string_view text, const line_shape& shape) {
  const char* p = text.data();
  size_t n = text.size(), i = 0;
  // Every block looked at and its misfits gathered: one branch a text.
  __m256i any = _mm256_setzero_si256();
  for (; i + 64 <= n; i += 64)
    any = _mm256_or_si256(any, _mm256_or_si256(misfits(p, shape, i), misfits(p, shape, i + 32)));
  for (; i + 32 <= n; i += 32) any = _mm256_or_si256(any, misfits(p, shape, i));
  bool tail_misfits = false;
  for (; i < n; ++i) {
    auto b = static_cast<unsigned char>(p[i]);
    tail_misfits |= static_cast<unsigned char>(b ^ shape.flipped[i]) <= shape.least[i];
  }
  return !tail_misfits && !_mm256_movemask_epi8(any);
}

// 32 bytes of ASCII stored at out with A to Z made small.
__attribute__((target("avx2"))) inline void fold_store(__m256i w, char* out, __m256i before_a,
                                                       __m256i past_z, __m256i lower) {
  __m256i upper = _mm256_and_si256(_mm256_cmpgt_epi8(w, before_a), _mm256_cmpgt_epi8(past_z, w));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_add_epi8(w, _mm256_and_si256(upper, lower)));
}

__attribute__((target("avx2"))) bool fold_avx2(std::string_view text, char* out,
                                               size_t* starts, size_t most, size_t& lines) {
  block_lines blocks{text.data(), text.size(), starts, most};
  const char* p = blocks.p;
  size_t n = blocks.n, i = 0;
  starts[0] = 0;
  const __m256i before_a = _mm256_set1_epi8('A' - 1), past_z = _mm256_set1_epi8('Z' + 1),
                lower = _mm256_set1_epi8(0x20);
  // 64 bytes a turn (one look at a block's lines for two vectors), then 32.
  for (; i + 64 <= n; i += 64) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)),
            b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    // A byte from 80h (signed: below zero).
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) || !blocks.take64(a, b, i)) return false;
    fold_store(a, out + i, before_a, past_z, lower);
    fold_store(b, out + i + 32, before_a, past_z, lower);
  }
  for (; i + 32 <= n; i += 32) {
    __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    if (_mm256_movemask_epi8(w) || !blocks.take(w, i)) return false;
    fold_store(w, out + i, before_a, past_z, lower);
  }
  if (!blocks.end(i)) return false;
  lines = blocks.lines;
  for (; i < n; ++i) {
    auto b = static_cast<unsigned char>(p[i]);
    if (b == 0 || b >= 0x80 || (b == '\r' && i + 1 < n && p[i + 1] != '\n')) return false;
    if (b == '\n' && lines < most) starts[lines++] = i + 1;
    out[i] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
  }
  return true;
}

__attribute__((target("avx2"))) size_t places_avx2(std::string_view text, std::string_view needle,
                                                   size_t* places, size_t room) {
  const char* h = text.data();
  size_t n = text.size(), m = needle.size(), count = 0, i = 0;
  auto hit = [&](size_t at) {
    if (count < room) places[count] = at;
    ++count;
  };
  // Candidates where the needle's first and last bytes stand, 32 at a
  // time; each looked at whole.
  const __m256i first = _mm256_set1_epi8(needle[0]), last = _mm256_set1_epi8(needle[m - 1]);
  for (; i + m - 1 + 32 <= n; i += 32) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + m - 1));
    auto marks = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
    for (; marks; marks &= marks - 1) {
      size_t at = i + static_cast<size_t>(__builtin_ctz(marks));
      if (m <= 2 || __builtin_memcmp(h + at + 1, needle.data() + 1, m - 2) == 0) hit(at);
    }
  }
  for (; i + m <= n; ++i)
    if (h[i] == needle[0] && __builtin_memcmp(h + i, needle.data(), m) == 0) hit(i);
  return count;
}

size_t places_plain(std::string_view text, std::string_view needle, size_t* places, size_t room) {
  size_t count = 0;
  for (const char* at = text.data();;) {
    size_t left = text.size() - static_cast<size_t>(at - text.data());
    at = static_cast<const char*>(::memmem(at, left, needle.data(), needle.size()));
    if (!at) break;
    if (count < room) places[count] = static_cast<size_t>(at - text.data());
    ++count;
    ++at;
  }
  return count;
}

__attribute__((target("avx2"))) dos_text_end dos_end_avx2(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size(), i = 0;
  const __m256i ctrl_z = _mm256_set1_epi8('\x1a');
  // Sixty-four bytes a turn while there is no Ctrl-Z in them, their high
  // bits gathered in a register; the block with one (and the rest) 32 at
  // a time.
  __m256i highs64 = _mm256_setzero_si256();
  for (; i + 64 <= n; i += 64) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    if (_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(a, ctrl_z), _mm256_cmpeq_epi8(b, ctrl_z))))
      break;
    highs64 = _mm256_or_si256(highs64, _mm256_or_si256(a, b));
  }
  auto high = static_cast<uint32_t>(_mm256_movemask_epi8(highs64));
  for (; i + 32 <= n; i += 32) {
    __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    auto highs = static_cast<uint32_t>(_mm256_movemask_epi8(w));
    if (auto ends = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(w, ctrl_z)))) {
      unsigned at = static_cast<unsigned>(__builtin_ctz(ends));
      // Only the bytes before the Ctrl-Z count.
      return {i + at, (high | (highs & ((uint32_t{1} << at) - 1))) != 0};
    }
    high |= highs;
  }
  for (; i < n; ++i) {
    if (p[i] == '\x1a') break;
    high |= static_cast<unsigned char>(p[i]) >> 7;
  }
  return {i, high != 0};
}

dos_text_end dos_end_words(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size(), i = 0;
  uint64_t high = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    __builtin_memcpy(&w, p + i, 8);
    if (bytes_equal(w, '\x1a')) break;
    high |= w & byte_highs;
  }
  for (; i < n && p[i] != '\x1a'; ++i) high |= static_cast<unsigned char>(p[i]) >> 7;
  return {i, high != 0};
}

// AVX2 as the C library found it usable when the program started (the
// processor has it and the system keeps its registers). The compiler's
// own check asks the processor some twenty questions at every start, in
// every module, each a trip to the host under a hypervisor.
const bool has_avx2 = CPU_FEATURE_ACTIVE(AVX2);

}  // namespace

bool fold_ascii_lines(std::string_view text, char* out, size_t* starts, size_t most,
                      size_t& lines) {
  return has_avx2 && fold_avx2(text, out, starts, most, lines);
}

size_t find_places(std::string_view text, std::string_view needle, size_t* places, size_t room) {
  if (needle.empty() || needle.size() > text.size()) return 0;
  return has_avx2 ? places_avx2(text, needle, places, room)
                  : places_plain(text, needle, places, room);
}

dos_text_end dos_text_scan(std::string_view text) {
  return has_avx2 ? dos_end_avx2(text) : dos_end_words(text);
}

line_shape shape_of(std::string_view text) {
  line_shape s;
  s.size = text.size();
  size_t room = (text.size() + 31) / 32 * 32;
  s.flipped.assign(room, 0);
  s.least.assign(room, 0x0d);
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || text[i] == '\r') {
      s.flipped[i] = static_cast<unsigned char>(~static_cast<unsigned char>(text[i]));
      s.least[i] = 0xfe;
    }
  return s;
}

bool has_shape(std::string_view text, const line_shape& shape) {
  return has_avx2 && text.size() == shape.size && shaped_avx2(text, shape);
}

bool clean_line_starts(std::string_view text, size_t* starts, size_t most) {
  return has_avx2 ? scan_avx2(text, starts, most) : scan_plain(text, starts, most);
}

}  // namespace pc
