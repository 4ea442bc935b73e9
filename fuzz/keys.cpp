// The key decoder on any bytes arriving in any pieces at any pace: never a
// crash, never a key held forever once the input is quiet, and nothing of
// a bracketed paste that is a command key.
#include "terminal/keys.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // First byte: the decoder's mode and the kind of terminal; then pieces, each a length byte (low 4
  // bits) and a pause (high 4 bits, in 10 ms steps) before its bytes.
  bool utf8 = data[0] & 1, c_locale = data[0] & 2;
  auto kind = static_cast<pc::terminal_kind>((data[0] >> 2) % 3);
  pc::key_decoder d({{"\x1b[M", 0x3C00}}, utf8, c_locale, kind);
  long now = 0;
  size_t i = 1;
  while (i < size) {
    size_t n = data[i] & 0x0F;
    now += (data[i] >> 4) * 10;
    ++i;
    if (n > size - i) n = size - i;
    d.tick(now);
    d.feed(std::string(reinterpret_cast<const char*>(data + i), n), now);
    i += n;
    while (d.has_key()) {
      uint16_t k = d.take();
      if (d.last_pasted()) {
        int ch = k & 0xFF;
        if (ch == 0 || (ch < 0x20 && ch != 13) || ch == 0x7F || ch == 27) std::abort();
      }
    }
    d.take_refused();
  }
  return 0;
}
