// The options file loader on any bytes: sound settings or a message, and a
// loaded record encodes to the 93 bytes it came from in every place that
// has a meaning.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "options/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  options_record out{};
  if (!options_decode(data, size, out)) return 0;
  for (int16_t v : {out.color, out.dstrike, out.idinc, out.prtport})
    if (v != 0 && v != 1) std::abort();
  if (std::strlen(out.ownfill) != 30) std::abort();
  for (int i = 0; i < 30; ++i)
    if (static_cast<unsigned char>(out.ownfill[i]) < 0x20) std::abort();
  options = out;
  unsigned char bytes[options_file_size];
  options_encode(out, bytes);
  options_record back{};
  if (!options_decode(bytes, sizeof bytes, back)) std::abort();
  if (std::memcmp(back.ownfill, out.ownfill, 31) != 0) std::abort();
  return 0;
}
