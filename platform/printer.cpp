#include "platform/printer.h"

#include "platform/backend.h"

namespace pc {

uint8_t bios_printer_status(int n) {
  if (n < 0 || n > 1) return 0x30;  // no such printer: not selected
  return current_backend().printer_status(n);
}

}  // namespace pc
