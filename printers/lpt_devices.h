// The Linux printer devices behind LPT1 and LPT2: /dev/usb/lpN or /dev/lpN.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace printers {


// The first of /dev/usb/lpN, /dev/lpN that exists, or "".
std::string lpt_device_path(int n);

// One open printer device.
class lpt_device {
 public:
  explicit lpt_device(std::string path) : path_(std::move(path)) {}
  // The device of port n as it is found at each use: a printer plugged in
  // while the program runs is found.
  explicit lpt_device(int n) : auto_port_(n) {}
  ~lpt_device() { close(); }
  lpt_device(const lpt_device&) = delete;
  lpt_device& operator=(const lpt_device&) = delete;

  std::string path() const { return auto_port_ >= 0 ? lpt_device_path(auto_port_) : path_; }
  bool open();
  void close();
  bool write(const uint8_t* data, size_t n);
  // The BIOS status byte (INT 17h) read from the device; not ready when it
  // cannot be opened or asked.
  uint8_t status();

 private:
  std::string path_;
  int auto_port_ = -1;
  int fd_ = -1;
  std::string open_path_;
};

}  // namespace printers
