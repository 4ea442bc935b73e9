/*
 * Passes the program's keyboard, waiting and bell calls to the current backend, calling present
 * before it looks for or reads a key.
 */
#include "platform/keyboard.h"

#include "platform/backend.h"

namespace pc {

bool bios_key_waiting() {
  backend& b = current_backend();
  b.present();
  return b.key_waiting();
}

uint16_t bios_read_key() {
  backend& b = current_backend();
  b.present();
  while (!b.key_waiting()) b.wait_input(-1);
  return b.key_take();
}

bool bios_key_pasted() { return current_backend().key_pasted(); }

bool bios_paste_waiting() {
  backend& b = current_backend();
  return b.key_waiting() && b.paste_waiting();
}

// Stops at the first waiting key that is not from a paste, which stays for the next read.
void bios_drop_paste() {
  backend& b = current_backend();
  while (b.key_waiting() && b.paste_waiting()) b.key_take();
}

void dos_idle() { current_backend().wait_input(-1); }

void idle_wait_ms(int ms) { current_backend().wait_input(ms); }

void beep() { current_backend().bell(); }

}  // namespace pc
