// The BIOS printer service (INT 17h).
#pragma once
#include <cstdint>

namespace pc {

// Function 02h for printer n (0 = LPT1): bit 7 not busy, 6 acknowledge,
// 5 out of paper, 4 selected, 3 I/O error, 0 time-out.
uint8_t bios_printer_status(int n);

}  // namespace pc
