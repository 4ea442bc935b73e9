#include "platform/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/critical_error.h"
#include "platform/private_folder.h"
#include "platform/safe_file.h"

namespace pc {

struct dos_file {
  FILE* fp = nullptr;
  int port = -1;  // a printer device when 0 or 1
  bool text = false;
  bool writing = false;
  bool at_end = false;
  bool failed = false;
  std::vector<unsigned char> pending;  // device output not yet flushed
  // A save: written beside the file, then put in its place.
  file_replacement save;
};

namespace {

constexpr uint16_t disk_error_ax = 0x0002;  // drive C:, bit 15 clear

// A failure of the medium itself is what DOS reported as a critical error;
// an ordinary failure (no such file, no permission) is not.
bool medium_failed(int err) {
  return err == EIO || err == ENXIO || err == ENODEV || err == EROFS
#ifdef ENOMEDIUM
         || err == ENOMEDIUM
#endif
      ;
}

bool check_medium() {
  if (current_backend().medium_ready()) return true;
  raise_critical_error(disk_error_ax);
  errno = EIO;
  return false;
}

void after_failure() {
  if (medium_failed(errno)) raise_critical_error(disk_error_ax);
}

int device_port(const char* name) {
  std::string n(name);
  if (!n.empty() && n.back() == ':') n.pop_back();
  if (strcasecmp(n.c_str(), "lpt1") == 0 || strcasecmp(n.c_str(), "prn") == 0) return 0;
  if (strcasecmp(n.c_str(), "lpt2") == 0) return 1;
  return -1;
}

bool device_flush(dos_file* f) {
  if (f->pending.empty()) return !f->failed;
  bool ok =
      !f->failed && current_backend().printer_write(f->port, f->pending.data(), f->pending.size());
  f->pending.clear();
  if (!ok) f->failed = true;
  return ok;
}

int raw_put(dos_file* f, unsigned char c) {
  if (f->port >= 0) {
    if (f->failed) return dos_eof;
    f->pending.push_back(c);
    if (f->pending.size() >= 512 && !device_flush(f)) return dos_eof;
    return c;
  }
  if (std::fputc(c, f->fp) == EOF) {
    f->failed = true;
    after_failure();
    return dos_eof;
  }
  return c;
}

// Opens only a regular file: a folder, a FIFO or a device under a label's
// name would read as garbage, block the program or never end. Opened
// without blocking (a FIFO would wait for a writer), then checked.
FILE* open_regular(const std::string& path, bool write) {
  int fd = write ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666)
                 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    after_failure();
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* fp = ::fdopen(fd, write ? "wb" : "rb");
  if (!fp) ::close(fd);
  return fp;
}

}  // namespace

std::string dos_resolve(const char* name) {
  if (std::strchr(name, '/')) return name;
  struct stat st;
  if (::stat(name, &st) == 0) return name;
  std::string found = name;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir("."), ::closedir);
  if (!d) return found;
  while (dirent* e = ::readdir(d.get())) {
    if (strcasecmp(e->d_name, name) == 0) {
      found = e->d_name;
      break;
    }
  }
  return found;
}

dos_file* dos_open(const char* name, const char* mode) {
  bool write = mode[0] == 'w';
  bool text = std::strchr(mode, 'b') == nullptr;
  int port = device_port(name);
  if (port >= 0) {
    if (!write || !current_backend().printer_attach(port)) return nullptr;
    auto* f = new dos_file;
    f->port = port;
    f->text = text;
    f->writing = true;
    return f;
  }
  if (!check_medium()) return nullptr;
  std::string real = dos_resolve(name);
  FILE* fp = open_regular(real, write);
  if (!fp) return nullptr;
  auto* f = new dos_file;
  f->fp = fp;
  f->text = text;
  f->writing = write;
  return f;
}

dos_file* dos_save_open(const char* name, bool text) {
  if (!check_medium()) return nullptr;
  file_replacement r;
  if (result<> opened = replacement_open(dos_resolve(name), replace_mode::save, r); !opened) {
    errno = opened.error().code;
    after_failure();
    return nullptr;
  }
  FILE* fp = ::fdopen(r.fd, "wb");
  if (!fp) {
    ::close(r.fd);
    (void)replacement_finish(r, false);
    return nullptr;
  }
  auto* f = new dos_file;
  f->fp = fp;
  f->text = text;
  f->writing = true;
  f->save = r;
  return f;
}

int dos_save_close(dos_file* f, bool keep) {
  if (!f) return -1;
  file_replacement r = f->save;
  bool ok = dos_close(f) == 0 && keep;
  result<> put = replacement_finish(r, ok);
  if (!ok) return -1;
  if (!put) {
    errno = put.error().code;
    after_failure();
    return -1;
  }
  return 0;
}

int dos_getc(dos_file* f) {
  if (!f || f->writing || f->at_end) return dos_eof;
  for (;;) {
    int c = std::fgetc(f->fp);
    if (c == EOF) {
      if (std::ferror(f->fp)) after_failure();
      f->at_end = true;
      return dos_eof;
    }
    if (f->text) {
      if (c == '\r') continue;
      if (c == 0x1A) {
        f->at_end = true;
        return dos_eof;
      }
    }
    return c;
  }
}

std::string dos_read_all(dos_file* f, size_t most) {
  std::string out;
  if (!f || f->writing || !f->fp) return out;
  // Read in blocks: the same bytes dos_getc would give, one call a block.
  char buf[8192];
  while (!f->at_end && out.size() <= most) {
    size_t n = std::fread(buf, 1, sizeof buf, f->fp);
    if (n == 0) {
      if (std::ferror(f->fp)) after_failure();
      f->at_end = true;
      break;
    }
    for (size_t i = 0; i < n; ++i) {
      char c = buf[i];
      if (f->text) {
        if (c == '\r') continue;
        if (c == 0x1A) {
          f->at_end = true;
          break;
        }
      }
      out += c;
    }
  }
  return out;
}

size_t dos_read(dos_file* f, void* buf, size_t n) {
  auto* out = static_cast<unsigned char*>(buf);
  size_t got = 0;
  while (got < n) {
    int c = dos_getc(f);
    if (c == dos_eof) break;
    out[got++] = static_cast<unsigned char>(c);
  }
  return got;
}

int dos_putc(int c, dos_file* f) {
  if (!f || !f->writing) return dos_eof;
  auto byte = static_cast<unsigned char>(c);
  if (f->text && byte == '\n' && raw_put(f, '\r') == dos_eof) return dos_eof;
  return raw_put(f, byte) == dos_eof ? dos_eof : byte;
}

size_t dos_write(dos_file* f, const void* buf, size_t n) {
  const auto* in = static_cast<const unsigned char*>(buf);
  size_t done = 0;
  while (done < n && dos_putc(in[done], f) != dos_eof) ++done;
  return done;
}

int dos_flush(dos_file* f) {
  if (!f) return -1;
  if (f->port >= 0) return device_flush(f) ? 0 : -1;
  if (f->writing && std::fflush(f->fp) != 0) {
    f->failed = true;
    after_failure();
  }
  return f->failed ? -1 : 0;
}

int dos_close(dos_file* f) {
  if (!f) return -1;
  bool ok = true;
  if (f->port >= 0) {
    ok = device_flush(f);
    // A spooler must not print the part of a printout that got through.
    if (!ok) current_backend().printer_cancel(f->port);
    ok = current_backend().printer_detach(f->port) && ok;
  } else {
    if (f->writing) {
      if (std::fflush(f->fp) != 0 || ::fsync(::fileno(f->fp)) != 0) ok = false;
    }
    if (std::fclose(f->fp) != 0) ok = false;
    if (!ok) after_failure();
    ok = ok && !f->failed;
  }
  delete f;
  return ok ? 0 : -1;
}

void dos_abandon(dos_file* f) {
  if (!f) return;
  if (f->port < 0) {
    std::fclose(f->fp);
    if (!f->save.temp.empty()) (void)replacement_finish(f->save, false);
  }
  delete f;
}

long dos_tell(dos_file* f) { return f && f->fp ? std::ftell(f->fp) : -1; }

int dos_seek(dos_file* f, long offset) {
  if (!f || !f->fp) return -1;
  f->at_end = false;
  return std::fseek(f->fp, offset, SEEK_SET) == 0 ? 0 : -1;
}

int dos_access(const char* name, int mode) {
  if (!check_medium()) return -1;
  std::string real = dos_resolve(name);
  int how = F_OK;
  if (mode & 2) how |= W_OK;
  if (mode & 4) how |= R_OK;
  if (::access(real.c_str(), how) == 0) return 0;
  // A link to nothing is a name that exists: a save asks before it
  // replaces it, as for a file.
  struct stat st {};
  if (mode == 0 && errno == ENOENT && ::lstat(real.c_str(), &st) == 0) return 0;
  after_failure();
  return -1;
}

bool dos_is_file(const char* name) {
  struct stat st {};
  return ::stat(dos_resolve(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int dos_current_drive() { return 2; }

namespace {

// The program's folder under an XDG base directory (variable, else
// fallback below HOME).
std::string xdg_folder(const char* variable, const char* fallback) {
  const char* xdg = std::getenv(variable);
  // A relative path in the variable is to be ignored, as the XDG base
  // directory rules say.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/zentrov";
  const char* home = std::getenv("HOME");
  if (home && home[0]) return std::string(home) + "/" + fallback + "/zentrov";
  return {};
}

// The parents as any new folder; the program's own one private, and
// never a link or another user's folder.
bool make_private_folder(const std::string& folder) { return bool(private_folder(folder)); }

}  // namespace

std::string user_config_folder() { return xdg_folder("XDG_CONFIG_HOME", ".config"); }

std::string user_config_path(const char* name) {
  std::string folder = user_config_folder();
  return folder.empty() ? folder : folder + "/" + name;
}

bool make_user_config_folder() { return make_private_folder(user_config_folder()); }

bool dos_medium_ready() { return check_medium(); }

void dos_failed(int err) {
  errno = err;
  after_failure();
}

}  // namespace pc
