// The help file index and the help window on any file: every topic the
// index finds can be shown, on the scripted PC.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "headless/backend.h"
#include "menu/help.h"
#include "platform/bios_keys.h"
#include "screen/display.h"
#include "screen/help_context.h"
#include "screen/window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The file lives in memory: a fuzzer ended at its time limit leaves
  // nothing behind in /tmp.
  static int fd = ::memfd_create("zentrov.hlp", MFD_CLOEXEC);
  static std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ::ftruncate(fd, 0) != 0) std::abort();
  for (size_t done = 0; done < size;) {
    ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }

  pc::headless_config cfg;
  for (int i = 0; i < help_max_topics; ++i)
    cfg.script.push_back({false, pc::bios_key(pc::scan::f1), 0});
  pc::headless_backend backend(cfg);
  pc::set_backend(&backend);
  help_reset();
  display_reset();
  screen_detect();
  help_load(path.c_str());
  if (help_count < 0 || help_count > help_max_topics) std::abort();
  try {
    for (int t = 0; t < help_count; ++t) {
      if (help_topics[t].height < 3 || help_topics[t].width < 18) std::abort();
      help_context(help_topics[t].key, 24, 8);
      help_show();
      if (win_newest != nullptr) std::abort();  // the window closed again
    }
  } catch (const pc::script_ended&) {
    key_hook_busy = 0;
  }
  win_close_all();
  help_reset();
  pc::set_backend(nullptr);
  return 0;
}
