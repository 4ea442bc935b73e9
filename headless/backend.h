// The PC without a terminal: keys from a script, a clock the test sets and
// that moves on by itself while the program polls, printers captured to
// files. Used by zentrov-headless and by the tests in-process.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "headless/script.h"
#include "page/render.h"
#include "platform/backend.h"
#include "printers/destination.h"
#include "printers/port.h"

namespace pc {

// Thrown out of the program when the script is used up and the program
// waits for a key.
struct script_ended {};
// Thrown out of the program when it ends through DOS.
struct program_ended {
  int code;
};

struct headless_config {
  bool mono = false;
  bool cga = false;
  local_time start{1989, 3, 5, 10, 0, 0, 0};
  std::vector<script_event> script;
  // What is behind each printer port: a capture file (every byte
  // appended) or a real destination; else nothing.
  struct lpt_config {
    std::string file;
    bool is_destination = false;
    printers::destination destination;
    int status = -1;       // -1: ready with a file, 30h without
    long fail_after = -1;  // bytes accepted before writes fail
    printers::cups_wait cups;  // a CUPS queue's time to answer
  };
  lpt_config lpt[2];
  page::paper_size paper;
  bool drive_not_ready = false;
  bool installed = false;  // data files found as the installed program finds them
};

class headless_backend : public backend {
 public:
  explicit headless_backend(headless_config cfg);

  int video_mode() const override { return cfg_.mono ? 7 : 3; }
  bool adapter_is_cga() const override { return cfg_.cga; }
  void present() override {}
  bool key_waiting() override;
  uint16_t key_take() override;
  bool key_pasted() const override { return last_pasted_; }
  bool paste_waiting() override;
  void wait_input(int timeout_ms) override;
  void bell() override { ++beeps_; }
  local_time now() override;
  bool printer_attach(int port) override;
  bool printer_detach(int port) override;
  bool printer_write(int port, const uint8_t* data, size_t n) override;
  uint8_t printer_status(int port) override;
  void printer_title(int port, const std::string& title) override;
  void printer_cancel(int port) override;
  void printer_card(int port, const pc::card_text& card) override;
  int printer_second_side_waits(int port) override;
  bool printer_print_held(int port) override;
  bool medium_ready() override { return !cfg_.drive_not_ready; }
  std::string data_file(const char* name) override;
  [[noreturn]] void end_program(int code) override;

  int beeps() const { return beeps_; }
  bool script_done() const;
  void add_keys(const std::vector<script_event>& more);
  // Where the hardware cursor stood when the program last waited for a key
  // that the script did not have.
  int waiting_cursor_row() const { return waiting_row_; }

 private:
  bool in_pause();
  // The rendered page on the runner's paper, which the test chose.
  page::render_settings layout() const {
    page::render_settings s;
    s.paper = cfg_.paper;
    s.paper_given = true;
    return s;
  }

  headless_config cfg_;
  size_t next_ = 0;
  long clock_ms_ = 0;
  long pause_end_ = -1;
  int beeps_ = 0;
  bool last_pasted_ = false;
  long written_[2] = {0, 0};
  std::unique_ptr<printers::printer_port> port_[2];
  int waiting_col_ = -1;
  int waiting_row_ = -1;
};

// The screen as the runner prints it: 25 lines of 80 characters, then with
// attrs 25 lines of 80 two-digit hex attributes.
std::string screen_text(bool attrs);

// zentrov-headless: parse the arguments, run program, print the result.
int headless_main(int argc, char** argv, void (*program)());

}  // namespace pc
