#include "options/options.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "form/text.h"
#include "platform/dos_file.h"
#include "platform/private_folder.h"
#include "screen/display.h"
#include "screen/message.h"

options_record options = {1, 0, 0, "                              ", 0};
options_where options_place = options_where::none;

namespace {
// The colour rule of the display reads the colour setting from here.
const bool color_option_wired = (color_option = &options.color, true);

constexpr const char* header = "Vorquelimbandrostezanuphyl Option File - Version ";
constexpr const char* version = "1.00";
constexpr int header_size = 49;

int16_t get16(const unsigned char* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

void put16(unsigned char* p, int v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

}  // namespace

namespace {

options_record default_options() {
  options_record o{};
  o.color = 1;
  o.dstrike = 0;
  o.idinc = 0;
  blank_field(o.ownfill, 31);
  o.prtport = 0;
  return o;
}

}  // namespace

void options_defaults() { options = default_options(); }

options_record options_for_commands() {
  options_record o = default_options();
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
  if (options_decode(reinterpret_cast<const unsigned char*>(bytes.data()), n, read)) return o;
  return read;
}

void options_encode(unsigned char out[options_file_size]) {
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

const char* options_decode(const unsigned char* bytes, size_t n, options_record& out) {
  // The header text is not checked, only the version after it.
  if (n < header_size + 4 || std::memcmp(bytes + header_size, version, 4) != 0)
    return " Invalid options file version. ";
  // Settings, owner fill and end mark follow the version: 40 bytes.
  const unsigned char* buf = bytes + header_size;
  if (n < options_file_size || get16(buf + 42) != -1) return " Can't read options file. ";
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
  return nullptr;
}

int options_load() {
  // The folder's own file first (as the PC program has it), then the one
  // that follows the user from folder to folder.
  std::string path = options_file;
  options_place = options_where::none;
  if (pc::dos_is_file(options_file)) {
    options_place = options_where::folder;
  } else {
    std::string user = pc::user_config_path(options_file);
    if (user.empty() || !pc::dos_is_file(user.c_str())) return -1;
    options_place = options_where::user;
    path = user;
  }
  pc::dos_handle f(pc::dos_open(path.c_str(), "rb"));
  if (!f) return -1;
  msg_status_open(" Retrieving options file... ");
  unsigned char bytes[options_file_size];
  size_t got = pc::dos_read(f.get(), bytes, sizeof bytes);
  pc::dos_close(f);
  msg_status_close();
  const char* problem = options_decode(bytes, got, options);
  if (problem) {
    msg_error(problem);
    return -1;
  }
  return 0;
}

void options_save() {
  // Back where the options came from; options read from nowhere go to the
  // user's settings folder, so that they are there in the next folder too.
  std::string path = options_file;
  if (options_place != options_where::folder) {
    std::string user = pc::user_config_path(options_file);
    if (!user.empty()) {
      path = user;
      if (!pc::make_user_config_folder()) {
        msg_error(" Can't open options file. ");
        return;
      }
    }
  }
  // Written beside the old file and moved over it only when complete, so a
  // full disk never leaves a damaged options file behind.
  pc::dos_handle f(pc::dos_save_open(path.c_str(), false));
  if (!f) {
    msg_error(" Can't open options file. ");
    return;
  }
  msg_status_open(" Saving options file... ");
  unsigned char bytes[options_file_size];
  options_encode(bytes);
  bool ok = pc::dos_write(f.get(), bytes, sizeof bytes) == sizeof bytes;
  ok = pc::dos_save_close(f, ok) == 0 && ok;
  msg_status_close();
  if (!ok) msg_error(" Can't write options file. ");
}
