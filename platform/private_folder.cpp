#include "platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pc {

bool private_folder(const std::string& path, std::string& why) {
  if (path.empty() || path[0] != '/') {
    why = "there is no state folder (neither XDG_STATE_HOME nor HOME is set)";
    return false;
  }
  for (size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at)
    ::mkdir(path.substr(0, at).c_str(), 0777);
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    why = path + ": a symbolic link, not a folder of the user's own; refused";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = path + ": not a folder";
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    why = path + ": belongs to another user; refused";
    return false;
  }
  // Others lose what they may do; what the user allowed themselves stays
  // (a folder made read-only takes no file).
  if ((st.st_mode & 07077) != 0 && ::chmod(path.c_str(), st.st_mode & 0700) != 0) {
    why = path + ": cannot be made private: " + std::strerror(errno);
    return false;
  }
  if (::access(path.c_str(), W_OK | X_OK) != 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool own_entry(const std::string& path, bool want_folder) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
  return want_folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

std::vector<std::string> recovery_folders() {
  std::vector<std::string> out;
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  if (state && state[0] == '/')
    out.push_back(std::string(state) + "/zentrov");
  else if (home && home[0] == '/')
    out.push_back(std::string(home) + "/.local/state/zentrov");
  else
    out.push_back("");  // none: said as such where it is passed over
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') out.push_back(std::string(runtime) + "/zentrov");
  out.push_back("/tmp/zentrov-" + std::to_string(::geteuid()));
  return out;
}

std::string current_folder() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

}  // namespace pc

#include <fcntl.h>

#include "platform/safe_file.h"

namespace pc {

bool write_new_file(const std::string& path, const std::string& bytes, std::string& why) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = write_all(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(path.c_str());
    why = path + ": " + std::strerror(err);
  }
  return ok;
}

bool read_regular_file(const std::string& path, size_t most, std::string& out) {
  // Non-blocking: a FIFO under the name must not hold the program.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= most;
  std::string text;
  char buf[16384];
  while (ok) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > most) ok = false;
  }
  ::close(fd);
  if (ok) out = std::move(text);
  return ok;
}

}  // namespace pc

namespace pc {

settings_file settings_file_check(const std::string& path, std::string& why) {
  std::string folder = path.substr(0, path.rfind('/'));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return settings_file::none;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    why = folder + ": " +
          (S_ISLNK(st.st_mode) ? "a symbolic link, not a folder of the user's own"
                               : st.st_uid != ::geteuid() ? "belongs to another user"
                                                          : "not a folder") +
          "; its settings are not read";
    return settings_file::refused;
  }
  if (::stat(path.c_str(), &st) != 0) return settings_file::none;
  if (!S_ISREG(st.st_mode)) {
    why = path + ": not a regular file; not read";
    return settings_file::refused;
  }
  if (st.st_uid != ::geteuid()) {
    why = path + ": belongs to another user; not read";
    return settings_file::refused;
  }
  return settings_file::usable;
}

}  // namespace pc
