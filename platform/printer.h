// The BIOS printer service (INT 17h).
#pragma once
#include <cstdint>

namespace pc {

// The status byte's bits.
namespace lpt_bit {
inline constexpr uint8_t not_busy = 0x80, acknowledge = 0x40, paper_out = 0x20, selected = 0x10,
                         io_error = 0x08, time_out = 0x01;
}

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

}  // namespace pc
