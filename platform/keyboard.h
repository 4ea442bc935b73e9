// The BIOS keyboard (INT 16h), the DOS idle call (INT 28h) and the bell.
#pragma once
#include <cstdint>

namespace pc {

// Function 01h: is a key waiting? Never blocks.
bool bios_key_waiting();
// Function 00h: wait for a key; scan code in the high byte, character low.
uint16_t bios_read_key();
// Pasted text comes as keys, each line's end as Enter. Whether the key read
// last came from a paste, whether the next waiting key does, and dropping
// the waiting rest of a paste.
bool bios_key_pasted();
bool bios_paste_waiting();
void bios_drop_paste();
// INT 28h while waiting for a key: here the process sleeps until input
// arrives, so waiting costs no CPU.
void dos_idle();
// A bounded sleep that ends early when input arrives (timed waits).
void idle_wait_ms(int ms);
// The bell character written to standard output.
void beep();

}  // namespace pc
