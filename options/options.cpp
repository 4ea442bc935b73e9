#include "options/options.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/dos_file.h"
#include "platform/private_folder.h"
#include "screen/display.h"
#include "screen/message.h"

options_record options = {1, 0, 0, "                              ", 0};
options_where options_place = options_where::none;

namespace {
// The colour rule of the display reads the colour setting from here.
const bool color_option_wired = (color_option = &options.color, true);

}  // namespace

void options_defaults() { options = options_default(); }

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
  if (pc::result<> read = options_decode(bytes, got, options); !read) {
    msg_error(read.error().why.c_str());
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
  options_encode(options, bytes);
  bool ok = pc::dos_write(f.get(), bytes, sizeof bytes) == sizeof bytes;
  ok = pc::dos_save_close(f, ok) == 0 && ok;
  msg_status_close();
  if (!ok) msg_error(" Can't write options file. ");
}
