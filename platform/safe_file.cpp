#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/private_folder.h"

namespace pc {

namespace {

// Whether the link at path may be followed: not when it sits in a folder
// that another user may change (one of theirs, or one their group or
// everyone may write: /tmp, a shared folder) and belongs to someone other
// than the user or root (a link planted by that other user, which would
// have root write wherever it points).
bool may_follow(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  // The folder and the link as one opened folder holds them: both looked
  // at through its descriptor, not through two walks of the path.
  int held = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held < 0) return true;
  struct stat dir {}, link {};
  bool seen = ::fstat(held, &dir) == 0 && ::fstatat(held, leaf.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0;
  ::close(held);
  if (!seen) return true;
  uid_t me = ::geteuid();
  bool others_may_change =
      (dir.st_uid != me && dir.st_uid != 0) || (dir.st_mode & (S_IWGRP | S_IWOTH));
  if (!others_may_change) return true;
  return link.st_uid == me || link.st_uid == 0;
}

// The file a name finally stands for, through any symbolic links: a save
// replaces the link's target and keeps the link. False when a link may
// not be followed.
bool follow_links(std::string& path) {
  // Every folder on the way too: /tmp/mlink/x.pdf through another user's
  // /tmp/mlink -> /root is refused as /tmp/mlink itself would be.
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    std::string prefix = path.substr(0, at);
    struct stat st {};
    if (::lstat(prefix.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !may_follow(prefix))
      return false;
  }
  for (int hops = 0; hops < 40; ++hops) {
    char buf[4096];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n < 0) break;
    if (!may_follow(path)) return false;
    buf[n] = '\0';
    std::string next = buf;
    size_t slash = path.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = next;
  }
  return true;
}

// The file at target opened for writing without following a link, and
// checked to be the one stat gave (old): 0 and fd, or why not.
int open_checked(const std::string& target, const struct stat& old, int& fd) {
  fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0 && errno == EACCES)
    fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ELOOP ? ESTALE : errno;
  struct stat now {};
  if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != old.st_dev ||
      now.st_ino != old.st_ino) {
    ::close(fd);
    fd = -1;
    return ESTALE;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return 0;
}

// All of a descriptor's bytes from its start ("" and false when it cannot
// be read).
bool read_from_start(int fd, std::string& out) {
  out.clear();
  return read_blocks(fd, [&out](const char* block, size_t n) {
    out.append(block, n);
    return true;
  });
}

// The new bytes written over the checked file from its start, the file then
// cut to their length and synced; its old bytes kept in the user's
// recovery folder meanwhile. Never a truncation first: a crash part way
// leaves the old length, and the old bytes beside it.
int write_over(const std::string& bytes, const std::string& target, int checked) {
  // The room first: on a full disk nothing is written over (a write that
  // ran out part way left neither the old file nor the new). A file
  // system that cannot reserve room is written as before. The size stays
  // as it is until the new bytes are there.
  struct stat now {};
  if (::fstat(checked, &now) == 0 && static_cast<off_t>(bytes.size()) > now.st_size &&
      ::fallocate(checked, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    return errno;
  std::string leaf = target.substr(target.rfind('/') + 1);
  std::optional<kept_copy> kept;
  // A copy of a file up to 64 MB (a label is a few KB; an export may be
  // more), a block at a time: a file larger than that is written over
  // without one rather than fill the state folder.
  constexpr off_t most_kept = 64 << 20;
  if (now.st_size > most_kept)
    say_after_screen("zentrov: " + target + ": larger than 64 MB: written over where it is with " +
                     "no copy of its bytes from before kept");
  if (now.st_size <= most_kept) {
    // Where it goes back to, wherever recover is run from, and when.
    std::string from = absolute_path(target);
    char when[32] = "";
    std::time_t taken = std::time(nullptr);
    std::tm local {};
    if (::localtime_r(&taken, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    result<kept_copy> made =
        keep_copy_of(leaf, checked,
                  {{"when", when},
                   {"kind", "copy"},
                   {"label", leaf},
                   {"from", from},
                   {"changed", "the file as it was before a save that did not finish"}});
    if (made) kept = std::move(*made);
  }
  int err = 0;
  size_t done = 0;
  while (done < bytes.size() && !err) {
    ssize_t n = ::pwrite(checked, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) err = n < 0 ? errno : EIO;
    else done += static_cast<size_t>(n);
  }
  if (!err && ::ftruncate(checked, static_cast<off_t>(bytes.size())) != 0) err = errno;
  if (!err && ::fsync(checked) != 0) err = errno;
  // The copy stays when the new text did not get there whole.
  if (!err && kept) (void)drop_kept_copy(kept->folder, leaf);
  return err;
}

// The temporary file's name beside target: short, so that it fits in the
// folder whatever the target's own name.
std::string temp_pattern(const std::string& target) {
  size_t slash = target.rfind('/');
  return (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
         ".zentrov-XXXXXX";
}

// A nameless file (O_TMPFILE) given a name of its own beside target, made
// from pattern's XXXXXX: 0 and the name, or why not.
int name_anonymous(int fd, const std::string& pattern, std::string& name) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (int tries = 0; tries < 100; ++tries) {
    name = pattern;
    unsigned long r = static_cast<unsigned long>(::random()) ^ static_cast<unsigned long>(::getpid()) << 16 ^
                      static_cast<unsigned long>(tries) * 2654435761ul;
    for (size_t k = name.size() - 6; k < name.size(); ++k, r /= 62) name[k] = letters[r % 62];
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == EEXIST) continue;
    // Without /proc: by the descriptor itself (root may).
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

bool special(const struct stat& st) {
  return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
         S_ISBLK(st.st_mode);
}

// The names of temporary files not yet finished, for a signal handler to
// remove: fixed places, claimed and freed atomically, no allocation.
constexpr int most_unfinished = 8;
char unfinished_name[most_unfinished][4096];
std::atomic<int> unfinished_used[most_unfinished];

int claim_unfinished(const std::string& name) {
  if (name.size() >= sizeof unfinished_name[0]) return -1;
  for (int i = 0; i < most_unfinished; ++i) {
    int free_slot = 0;
    if (unfinished_used[i].compare_exchange_strong(free_slot, 1)) {
      std::memcpy(unfinished_name[i], name.c_str(), name.size() + 1);
      unfinished_used[i].store(2);
      return i;
    }
  }
  return -1;
}

void release_unfinished(int slot) {
  if (slot >= 0) unfinished_used[slot].store(0);
}

void on_end_signal(int sig) {
  remove_unfinished_replacements();
  std::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void remove_unfinished_replacements() {
  for (int i = 0; i < most_unfinished; ++i)
    if (unfinished_used[i].load() == 2) ::unlink(unfinished_name[i]);
}

void end_signals_remove_replacements() {
  struct sigaction sa {};
  sa.sa_handler = on_end_signal;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

bool write_all(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

namespace {

// path with its "//", "/./" and "/../" taken out, as the kernel reads it
// (".." of / is /); relative paths as they are.
std::string lexically_plain(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::vector<std::string> parts;
  for (size_t at = 1; at <= path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

}  // namespace

int descriptor_of(const std::string& spelled) {
  std::string path = lexically_plain(spelled);
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
    std::string p = prefix;
    if (path.rfind(p, 0) != 0 || path.size() == p.size() || path.size() > p.size() + 6) continue;
    std::string n = path.substr(p.size());
    if (n.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(n.c_str());
  }
  // Any other name of the standard streams there (/proc/PID/fd/1 ...): by
  // what it opens, the file or pipe standard output is, not by its words.
  if (path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0) {
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) return -1;
    for (int fd : {1, 2, 0}) {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && st.st_dev == named.st_dev && st.st_ino == named.st_ino &&
          !S_ISCHR(st.st_mode))
        return fd;
    }
  }
  return -1;
}

std::string replacement_why(int err) {
  if (err == refused_link) return "a link of another user in a shared folder; not followed";
  return std::strerror(err);
}

namespace {

int open_replacement(const std::string& path, replace_mode mode, file_replacement& r) {
  r = {};
  // A descriptor the program was given (-o /dev/stdout into a pipe or a
  // file opened for appending) is written into, never replaced.
  if (int given = descriptor_of(path); given >= 0) {
    int fd = ::fcntl(given, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return errno;
    r.target = path;
    r.fd = fd;
    return 0;
  }
  r.target = path;
  if (!follow_links(r.target)) return refused_link;
  struct stat old {};
  bool exists = ::stat(r.target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return EISDIR;
  if (exists && !S_ISREG(old.st_mode)) {
    if (mode == replace_mode::save || !special(old)) return EISDIR;
    // Written into as it is. A FIFO waits for its reader, as a shell's
    // redirection does; a device is not waited on.
    int fd = ::open(r.target.c_str(),
                    O_WRONLY | O_CLOEXEC | O_NOCTTY | (S_ISFIFO(old.st_mode) ? 0 : O_NONBLOCK));
    if (fd < 0) return errno;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    r.fd = fd;
    return 0;
  }
  if (exists && ::access(r.target.c_str(), W_OK) != 0) return errno;
  // An earlier save of this file that did not finish left its old bytes
  // kept: said (once the screen is put back, or as a command ends).
  if (exists) {
    for (int n : unfinished_saves_of(absolute_path(r.target)))
      say_after_screen("zentrov: " + r.target + ": an earlier save of it did not finish; its " +
                       "bytes from before are kept (\"zentrov recover " + std::to_string(n) +
                       "\" puts them back)");
  }
  // A file with more names than one is copied into: opened now, checked,
  // so that a name swapped for a link later changes nothing.
  if (exists && old.st_nlink > 1) {
    if (int err = open_checked(r.target, old, r.checked)) return err;
    r.keep_links = true;
  }
  std::string pattern = temp_pattern(r.target);
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  // Nameless where the file system can (the name comes as it takes the
  // target's place), else a name of its own from the start.
  std::string folder = pattern.substr(0, pattern.rfind('/') + 1);
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    r.anonymous = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (r.anonymous < 0) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    // A folder that takes no new file, but a file that may be written:
    // a save writes it where it is, once the new text is whole.
    if (mode != replace_mode::save || !exists) {
      if (r.checked >= 0) ::close(std::exchange(r.checked, -1));
      return err;
    }
    if (r.checked < 0)
      if (int e = open_checked(r.target, old, r.checked)) return e;
    int buffer = ::memfd_create("zentrov-save", MFD_CLOEXEC);
    if (buffer < 0) {
      err = errno;
      ::close(std::exchange(r.checked, -1));
      return err;
    }
    // Kept for the finish: the caller closes the one it writes to.
    r.buffer = ::fcntl(buffer, F_DUPFD_CLOEXEC, 3);
    if (r.buffer < 0) {
      err = errno;
      ::close(buffer);
      ::close(std::exchange(r.checked, -1));
      return err;
    }
    r.in_place = true;
    r.keep_links = false;
    r.fd = buffer;
    return 0;
  }
  if (exists) {
    // The new file is the old one with new text: same permissions, and
    // owner and group where the process may give them.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
      (void)ignored;
    }
    ::fchmod(fd, old.st_mode & 07777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    // In a folder only the user may enter (the settings folder), a new file
    // is the user's alone too, whatever the umask says.
    struct stat dir {};
    bool private_folder = ::stat(folder.empty() ? "." : folder.c_str(), &dir) == 0 &&
                          dir.st_uid == ::geteuid() && (dir.st_mode & 077) == 0;
    ::fchmod(fd, (private_folder ? 0600 : 0666) & ~mask);
  }
  r.fd = fd;
  r.temp = temp.data();
  if (r.anonymous < 0) r.slot = claim_unfinished(r.temp);
  return 0;
}

int finish_replacement(file_replacement& r, bool keep) {
  r.fd = -1;
  // Given up only once the file is in place or gone.
  struct release {
    int slot;
    ~release() { release_unfinished(slot); }
  } claimed{std::exchange(r.slot, -1)};
  struct close_on_end {
    int& fd;
    ~close_on_end() {
      if (fd >= 0) ::close(std::exchange(fd, -1));
    }
  } checked{r.checked}, buffer{r.buffer}, anonymous{r.anonymous};
  if (r.in_place || r.keep_links) {
    std::string bytes;
    bool have = false;
    if (keep) {
      if (r.in_place) {
        have = read_from_start(r.buffer, bytes);
      } else if (r.anonymous >= 0) {
        have = read_from_start(r.anonymous, bytes);
      } else {
        int in = ::open(r.temp.c_str(), O_RDONLY | O_CLOEXEC);
        have = in >= 0 && read_from_start(in, bytes);
        if (in >= 0) ::close(in);
      }
    }
    int err = 0;
    if (keep) {
      // SIGHUP, SIGINT, SIGTERM and SIGQUIT wait until the file is whole
      // (SIGKILL still can; the old bytes are kept meanwhile).
      sigset_t ending, before;
      sigemptyset(&ending);
      for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&ending, sig);
      ::sigprocmask(SIG_BLOCK, &ending, &before);
      err = have ? write_over(bytes, r.target, r.checked) : EIO;
      ::sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    // The copy beside a linked file is what a failed copy leaves to mend
    // from: a signal must not take it (a nameless one is given its name).
    if (!r.temp.empty()) {
      if (r.anonymous >= 0) {
        std::string named;
        if (err && keep && name_anonymous(r.anonymous, r.temp, named) == 0) r.temp = named;
      } else {
        if (err) release_unfinished(std::exchange(claimed.slot, -1));
        if (!err || !keep) ::unlink(r.temp.c_str());
      }
      r.temp.clear();
    }
    return keep ? err : 0;
  }
  if (r.temp.empty()) return keep ? 0 : -1;
  std::string temp = r.temp;
  r.temp.clear();
  if (!keep) {
    // A nameless one goes with its last descriptor.
    if (r.anonymous < 0) ::unlink(temp.c_str());
    return 0;
  }
  if (r.anonymous >= 0) {
    // Its name only now, claimed for the signals until it is in place.
    std::string named;
    if (int err = name_anonymous(r.anonymous, temp, named)) return err;
    temp = named;
    claimed.slot = claim_unfinished(temp);
  }
  if (::rename(temp.c_str(), r.target.c_str()) == 0) return 0;
  int err = errno;
  ::unlink(temp.c_str());
  return err;
}

int write_replacement(file_replacement& r, const std::string& data) {
  int err = 0;
  if (!write_all(r.fd, data.data(), data.size())) err = errno ? errno : EIO;
  // A device, FIFO or descriptor takes no fsync; a new file must be on the
  // disk before it takes the old one's place.
  if (!err && !r.temp.empty() && ::fsync(r.fd) != 0) err = errno;
  if (::close(r.fd) != 0 && !err) err = errno;
  int put = finish_replacement(r, err == 0);
  return err ? err : put;
}

failure replace_failure(int err, const std::string& path) {
  return failure{replacement_why(err), path, err};
}

int possible_replacement(const std::string& path, replace_mode mode) {
  std::string target = path;
  if (!follow_links(target)) return refused_link;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode) || mode == replace_mode::save || !special(st)) return EISDIR;
    return ::access(target.c_str(), W_OK) == 0 ? 0 : errno;
  }
  file_replacement r;
  int err = open_replacement(path, mode, r);
  if (err) return err;
  ::close(r.fd);
  finish_replacement(r, false);
  return 0;
}

}  // namespace

result<> replacement_open(const std::string& path, replace_mode mode, file_replacement& r) {
  if (int err = open_replacement(path, mode, r)) return replace_failure(err, path);
  return {};
}

result<> replacement_finish(file_replacement& r, bool keep) {
  std::string target = r.target;
  if (int err = finish_replacement(r, keep)) return replace_failure(err, target);
  return {};
}

result<> replacement_possible(const std::string& path, replace_mode mode) {
  if (int err = possible_replacement(path, mode)) return replace_failure(err, path);
  return {};
}

result<> replacement_write(file_replacement& r, const std::string& data) {
  std::string target = r.target;
  if (int err = write_replacement(r, data)) return replace_failure(err, target);
  return {};
}

result<> replace_with(const std::string& path, replace_mode mode, const std::string& data) {
  file_replacement r;
  if (int err = open_replacement(path, mode, r)) return replace_failure(err, path);
  if (int err = write_replacement(r, data)) return replace_failure(err, path);
  return {};
}

}  // namespace pc
