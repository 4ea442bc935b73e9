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

void dos_idle() { current_backend().wait_input(-1); }

void idle_wait_ms(int ms) { current_backend().wait_input(ms); }

void beep() { current_backend().bell(); }

}  // namespace pc
