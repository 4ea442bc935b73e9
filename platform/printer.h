// The BIOS printer service (INT 17h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/card_text.h"

namespace pc {

// The status byte's bits.
namespace lpt_bit {
inline constexpr uint8_t not_busy = 0x80, acknowledge = 0x40, paper_out = 0x20, selected = 0x10,
                         io_error = 0x08, time_out = 0x01;
}

// A printer ready for a printout: not busy and selected.
inline constexpr uint8_t printer_ready = lpt_bit::not_busy | lpt_bit::selected;  // 90h

// No printer there, or one that cannot be asked: paper out and selected, as
// the BIOS answers for a port with nothing on it.
inline constexpr uint8_t printer_not_ready = 0x30;

// Function 02h for printer n (0 = LPT1): bit 7 not busy, 6 acknowledge,
// 5 out of paper, 4 selected, 3 I/O error, 0 time-out.
uint8_t bios_printer_status(int n);

// A parallel port's status register as the BIOS reports it: acknowledge and
// error are active low on the wire, so a ready printer's D8h becomes 90h.
uint8_t bios_status_from_parallel(uint8_t status_register);
// A USB printer's port status (paper empty 20h, selected 10h, not-error
// 08h): it never reports busy.
uint8_t bios_status_from_usb(uint8_t port_status);

// A print spooler's side of a port (CUPS, a PDF): the printout so far is
// one job with a name, sent as a whole when the port is closed. Esc cancels
// it so that nothing of it prints. A printer on a cable ignores both.
void printer_job_title(int n, const std::string& title);
void printer_cancel_job(int n);
// What the printout shows, for a spooler that sets it as a typeset card.
void printer_card(int n, const card_text& card);
// A printout on both sides of the sheet to a spooler that prints one:
// whether its second side waits for the sheet to be turned over and put
// back (0 no, 1 over its long edge, 2 its short edge); printer_print_held
// then sends it.
int printer_second_side_waits(int n);
bool printer_print_held(int n);

// What a CUPS server says of a queue it has.
struct cups_queue_state {
  // printer-state, as IPP numbers it.
  static constexpr int idle = 3, processing = 4, stopped = 5;
  int state = 0;                     // idle, processing or stopped
  bool accepting = false;            // printer-is-accepting-jobs
  std::vector<std::string> reasons;  // printer-state-reasons
  std::string message;               // printer-state-message ("out of toner"), or ""
};
// The status byte of a queue: ready (90h) when it accepts jobs and is not
// off line (a stopped queue that accepts them holds the job until it is
// started again, as lp does); an empty paper tray sets paper out.
uint8_t bios_status_from_cups(const cups_queue_state& queue);

}  // namespace pc
