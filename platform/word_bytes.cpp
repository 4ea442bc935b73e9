#include "platform/word_bytes.h"

#include <immintrin.h>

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

__attribute__((target("avx2"))) bool scan_avx2(std::string_view text, size_t* starts,
                                               size_t most) {
  const char* p = text.data();
  size_t n = text.size(), lines = 1, i = 0;
  starts[0] = 0;
  const __m256i nul = _mm256_setzero_si256(), cr = _mm256_set1_epi8('\r'),
                lf = _mm256_set1_epi8('\n');
  uint32_t carried = 0;  // a carriage return ended the block before
  for (; i + 32 <= n && lines < most; i += 32) {
    __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(w, nul))) return false;
    auto returns = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(w, cr)));
    auto feeds = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(w, lf)));
    // Each carriage return's next byte a line feed.
    if (((returns << 1) | carried) & ~feeds) return false;
    carried = returns >> 31;
    for (; feeds && lines < most; feeds &= feeds - 1)
      starts[lines++] = i + static_cast<size_t>(__builtin_ctz(feeds)) + 1;
  }
  // A carriage return that ended the last block wants a line feed next.
  if (carried && i < n && p[i] != '\n') return false;
  return scan_words(p, n, i, lines, starts, most);
}

}  // namespace

bool clean_line_starts(std::string_view text, size_t* starts, size_t most) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 ? scan_avx2(text, starts, most) : scan_plain(text, starts, most);
}

}  // namespace pc
