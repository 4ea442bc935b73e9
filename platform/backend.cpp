#include "platform/backend.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace pc {

namespace {
backend* active = nullptr;
}

backend& current_backend() {
  if (!active) std::abort();  // a program run always installs one first
  return *active;
}

void set_backend(backend* b) { active = b; }

namespace {
void (*emergency)() = nullptr;
}

void set_emergency_save(void (*save)()) { emergency = save; }
bool emergency_save_set() { return emergency != nullptr; }
void emergency_save() {
  if (void (*save)() = std::exchange(emergency, nullptr)) save();
}

std::string installed_data_file(const char* name, const char* datadir) {
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = '\0';
    std::string dir(exe);
    dir.erase(dir.rfind('/') + 1);
    for (std::string candidate : {dir + name, dir + "../share/zentrov/" + name})
      if (::access(candidate.c_str(), R_OK) == 0) return candidate;
  }
  std::string installed = std::string(datadir) + "/" + name;
  if (::access(installed.c_str(), R_OK) == 0) return installed;
  return {};
}

std::string installed_module_file(const char* name, const char* libdir, const char* from_bin) {
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = '\0';
    std::string dir(exe);
    dir.erase(dir.rfind('/') + 1);
    for (std::string candidate : {dir + name, dir + from_bin + "/" + name})
      if (::access(candidate.c_str(), R_OK) == 0) return candidate;
  }
  std::string installed = std::string(libdir) + "/" + name;
  if (::access(installed.c_str(), R_OK) == 0) return installed;
  return {};
}

void dos_exit(int code) {
  current_backend().present();
  current_backend().end_program(code);
  std::abort();  // end_program never returns
}

}  // namespace pc
