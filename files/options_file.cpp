#include "files/options_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "label/text.h"
#include "platform/dos_file.h"
#include "platform/private_folder.h"

namespace {

constexpr const char* header = "Vorquelimbandrostezanuphyl Option File - Version ";
constexpr const char* version = "1.00";
constexpr int header_size = 49;

int16_t get16(const unsigned char* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

void put16(unsigned char* p, int v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

}  // namespace

options_record options_default() {
  options_record o{};
  o.color = 1;
  o.dstrike = 0;
  o.idinc = 0;
  blank_field(o.ownfill, 31);
  o.prtport = 0;
  return o;
}

options_record options_for_commands() {
  options_record o = options_default();
  std::string path;
  if (pc::dos_is_file(options_file)) {
    path = pc::dos_resolve(options_file);
  } else {
    std::string user = pc::user_config_path(options_file);
    if (user.empty() || !pc::dos_is_file(user.c_str())) return o;
    path = user;
  }
  // The load reads the record's bytes and no more; a file far longer is
  // none.
  pc::result<std::string> file = pc::read_regular_file(path, 1 << 16);
  if (!file) return o;
  const std::string& bytes = *file;
  size_t n = std::min(bytes.size(), static_cast<size_t>(options_file_size));
  options_record read = o;
  if (!options_decode(reinterpret_cast<const unsigned char*>(bytes.data()), n, read)) return o;
  return read;
}

void options_encode(const options_record& options, unsigned char out[options_file_size]) {
  static_assert(sizeof("Vorquelimbandrostezanuphyl Option File - Version ") - 1 == header_size);
  std::memcpy(out, header, header_size);
  std::memcpy(out + 49, version, 4);
  put16(out + 53, options.color);
  put16(out + 55, options.dstrike);
  put16(out + 57, options.idinc);
  std::memcpy(out + 59, options.ownfill, 30);
  put16(out + 89, options.prtport);
  put16(out + 91, 0xFFFF);
}

pc::result<> options_decode(const unsigned char* bytes, size_t n, options_record& out) {
  // The header text is not checked, only the version after it.
  if (n < header_size + 4 || std::memcmp(bytes + header_size, version, 4) != 0)
    return pc::fail(" Invalid options file version. ");
  // Settings, owner fill and end mark follow the version: 40 bytes.
  const unsigned char* buf = bytes + header_size;
  if (n < options_file_size || get16(buf + 42) != -1) return pc::fail(" Can't read options file. ");
  // Only 0 and 1 mean anything; other values are made what the dialog
  // would show for them.
  out.color = get16(buf + 4) != 0 ? 1 : 0;
  out.dstrike = get16(buf + 6) == 1 ? 1 : 0;
  out.idinc = get16(buf + 8) == 1 ? 1 : 0;
  // The name is a field of 30 places: a NUL in it would make it shorter
  // (and the owner line of the next label file with it), a line end would
  // break the dialog.
  for (int i = 0; i < 30; ++i) {
    unsigned char c = buf[10 + i];
    out.ownfill[i] = static_cast<char>(c < 0x20 ? ' ' : c);
  }
  out.ownfill[30] = '\0';
  out.prtport = get16(buf + 40) == 1 ? 1 : 0;
  return {};
}
