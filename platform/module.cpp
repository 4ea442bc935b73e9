#include "platform/module.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/backend.h"

#ifndef ZENTROV_LIBDIR
#define ZENTROV_LIBDIR "/usr/local/lib/zentrov"
#endif
#ifndef ZENTROV_LIBDIR_FROM_BIN
#define ZENTROV_LIBDIR_FROM_BIN "../lib/zentrov"
#endif

namespace pc {

void* module_entry(const char* file, const char* symbol, std::string& why) {
  static std::mutex lock;
  struct opened {
    void* entry = nullptr;
    std::string why;
  };
  static std::map<std::string, opened> modules;
  std::lock_guard<std::mutex> hold(lock);
  auto [it, fresh] = modules.try_emplace(std::string(file) + ":" + symbol);
  opened& m = it->second;
  if (fresh) {
    std::string path = installed_module_file(file, ZENTROV_LIBDIR, ZENTROV_LIBDIR_FROM_BIN);
    void* handle = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      m.why = path.empty() ? std::string(file) + " is not installed" : std::string(::dlerror());
    } else if (!(m.entry = ::dlsym(handle, symbol))) {
      m.why = path + ": no " + symbol;
    }
  }
  why = m.why;
  return m.entry;
}

}  // namespace pc
