/*
 * Finds, opens, writes to and asks the state of a printer device under /dev. An lpt_device works
 * out its path at open and holds the descriptor until close; status uses that descriptor, or opens
 * one of its own just for the question.
 */
#include "printers/lpt_devices.h"

#include "platform/safe_file.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/printer.h"

namespace printers {

std::string lpt_device_path(int n) {
  for (std::string p : {"/dev/usb/lp" + std::to_string(n), "/dev/lp" + std::to_string(n)})
    if (::access(p.c_str(), F_OK) == 0) return p;
  return {};
}

bool lpt_device::open() {
  // Closed first, so that opening twice leaks no descriptor.
  close();
  open_path_ = path();
  if (open_path_.empty()) return false;
  fd_ = ::open(open_path_.c_str(), O_WRONLY | O_CLOEXEC);
  return fd_ >= 0;
}

void lpt_device::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool lpt_device::write(const uint8_t* data, size_t n) {
  return fd_ >= 0 && pc::write_all(fd_, data, n);
}

uint8_t lpt_device::status() {
  // While open, the path that was opened counts: a new lookup could name another device and so
  // pick the wrong status decoding below.
  std::string where = fd_ >= 0 ? open_path_ : path();
  if (where.empty()) return pc::printer_not_ready;
  int fd = fd_;
  bool own = fd < 0;
  if (own) fd = ::open(where.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return pc::printer_not_ready;
  int status = 0;
  int rc = ::ioctl(fd, LPGETSTATUS, &status);
  if (own) ::close(fd);
  if (rc != 0) return pc::printer_not_ready;
  bool usb = where.rfind("/dev/usb/", 0) == 0;
  return usb ? pc::bios_status_from_usb(static_cast<uint8_t>(status))
             : pc::bios_status_from_parallel(static_cast<uint8_t>(status));
}

}  // namespace printers
