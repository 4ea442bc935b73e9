/*
 * Passes printer calls for ports 0 and 1 to the current backend; any other number gets a fixed
 * answer or does nothing. The three conversions are pure functions that bring different status
 * sources to the one BIOS byte.
 */
#include "platform/printer.h"

#include "platform/backend.h"

namespace pc {

uint8_t bios_printer_status(int n) {
  if (n < 0 || n > 1) return printer_not_ready;
  return current_backend().printer_status(n);
}

uint8_t bios_status_from_parallel(uint8_t status_register) {
  // The mask clears the low three bits, so the time-out bit is never set from the register.
  return static_cast<uint8_t>((status_register ^ (lpt_bit::acknowledge | lpt_bit::io_error)) &
                              0xF8);
}

uint8_t bios_status_from_usb(uint8_t port_status) {
  // Bits 20h and 10h already sit where the BIOS has them; only not-error is inverted: 18h gives
  // 90h, 20h gives A8h.
  uint8_t error = (port_status & 0x08) ? 0 : lpt_bit::io_error;
  return static_cast<uint8_t>(lpt_bit::not_busy | (port_status & 0x30) | error);
}

void printer_job_title(int n, const std::string& title) {
  if (n == 0 || n == 1) current_backend().printer_title(n, title);
}

void printer_card(int n, const card_text& card) {
  if (n == 0 || n == 1) current_backend().printer_card(n, card);
}

int printer_second_side_waits(int n) {
  return n == 0 || n == 1 ? current_backend().printer_second_side_waits(n) : 0;
}

bool printer_print_held(int n) {
  return (n == 0 || n == 1) && current_backend().printer_print_held(n);
}

void printer_cancel_job(int n) {
  if (n == 0 || n == 1) current_backend().printer_cancel(n);
}

uint8_t bios_status_from_cups(const cups_queue_state& queue) {
  using q = cups_queue_state;
  bool on_line = (queue.state == q::idle || queue.state == q::processing || queue.state == q::stopped) &&
                 queue.accepting;
  bool paper_out = false;
  for (const std::string& r : queue.reasons) {
    if (r == "offline" || r.starts_with("offline-")) on_line = false;
    // Matching the prefix also takes reasons with a severity suffix, such as media-empty-error.
    if (r.starts_with("media-empty") || r.starts_with("media-needed")) paper_out = true;
  }
  uint8_t status = on_line ? (lpt_bit::not_busy | lpt_bit::selected) : lpt_bit::io_error;
  // An accepting queue without paper gives B0h, which differs from printer_ready.
  if (paper_out) status |= lpt_bit::paper_out;
  return status;
}

}  // namespace pc
