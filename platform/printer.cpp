#include "platform/printer.h"

#include "platform/backend.h"

namespace pc {

uint8_t bios_printer_status(int n) {
  if (n < 0 || n > 1) return printer_not_ready;
  return current_backend().printer_status(n);
}

uint8_t bios_status_from_parallel(uint8_t status_register) {
  return static_cast<uint8_t>((status_register ^ (lpt_bit::acknowledge | lpt_bit::io_error)) &
                              0xF8);
}

uint8_t bios_status_from_usb(uint8_t port_status) {
  uint8_t error = (port_status & 0x08) ? 0 : lpt_bit::io_error;
  return static_cast<uint8_t>(lpt_bit::not_busy | (port_status & 0x30) | error);
}

}  // namespace pc
