#include "printers/port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/printer.h"
#include "printers/cups_queue.h"
#include "printers/page.h"
#include "printers/render.h"

namespace printers {

namespace {

constexpr uint8_t ready = pc::lpt_bit::not_busy | pc::lpt_bit::selected;
// A printout whose program gave it no name.
constexpr const char* untitled = "Cassette label";

// A new file beside path, with the mode a new file gets; -1 when the folder
// takes none.
int make_temp(const std::string& path, std::string& temp) {
  std::string pattern = path + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  temp = name.data();
  return fd;
}

bool finish_temp(int fd, const std::string& temp, const std::string& path, const std::string& data,
                 std::string& why) {
  bool ok = write_fully(fd, data.data(), data.size()) && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    why = path + ": " + std::strerror(err);
  }
  return ok;
}

}  // namespace

bool replace_file(const std::string& path, const std::string& data, std::string& why) {
  std::string temp;
  int fd = make_temp(path, temp);
  if (fd < 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  return finish_temp(fd, temp, path, data, why);
}

printer_port::printer_port(int number, destination where, paper_size paper)
    : number_(number), where_(std::move(where)), paper_(paper) {}

printer_port::~printer_port() {
  cancelled_ = true;
  detach();
}

destination printer_port::resolved() const {
  if (where_.kind != destination_kind::automatic) return where_;
  // Found again at each printout: a printer set up while the program runs
  // is found.
  if (number_ == 0) {
    std::string q = cups_default_queue();
    if (!q.empty()) return {destination_kind::cups, q};
  }
  return {destination_kind::device, lpt_device_path(number_)};
}

void printer_port::title(const std::string& cp437) {
  title_.clear();
  for (unsigned char c : cp437) pc::append_utf8(title_, c < 0x20 ? U' ' : pc::cp437_to_unicode(c));
}

bool printer_port::attach() {
  // A printout never ended is not delivered by the next one.
  if (attached_) {
    cancelled_ = true;
    detach();
  }
  open_ = resolved();
  spool_.clear();
  title_.clear();
  cancelled_ = false;
  if (open_.kind == destination_kind::device) {
    if (open_.target.empty()) return false;
    device_ = std::make_unique<lpt_device>(open_.target);
    if (!device_->open()) {
      device_.reset();
      return false;
    }
  } else if (open_.kind == destination_kind::file || open_.kind == destination_kind::pdf) {
    // Made now, so that "ready" means the file can be written.
    temp_fd_ = make_temp(open_.target, temp_path_);
    if (temp_fd_ < 0) return false;
  }
  attached_ = true;
  return true;
}

bool printer_port::write(const uint8_t* data, size_t n) {
  if (!attached_) return false;
  if (device_) return device_->write(data, n);
  spool_.append(reinterpret_cast<const char*>(data), n);
  return true;
}

uint8_t printer_port::status() {
  destination d = attached_ ? open_ : resolved();
  switch (d.kind) {
    case destination_kind::automatic:
    case destination_kind::device:
      if (attached_ && device_) return device_->status();
      return d.target.empty() ? pc::printer_not_ready : lpt_device(d.target).status();
    case destination_kind::cups:
    case destination_kind::cups_raw: return pc::bios_status_from_cups(cups_query(d.target));
    case destination_kind::file:
    case destination_kind::pdf: {
      if (attached_) return temp_fd_ >= 0 ? ready : pc::printer_not_ready;
      std::string temp;
      int fd = make_temp(d.target, temp);
      if (fd < 0) return pc::printer_not_ready;
      ::close(fd);
      ::unlink(temp.c_str());
      return ready;
    }
  }
  return pc::printer_not_ready;
}

void printer_port::drop_temp() {
  if (temp_fd_ < 0) return;
  ::close(temp_fd_);
  ::unlink(temp_path_.c_str());
  temp_fd_ = -1;
}

bool printer_port::detach() {
  if (!attached_) return true;
  attached_ = false;
  bool ok = true;
  if (device_) {
    device_.reset();
  } else if (cancelled_ || spool_.empty()) {
    drop_temp();
  } else {
    // Why a delivery failed is not shown: the program says " Printer is not
    // ready. " for every failure.
    std::string data = spool_, why;
    std::string title = title_.empty() ? untitled : title_;
    if (open_.kind == destination_kind::cups || open_.kind == destination_kind::pdf) {
      render_settings s;
      s.paper = paper_;
      s.title = title;
      ok = render(escp_sheets(spool_), image_format::pdf, s, data, why);
    }
    if (open_.kind == destination_kind::file || open_.kind == destination_kind::pdf) {
      if (ok)
        ok = finish_temp(temp_fd_, temp_path_, open_.target, data, why);
      else
        drop_temp();
    } else if (ok) {
      ok = cups_submit(open_.target, title, data,
                       open_.kind == destination_kind::cups ? job_format::pdf : job_format::raw,
                       why);
    }
  }
  temp_fd_ = -1;
  spool_.clear();
  return ok;
}

}  // namespace printers
