// The file-name check on any 12 bytes: a name it takes is a DOS 8.3 name.
#include "files/dos_name.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char field[13];
  // A short input is padded with blanks: 3 bytes leave 9 spaces after them, and bytes past the
  // twelfth are ignored.
  std::memset(field, ' ', 12);
  std::memcpy(field, data, size < 12 ? size : 12);
  field[12] = '\0';
  std::string name;
  if (!file_name_parse(field, name)) return 0;
  size_t dot = name.find('.');
  // Without a dot, npos makes this the whole name.
  std::string base = name.substr(0, dot);
  if (base.empty() || base.size() > 8) std::abort();
  if (dot != std::string::npos) {
    // The split is at the first dot, so a second one, as in "A.B.C", ends up in ext.
    std::string ext = name.substr(dot + 1);
    if (ext.empty() || ext.size() > 3 || ext.find('.') != std::string::npos) std::abort();
  }
  for (char c : name)
    if (c != '.' && !is_name_char(static_cast<unsigned char>(c))) std::abort();
  return 0;
}
