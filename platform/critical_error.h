// The DOS critical-error hook (INT 24h).
#pragma once
#include <cstdint>

namespace pc {

inline constexpr int critical_fail = 3;   // make the DOS call fail
inline constexpr int critical_abort = 2;  // end the program

// The handler gets the AX of the failing call (bit 15: not a disk) and
// answers with critical_fail or critical_abort.
using critical_handler = int (*)(uint16_t ax);
void install_critical_handler(critical_handler h);

// Called by the DOS layer when a call fails because the medium itself
// failed. Returns when the call is to fail; an Abort answer ends the
// program (the terminal is put back first).
void raise_critical_error(uint16_t ax);

}  // namespace pc
