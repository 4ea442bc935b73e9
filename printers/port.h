// A printer port (LPT1 or LPT2) and what is behind it: the backends' side of
// the BIOS printer service for every kind of destination.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "page/render.h"
#include "platform/printer.h"
#include "platform/safe_file.h"
#include "printers/cups_queue.h"
#include "printers/destination.h"
#include "printers/lpt_devices.h"

namespace printers {

// The BIOS status byte of a destination, and why it is not ready in words
// at the destination ("cups:q: no answer from the CUPS server in 10 s");
// "" when it is ready or the byte says it all.
struct port_status {
  uint8_t byte = 0;
  std::string why;
};

class printer_port {
 public:
  // number: 0 for LPT1, 1 for LPT2 (which device an automatic port finds).
  // layout: how a rendered printout is set on the sheet (paper, offset,
  // marks, two to a sheet).
  printer_port(int number, destination where, page::render_settings layout);
  ~printer_port();
  printer_port(const printer_port&) = delete;
  printer_port& operator=(const printer_port&) = delete;

  // Opens the port for one printout, or why it cannot be.
  pc::result<> attach();
  bool write(const uint8_t* data, size_t n);
  // The destination's status.
  port_status status();
  // The job's name, in the program's code page 437.
  void title(const std::string& cp437);
  // What the printout shows, set as a typeset card when the layout asks
  // for one (a CUPS queue or a PDF; a device and a file get the bytes).
  void card(const pc::card_text& text);
  // Every card's cover is this one (--cover), not the one beside its label.
  // (Null: a cover was given that cannot be shown; the cards go without.)
  void cover(std::shared_ptr<const page::cover_art> art) {
    cover_ = std::move(art);
    cover_given_ = true;
  }
  // How to put the sheet back for its second side, when the queue prints
  // one side only and the inside waits as a held job; once.
  std::string take_turn_note() { return std::exchange(turn_note_, {}); }
  // Whether the last printout's second side waits as a held job (1 for a
  // sheet turned over its long edge, 2 its short edge, 0 none); and that
  // job released (or why it could not be).
  int second_side_waits() const { return held_job_ <= 0 ? 0 : rendered_edge_long_ ? 1 : 2; }
  pc::result<> print_held();
  // Why the last card's cover beside its label could not be shown, once.
  std::string take_card_note() { return std::exchange(card_note_, {}); }
  // The last card as it will be set: its notes (the font used for one not
  // there, the label's own names for whole ones), or why it cannot be
  // (none when the printout is no card).
  pc::result<std::vector<std::string>> card_check() const;
  // What was written is not to be delivered.
  void cancel() { cancelled_ = true; }
  // Ends the printout: a spooled one is delivered now, or why it could
  // not be; nothing half-written is then left in place.
  pc::result<> detach();
  // Printouts to a file or PDF one after the other into one file (the
  // commands, given several labels): each detach keeps its printout, and
  // deliver_held writes them all, PDF pages or ESC/P streams in order.
  void hold_printouts() { holding_ = true; }
  // Whether printouts are held for one file or job: a file or PDF, or CUPS
  // with two to a sheet.
  bool holds() const;
  pc::result<> deliver_held();
  // How long a CUPS server has to answer this port's calls, and what stops
  // them sooner.
  void set_cups_wait(const cups_wait& wait) { wait_ = wait; }
  // The CUPS job the last printout became, or 0.
  int last_job() const { return last_job_; }
  // Where printouts go, as the user would write it ("cups:Office").
  std::string where() const;

 private:
  destination resolved() const;
  void drop_temp();
  using card_list = std::vector<std::shared_ptr<const page::typeset_card>>;
  pc::result<> deliver(const std::string& spool, const std::string& title, const card_list& cards);
  // Why a job failed, said at the queue it was for.
  pc::failure at_queue(pc::failure f);

  int number_;
  destination where_;
  page::render_settings layout_;
  destination open_;  // what the current printout goes to
  bool attached_ = false, cancelled_ = false, holding_ = false;
  std::string spool_, title_, held_;
  // The cards of the printout and of those held, in their order.
  std::shared_ptr<const page::typeset_card> card_;
  card_list held_cards_;
  std::shared_ptr<const page::cover_art> cover_;
  bool cover_given_ = false;
  std::string card_note_;
  std::string turn_note_;
  int held_job_ = 0;  // the second side's job, held at the queue (0 none)
  std::string held_queue_;
  bool two_sided_ = false, rendered_edge_long_ = true;  // of the last delivery to a queue
  int held_count_ = 0;
  std::string held_title_;
  std::string open_problem_;
  cups_wait wait_;
  int last_job_ = 0;
  std::unique_ptr<lpt_device> device_;
  // A file or PDF destination's new file, made when the printout starts
  // so that "ready" means the file can be written.
  pc::file_replacement file_;
};

// Why a queue is as it is, in its own words ("out of toner"), else its
// state reasons.
std::string queue_reason(const pc::cups_queue_state& q);

}  // namespace printers
