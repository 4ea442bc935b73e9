// How the PC meets the world: a backend shows the video buffer and supplies
// keys, the clock and the printer devices. The PC services in this folder
// are shared; only a backend knows whether it runs on a terminal or in a test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/card_text.h"

namespace pc {

struct local_time {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millis = 0;
};

class backend {
 public:
  virtual ~backend() = default;

  // BIOS video mode: 3 with colours, 7 on a monochrome display.
  virtual int video_mode() const = 0;
  virtual bool adapter_is_cga() const { return false; }

  // Bring the display up to date with the video buffer.
  virtual void present() = 0;
  // A key is waiting (never blocks).
  virtual bool key_waiting() = 0;
  // Take the waiting key: scan code high, character low. Only called after
  // key_waiting() said yes.
  virtual uint16_t key_take() = 0;
  // Pasted text arrives as keys marked as pasted: whether the key taken last
  // was, and whether the next waiting one is.
  virtual bool key_pasted() const { return false; }
  virtual bool paste_waiting() { return false; }
  // Block until input may be there or timeout_ms passed (-1: no timeout).
  virtual void wait_input(int timeout_ms) = 0;
  virtual void bell() = 0;
  virtual local_time now() = 0;

  // Printer ports 0 (LPT1) and 1 (LPT2).
  virtual bool printer_attach(int port) = 0;
  // Closes the port; false when what was written could not be delivered
  // (a spooler that went away, a full disk).
  virtual bool printer_detach(int port) = 0;
  virtual bool printer_write(int port, const uint8_t* data, size_t n) = 0;
  virtual uint8_t printer_status(int port) = 0;
  // A spooled port's job name, and the printout so far withdrawn.
  virtual void printer_title(int port, const std::string& title) {
    (void)port;
    (void)title;
  }
  virtual void printer_cancel(int port) { (void)port; }
  virtual int printer_second_side_waits(int port) {
    (void)port;
    return 0;
  }
  virtual bool printer_print_held(int port) {
    (void)port;
    return false;
  }
  virtual void printer_card(int port, const card_text& card) {
    (void)port;
    (void)card;
  }

  // False while the disk is to fail as a drive that is not ready.
  virtual bool medium_ready() { return true; }

  // Where an installed data file lives, or "" when there is none.
  virtual std::string data_file(const char* name) {
    (void)name;
    return {};
  }

  [[noreturn]] virtual void end_program(int code) = 0;
};

// Where an installed program finds a data file: beside its binary (a build
// tree), in ../share/zentrov from it (an installed or unpacked package),
// else in datadir; "" when none has it.
std::string installed_data_file(const char* name, const char* datadir);

backend& current_backend();

// What the program saves when it is ended from outside (SIGHUP, SIGTERM, a
// terminal that went away), so that no work is lost: registered by the
// program, called by the backend from its main loop, at most once.
void set_emergency_save(void (*save)());
bool emergency_save_set();
// Runs the save with every ending signal held until it returns.
void emergency_save();
// A line for standard error once the program's screen is put back (never
// drawn over the program's own screens): what was kept where, what waits.
void say_after_screen(const std::string& line);
// Writes those lines (the backends call it after restoring the terminal).
void say_lines_after_screen();
void set_backend(backend* b);

// DOS function 4Ch: end the program with an exit code.
[[noreturn]] void dos_exit(int code);

}  // namespace pc
