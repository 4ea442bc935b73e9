#include "platform/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#ifndef ZENTROV_LIBDIR
#define ZENTROV_LIBDIR "/usr/local/lib/zentrov"
#endif
#ifndef ZENTROV_LIBDIR_FROM_BIN
#define ZENTROV_LIBDIR_FROM_BIN "../lib/zentrov"
#endif

namespace pc {

namespace {

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether a module at path may be loaded: a regular file owned by root or
// the user that nobody else may write, in a folder nobody else may change
// (or a sticky one, where nobody else may replace the user's file). "" or
// why not.
std::string module_problem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  uid_t me = ::geteuid();
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_uid != 0 && st.st_uid != me) return "belongs to another user";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "others may write it";
  for (std::string dir = folder_of(path);; dir = folder_of(dir)) {
    struct stat d {};
    if (::stat(dir.c_str(), &d) != 0) return dir + ": " + std::strerror(errno);
    if (d.st_uid != 0 && d.st_uid != me) return "its folder " + dir + " belongs to another user";
    if ((d.st_mode & (S_IWGRP | S_IWOTH)) && !(d.st_mode & S_ISVTX))
      return "others may change its folder " + dir;
    if (dir == "/") break;
  }
  return {};
}

// Where module file is: beside the binary only in the build tree it was
// built in, at from_bin from it (a package unpacked anywhere), else where
// it was installed. A binary copied elsewhere never loads what lies
// beside it. "" when none is there.
std::string module_path(const char* file) {
  std::vector<std::string> candidates;
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = '\0';
    std::string dir = folder_of(exe);
#ifdef ZENTROV_BUILD_DIR
    char real[PATH_MAX];
    if (::realpath(ZENTROV_BUILD_DIR, real) && dir == real) candidates.push_back(dir + "/" + file);
#endif
    candidates.push_back(dir + "/" + ZENTROV_LIBDIR_FROM_BIN + "/" + file);
  }
  candidates.push_back(std::string(ZENTROV_LIBDIR) + "/" + file);
  // The real path, links and ".." resolved: the folders checked are the
  // ones the file is in.
  char real[PATH_MAX];
  for (const std::string& c : candidates)
    if (::realpath(c.c_str(), real)) return real;
  return {};
}

}  // namespace

result<void*> module_entry(const char* file, const char* symbol) {
  static std::mutex lock;
  // What each was found to be, once.
  static std::map<std::string, result<void*>> modules;
  std::lock_guard<std::mutex> hold(lock);
  std::string key = std::string(file) + ":" + symbol;
  if (auto it = modules.find(key); it != modules.end()) return it->second;
  result<void*> found = [&]() -> result<void*> {
    std::string path = module_path(file);
    if (path.empty()) return fail(std::string(file) + " is not installed");
    if (std::string problem = module_problem(path); !problem.empty())
      return fail(problem + "; not loaded", path);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return fail(::dlerror());
    void* entry = ::dlsym(handle, symbol);
    if (!entry) return fail(std::string("no ") + symbol, path);
    return entry;
  }();
  modules.emplace(key, found);
  return found;
}

}  // namespace pc
