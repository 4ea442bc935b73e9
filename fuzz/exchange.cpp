// Label interchange on any text: JSON and track lists never crash or
// throw, and a label that comes out of either keeps every field at its
// full width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/label_json.h"
#include "exchange/track_list.h"
#include "label/fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    track_list list = parse_track_list(text, data[0] & 2, song_lines);
    if (list.error.empty() && list.tracks.size() > static_cast<size_t>(song_lines)) std::abort();
    return 0;
  }
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return 0;
  label_record l;
  std::vector<std::string> notes;
  if (!label_from_json(j, l, notes).empty()) return 0;
  for (const label_field& f : label_fields())
    if (static_cast<int>(std::strlen(f.in(l))) != f.width) std::abort();
  // What came in goes out again as JSON without a fault.
  label_to_json(l).dump();
  return 0;
}
