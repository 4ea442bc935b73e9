// The PC the commands run the program on: no screen, nobody at the
// keyboard, and printer ports behind real destinations or kept in memory.
// View > Print's printout comes out of it exactly as at the keyboard.
#pragma once
#include <memory>
#include <string>

#include "label/label.h"
#include "page/render.h"
#include "platform/backend.h"
#include "printers/destination.h"
#include "printers/port.h"

struct batch_config {
  struct port {
    bool is_destination = false;  // a real destination
    printers::destination destination;
    bool memory = false;  // else every byte kept in memory (take_capture)
    page::render_settings layout;  // a rendered printout on the sheet
    std::shared_ptr<const page::cover_art> cover;  // every card's cover (--cover)
    bool cover_given = false;  // (cover null: the one given cannot be shown)
  };
  port lpt[2];
};

class batch_pc : public pc::backend {
 public:
  // Becomes the PC the program runs on, the program as it starts, with the
  // options of this folder's zentrov.opt (else the defaults).
  explicit batch_pc(batch_config cfg);
  ~batch_pc() override;
  batch_pc(const batch_pc&) = delete;
  batch_pc& operator=(const batch_pc&) = delete;

  // Prints label on port (0 LPT1, 1 LPT2) as View > Print does; false when
  // the printer is not ready or failed.
  // file: the label file it is of, where a typeset card finds its cover.
  bool print(const label_record& l, int port, const std::string& file = {});
  // Why the last card's cover could not be shown, once; "" none.
  std::string card_note(int port);
  // What a port kept in memory got since the last take.
  std::string take_capture(int port);
  // A file or PDF destination gets every printout into one file, written
  // by deliver_held; false with why when that failed.
  void hold_printouts(int port);
  // Whether the port's printouts go into one file or job.
  bool holds(int port) const;
  bool deliver_held(int port, std::string& why);
  // Why the port's last status or delivery failed, or "".
  std::string problem(int port) const;
  // Where the port prints ("cups:Office"), and the CUPS job its last
  // printout became (0 for none).
  std::string where(int port) const;
  int last_job(int port) const;

  int video_mode() const override { return 3; }
  void present() override {}
  // Nobody is there: any wait for a key is answered with Esc, which closes
  // whatever asked.
  bool key_waiting() override { return true; }
  uint16_t key_take() override;
  void wait_input(int) override {}
  void bell() override {}
  pc::local_time now() override;
  bool printer_attach(int port) override;
  bool printer_detach(int port) override;
  bool printer_write(int port, const uint8_t* data, size_t n) override;
  uint8_t printer_status(int port) override;
  void printer_title(int port, const std::string& title) override;
  void printer_cancel(int port) override;
  void printer_card(int port, const pc::card_text& card) override;
  [[noreturn]] void end_program(int code) override;

 private:
  batch_config cfg_;
  std::unique_ptr<printers::printer_port> port_[2];
  std::string captured_[2];
};
