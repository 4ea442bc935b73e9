#include "platform/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <system_error>
#include <utility>

#include "platform/safe_file.h"

namespace pc {

result<> private_folder(const std::string& path) {
  if (path.empty() || path[0] != '/') {
    return fail("no folder for the program's files (neither HOME nor an XDG folder is set)");
  }
  uid_t me = ::geteuid();
  // Every folder on the way is looked at before anything is made in it: a
  // link or a folder of another user's, or one others may change (but a
  // sticky one, /tmp), would let them put the program's files anywhere.
  // What is missing is made for the user alone, whatever the umask.
  struct stat st {};
  for (size_t at = 1;;) {
    size_t next = path.find('/', at);
    bool last = next == std::string::npos;
    std::string prefix = path.substr(0, next);
    at = last ? path.size() : next + 1;
    if (prefix.empty() || prefix.back() == '/') continue;  // "//" in the path
    if (::lstat(prefix.c_str(), &st) != 0) {
      if (errno != ENOENT) return fail(std::strerror(errno), prefix);
      if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(std::strerror(errno), prefix);
      if (::lstat(prefix.c_str(), &st) != 0) return fail(std::strerror(errno), prefix);
    }
    if (S_ISLNK(st.st_mode)) {
      if (last) return fail("a symbolic link, not a folder of the user's own; refused", prefix);
      if (st.st_uid != me && st.st_uid != 0)
        return fail("a link of another user on the way; not followed", prefix);
      if (::stat(prefix.c_str(), &st) != 0) return fail(std::strerror(errno), prefix);
    }
    if (!S_ISDIR(st.st_mode)) return fail("not a folder", prefix);
    if (last) break;
    if (st.st_uid != me && st.st_uid != 0)
      return fail("a folder of another user on the way; refused", prefix);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
      return fail("a folder others may change on the way; refused", prefix);
  }
  if (st.st_uid != me) return fail("belongs to another user; refused", path);
  // Others lose what they may do; what the user allowed themselves stays
  // (a folder made read-only takes no file).
  if ((st.st_mode & 07077) != 0 && ::chmod(path.c_str(), st.st_mode & 0700) != 0) {
    return fail(std::string("cannot be made private: ") + std::strerror(errno), path);
  }
  if (::access(path.c_str(), W_OK | X_OK) != 0) return fail(std::strerror(errno), path);
  return {};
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
  // A relative XDG_STATE_HOME counts as unset and HOME is tried. The first entry always stands for
  // the state folder, even when empty, so that keep_copy can say why it was passed over.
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

namespace {

// A new file of the user's own whose bytes write puts into its descriptor.
result<> write_new_file_with(const std::string& path, const std::function<bool(int)>& write) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(std::strerror(errno), path);
  bool ok = write(fd) && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) return {};
  ::unlink(path.c_str());
  return fail(std::strerror(err), path);
}

}  // namespace

std::string absolute_path(const std::string& path) {
  return !path.empty() && path[0] == '/' ? path : current_folder() + "/" + path;
}

result<> write_new_file(const std::string& path, const std::string& bytes) {
  return write_new_file_with(path, [&](int fd) { return write_all(fd, bytes.data(), bytes.size()); });
}

result<std::string> read_regular_file(const std::string& path, size_t most, bool follow_links) {
  // Non-blocking: a FIFO under the name must not hold the program.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                                    (follow_links ? 0 : O_NOFOLLOW));
  if (fd < 0) return fail_errno(errno, path);
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0)
    err = errno;
  else if (!S_ISREG(st.st_mode))
    err = EISDIR;
  else if (static_cast<unsigned long long>(st.st_size) > most)
    err = EFBIG;
  std::string text;
  char buf[16384];
  // An error found above skips the loop but still reaches the close.
  while (err == 0) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    // The size from fstat is not enough: a file may grow while it is read.
    if (text.size() > most) err = EFBIG;
  }
  ::close(fd);
  if (err) return fail_errno(err, path);
  return text;
}

result<settings_file> settings_file_check(const std::string& path) {
  std::string folder = path.substr(0, path.rfind('/'));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return settings_file::none;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return fail(std::string(S_ISLNK(st.st_mode) ? "a symbolic link, not a folder of the user's own"
                            : st.st_uid != ::geteuid() ? "belongs to another user"
                                                       : "not a folder") +
                    "; its settings are not read",
                folder);
  }
  // stat, not lstat: the settings file itself may be a link, as long as its target is a regular
  // file of the user's.
  if (::stat(path.c_str(), &st) != 0) return settings_file::none;
  if (!S_ISREG(st.st_mode)) return fail("not a regular file; not read", path);
  if (st.st_uid != ::geteuid()) return fail("belongs to another user; not read", path);
  return settings_file::usable;
}

namespace {

// Keeps a value on one line of the note and reversible: a line feed becomes %0A and % itself %25.
// The unsigned char matters, as bytes from 80h up would otherwise compare below 20h where char is
// signed.
std::string escaped(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c == '%' || c == 0x7f) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

bool kept_copy_number(const std::string& name, int& n) {
  if (name.empty() || name.size() > kept_copy_digits || name[0] == '0') return false;
  n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return true;
}

namespace {

// The last place of all, for when every one of recovery_folders() failed:
// a folder made anew in /tmp (mkdtemp), which nobody else can own; its
// name begins with this, and the user's own such folders are listed with
// the others.
std::string last_place_prefix() { return "zentrov-" + std::to_string(::geteuid()) + "-"; }

// A copy kept in a numbered folder under root, the note written last.
result<kept_copy> keep_in(const std::string& root, const std::string& name,
                          const std::function<bool(int)>& bytes, const std::string& text,
                          int used) {
  namespace fs = std::filesystem;
  int number = used + 1;
  std::string folder;
  for (;; ++number) {
    // Only a number the list reads back.
    if (number > kept_copy_most) return fail("no number left for another kept copy", root);
    folder = root + "/" + std::to_string(number);
    if (::mkdir(folder.c_str(), 0700) == 0) break;
    if (errno != EEXIST || number > used + 10000) return fail(std::strerror(errno), folder);
  }
  std::string file = folder + "/" + name;
  // The note last: a kept copy without one is one cut short.
  result<> written = write_new_file_with(file, bytes);
  if (written) written = write_new_file(folder + "/" + kept_note_name, text);
  if (!written) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    return written.error();
  }
  kept_copy out;
  out.number = number;
  out.folder = folder;
  out.file = file;
  return out;
}

}  // namespace

std::vector<std::string> kept_copy_roots() {
  std::vector<std::string> out;
  for (const std::string& base : recovery_folders())
    if (!base.empty() && own_entry(base, true) && own_entry(base + "/recover", true))
      out.push_back(base + "/recover");
  // The last places of all, where the user's own.
  std::error_code ec;
  std::vector<std::string> last;
  for (const std::filesystem::directory_entry& d : std::filesystem::directory_iterator("/tmp", ec)) {
    std::string leaf = d.path().filename().string(), base = d.path().string();
    if (leaf.rfind(last_place_prefix(), 0) == 0 && leaf.size() == last_place_prefix().size() + 6 &&
        own_entry(base, true) && own_entry(base + "/recover", true))
      last.push_back(base + "/recover");
  }
  std::sort(last.begin(), last.end());
  out.insert(out.end(), last.begin(), last.end());
  return out;
}

std::vector<int> unfinished_saves_of(const std::string& from) {
  std::vector<int> out;
  std::string wanted = "\nfrom " + escaped(from) + "\n";
  for (const std::string& root : kept_copy_roots()) {
    std::error_code ec;
    for (const std::filesystem::directory_entry& d : std::filesystem::directory_iterator(root, ec)) {
      int n = 0;
      std::string note = d.path().string() + "/" + kept_note_name;
      if (!kept_copy_number(d.path().filename().string(), n) || !own_entry(note, false)) continue;
      result<std::string> text = read_regular_file(note, kept_note_most, false);
      if (text && text->find("\nkind copy\n") != std::string::npos &&
          text->find(wanted) != std::string::npos)
        out.push_back(n);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

result<kept_copy> keep_copy_with(const std::string& name, const std::function<bool(int)>& bytes,
                                 const std::vector<std::pair<std::string, std::string>>& about) {
  namespace fs = std::filesystem;
  std::string text = std::string(kept_note_header) + "\n";
  for (const auto& [key, value] : about) text += key + " " + escaped(value) + "\n";
  // The smallest number no kept copy has; mkdir makes it this program's
  // alone (programs ended together each get their own).
  int used = 0;
  for (const std::string& r : kept_copy_roots()) {
    std::error_code ec;
    for (const fs::directory_entry& d : fs::directory_iterator(r, ec)) {
      int n = 0;
      if (kept_copy_number(d.path().filename().string(), n)) used = std::max(used, n);
    }
  }
  // Each place in turn until the copy is whole in one: a folder that
  // cannot be made or used, or a full disk, goes on to the next.
  std::vector<std::string> places = recovery_folders();
  places.push_back("");  // the last place, made when it is reached
  std::string passed;
  for (size_t k = 0; k < places.size(); ++k) {
    std::string base = places[k];
    bool last = k + 1 == places.size();
    std::string why;
    if (last) {
      std::string made = "/tmp/" + last_place_prefix() + "XXXXXX";
      if (::mkdtemp(made.data())) base = made;
      else why = std::string(std::strerror(errno)) + ": /tmp/" + last_place_prefix() + "XXXXXX";
    } else if (base.empty()) {
      why = "there is no state folder (neither XDG_STATE_HOME nor HOME is set)";
    }
    if (!base.empty()) {
      result<> made = private_folder(base);
      if (made) made = private_folder(base + "/recover");
      if (made) {
        result<kept_copy> kept = keep_in(base + "/recover", name, bytes, text, used);
        if (kept) {
          if (!passed.empty()) kept->note = "kept in " + base + "/recover since " + passed;
          return kept;
        }
        made = kept.error();
      }
      why = made.message();
      if (last) ::rmdir((base + "/recover").c_str()), ::rmdir(base.c_str());
    }
    passed += (passed.empty() ? "" : "; ") + why;
  }
  return fail("no folder of the user's own to keep it in (" + passed + ")");
}

}  // namespace

result<kept_copy> keep_copy(const std::string& name, const std::string& bytes,
                            const std::vector<std::pair<std::string, std::string>>& about) {
  return keep_copy_with(
      name, [&](int fd) { return write_all(fd, bytes.data(), bytes.size()); }, about);
}

bool read_blocks(int fd, const std::function<bool(const char*, size_t)>& each) {
  char block[65536];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, block, sizeof block, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!each(block, static_cast<size_t>(n))) return false;
    at += n;
  }
}

result<kept_copy> keep_copy_of(const std::string& name, int from,
                               const std::vector<std::pair<std::string, std::string>>& about) {
  // A block at a time, from the file's start: never the whole of it in
  // memory.
  return keep_copy_with(
      name,
      [from](int fd) {
        return read_blocks(from, [fd](const char* block, size_t n) { return write_all(fd, block, n); });
      },
      about);
}

result<> drop_kept_copy(const std::string& folder, const std::string& name) {
  // The note first: a folder with a note always holds its file whole.
  for (const std::string& f : {folder + "/" + kept_note_name, folder + "/" + name})
    if (!name.empty() && own_entry(f, false)) ::unlink(f.c_str());
  // rmdir takes only an empty folder, so anything else left in it, or an empty name, which removes
  // neither file, makes this fail.
  if (::rmdir(folder.c_str()) != 0) return fail(std::strerror(errno), folder);
  return {};
}

// The lock is advisory: it holds off only those who also call this, and must be taken before the
// file is read. The lock file is left in place afterwards, since removing it could let two
// programs lock different files under one name.
result<file_lock> lock_file(const std::string& path) {
  std::string name = path + ".lock";
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return fail_errno(errno, name);
  file_lock lock(fd);  // closed on every way out below
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return fail("not a lock file of the user's own", name);
  // Waits without limit; a signal only restarts the wait.
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return fail_errno(errno, name);
  return lock;
}

file_lock::~file_lock() {
  // A moved-from lock holds -1 and closes nothing, so the descriptor is closed once, by its last
  // owner.
  if (fd_ >= 0) ::close(fd_);  // the lock goes with it
}

}  // namespace pc

namespace pc {

namespace {

// The names of the folder asked last, by their names folded to lower
// case: a collection's labels each look for their cover and long form in
// the same folder of 100,000 names, which is read once while it stays as
// it was (the same folder, not changed since).
struct folder_names {
  std::mutex lock;
  std::string folder;
  dev_t dev = 0;
  ino_t ino = 0;
  timespec changed{};
  std::unordered_multimap<std::string, std::string> by_folded;
};

folder_names& last_folder() {
  static folder_names* names = new folder_names;  // kept to the end, as a cache is
  return *names;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The same read from the folder itself.
std::vector<std::string> files_named_in(const std::string& folder, const std::string& stem,
                                        const std::vector<std::string>& exts) {
  std::vector<std::pair<size_t, std::string>> found;
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return {};
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.size() <= stem.size() || ::strncasecmp(name.c_str(), stem.c_str(), stem.size()) != 0)
      continue;
    for (size_t k = 0; k < exts.size(); ++k)
      if (::strcasecmp(name.c_str() + stem.size(), exts[k].c_str()) == 0)
        found.emplace_back(k, (folder.empty() ? "" : folder == "/" ? "/" : folder + "/") + name);
  }
  ::closedir(d);
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& f : found) names.push_back(std::move(f.second));
  return names;
}

}  // namespace

std::vector<std::string> files_named(const std::string& folder, const std::string& stem,
                                     const std::vector<std::string>& exts) {
  // The kinds the cache keeps; any other is looked for in the folder itself.
  for (const std::string& ext : exts)
    if (lower(ext) != ".json" && lower(ext) != ".jpg" && lower(ext) != ".jpeg" && lower(ext) != ".png")
      return files_named_in(folder, stem, exts);
  std::string where = folder.empty() ? "." : folder;
  struct stat st {};
  if (::stat(where.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  folder_names& cache = last_folder();
  std::lock_guard<std::mutex> hold(cache.lock);
  // A folder changed in the last seconds is read again each time: its time
  // stamp is coarser than the changes that can follow one another.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  bool recent = now.tv_sec - st.st_mtim.tv_sec < 3;
  if (recent || cache.folder != where || cache.dev != st.st_dev || cache.ino != st.st_ino ||
      cache.changed.tv_sec != st.st_mtim.tv_sec || cache.changed.tv_nsec != st.st_mtim.tv_nsec) {
    cache.by_folded.clear();
    cache.folder.clear();
    DIR* d = ::opendir(where.c_str());
    if (!d) return {};
    // Only the names of the kinds looked for beside a label: a folder of
    // 100,000 labels keeps a few.
    while (const dirent* e = ::readdir(d)) {
      std::string folded = lower(e->d_name);
      size_t dot = folded.rfind('.');
      std::string_view ext = dot == std::string::npos ? std::string_view() : std::string_view(folded).substr(dot);
      if (ext == ".json" || ext == ".jpg" || ext == ".jpeg" || ext == ".png")
        cache.by_folded.emplace(std::move(folded), e->d_name);
    }
    ::closedir(d);
    cache.folder = where;
    cache.dev = st.st_dev;
    cache.ino = st.st_ino;
    cache.changed = st.st_mtim;
  }
  std::vector<std::string> names;
  std::string prefix = folder.empty() ? "" : folder == "/" ? "/" : folder + "/";
  for (const std::string& ext : exts) {
    std::vector<std::string> these;
    auto [from, to] = cache.by_folded.equal_range(lower(stem + ext));
    for (auto it = from; it != to; ++it) these.push_back(prefix + it->second);
    std::sort(these.begin(), these.end());
    for (std::string& n : these) names.push_back(std::move(n));
  }
  return names;
}

std::pair<std::string, std::string> folder_and_name(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace pc
