#include "page/card.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

namespace page {

double card_height(int panels) {
  return back_flap_height + spine_height + front_height + (panels == 3 ? 0 : inside_flap_height);
}

bool cover_read(const std::string& path, bool found_beside, std::string& bytes, std::string& why) {
  bytes.clear();
  // Non-blocking: a FIFO planted under a cover's name is refused at once
  // instead of holding the printout until someone writes into it.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (found_beside ? O_NOFOLLOW : 0);
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    why = path + ": " + (errno == ELOOP && found_beside ? "a link; a cover found by its name is never followed"
                                                        : std::strerror(errno));
    return false;
  }
  struct stat st {};
  bool ok = false;
  if (::fstat(fd, &st) != 0) {
    why = path + ": " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = path + ": not a picture file";
  } else if (static_cast<unsigned long long>(st.st_size) > cover_most_bytes) {
    why = path + ": larger than " + std::to_string(cover_most_bytes >> 20) + " MB";
  } else {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    ok = true;
    while (got < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A file cut short while it was read is a picture cut short.
        if (n < 0) {
          why = path + ": " + std::strerror(errno);
          ok = false;
        }
        break;
      }
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  if (!ok) bytes.clear();
  return ok;
}

std::vector<std::string> cover_names(const std::string& label_file) {
  size_t slash = label_file.rfind('/');
  size_t dot = label_file.rfind('.');
  std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                         ? label_file.substr(0, dot)
                         : label_file;
  std::vector<std::string> names;
  for (const char* ext : {".JPG", ".JPEG", ".PNG", ".jpg", ".jpeg", ".png"}) names.push_back(stem + ext);
  return names;
}

std::shared_ptr<const cover_art> cover_beside(const std::string& label_file, std::string& why) {
  why.clear();
  if (label_file.empty()) return nullptr;
  for (const std::string& name : cover_names(label_file)) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) continue;
    std::string bytes;
    if (!cover_read(name, true, bytes, why)) return nullptr;
    std::shared_ptr<const cover_art> art = cover_decode(bytes, why);
    if (!art) why = name + ": " + why;
    return art;
  }
  return nullptr;
}

namespace {

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const double c[3]) {
  return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
}

}  // namespace

double contrast_ratio(const double a[3], const double b[3]) {
  double la = luminance(a), lb = luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

}  // namespace page
