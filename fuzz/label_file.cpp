// The label file loader on any bytes: never a crash, and a label that loads
// keeps every field at its full width and writes back as it loaded.
#include "files/label_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "label/label.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // As text mode reads it: CR dropped, Ctrl-Z ends the file.
  std::string text;
  for (size_t i = 0; i < size && data[i] != 0x1A; ++i)
    if (data[i] != '\r') text += static_cast<char>(data[i]);
  label_record l;
  label_clear(&l, 1);
  if (!label_decode(text, l)) return 0;
  std::string again;
  again += "header\n";
  for (const label_line& line : label_file_fields(l)) {
    if (static_cast<int>(std::strlen(line.field)) > line.width) std::abort();
    again += line.field;
    again += '\n';
  }
  again += "EOF\n";
  label_record back;
  label_clear(&back, 1);
  if (!label_decode(again, back)) std::abort();
  if (std::memcmp(&back, &l, sizeof l) != 0) std::abort();
  return 0;
}
