/*
 * Drives a printout through a DOS-style stream: printer_open picks the port and sends the start
 * codes, printer_send passes the bytes on, and printer_finish sends the closing codes and releases
 * the port. A refused byte sets a flag that stops later sends until printer_open clears it, so a
 * caller can ask printer_failed once at the end. The status box is opened and closed apart from
 * the stream.
 */
#include "print/printer_channel.h"

#include <cstring>
#include <string_view>

#include "options/options.h"
#include "platform/dos_file.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/video.h"
#include "printout/print_layout.h"
#include "screen/display.h"
#include "screen/window.h"

int printer_port = -1;
pc::dos_handle printer_stream;

namespace {

// The channel's own state: its status box, and whether the printer has
// refused a byte since printer_open.
struct channel_state {
  window_record* status_window = nullptr;
  bool send_failed = false;
} channel;

void send_code(std::string_view bytes) {
  printer_send(bytes.data(), static_cast<int>(bytes.size()), true);
}

void discard_waiting_keys() {
  while (pc::bios_key_waiting()) pc::bios_read_key();
}

}  // namespace

bool printer_send(const char* text, int length, bool flush) {
  if (!printer_stream || channel.send_failed) return false;
  // A short write counts as a refusal just as a failed flush does.
  if (pc::dos_write(printer_stream.get(), text, static_cast<size_t>(length)) !=
      static_cast<size_t>(length))
    channel.send_failed = true;
  if (flush && pc::dos_flush(printer_stream.get()) != 0) channel.send_failed = true;
  return !channel.send_failed;
}

bool printer_failed() { return channel.send_failed; }

int printer_open() {
  printer_port = options.prtport;
  channel.send_failed = false;
  if (printer_port == 0)
    printer_stream.reset(pc::dos_open("lpt1", "w"));
  else if (printer_port == 1)
    printer_stream.reset(pc::dos_open("lpt2", "w"));
  // Never write to a device that did not open.
  if (!printer_stream || pc::bios_printer_status(printer_port) != pc::printer_ready) {
    // The job is cancelled while printer_port still names it, because printer_release sets it to
    // -1.
    pc::printer_cancel_job(printer_port);
    printer_release();
    return -1;
  }
  for (std::string_view code : escp_start({options.dstrike == 1})) send_code(code);
  if (channel.send_failed) {
    pc::printer_cancel_job(printer_port);
    printer_release();
    return -1;
  }
  return 0;
}

void printer_finish() {
  for (std::string_view code : escp_finish()) send_code(code);
  printer_release();
}

void printer_release() {
  // A failure that shows only at closing is recorded too, so print_label asks printer_failed after
  // the release.
  if (printer_stream && pc::dos_close(printer_stream) != 0) channel.send_failed = true;
  printer_port = -1;
}

// Returns 1 only for Esc, with the stream released and the status box closed, so the caller has
// nothing left to tidy. Another key is dropped along with those waiting behind it.
int printer_poll_abort() {
  if (!pc::bios_key_waiting()) return 0;
  int k = key_get();
  if (k == key::esc) {
    pc::printer_cancel_job(printer_port);
    printer_finish();
    print_status_close();
    discard_waiting_keys();
    return 1;
  }
  discard_waiting_keys();
  return 0;
}

void print_status_open() {
  parked_cursor cursor;
  channel.status_window = win_create(29, 12, 3, 24);
  if (channel.status_window) {
    if (colours_in_use())
      win_color(channel.status_window, slot::all, cga::magenta, cga::brown, cga::bright);
    else
      win_color(channel.status_window, slot::all, cga::light_grey, cga::black, 0);
    win_title(channel.status_window, " STATUS ");
    win_open(channel.status_window);
    win_printf(channel.status_window, " Printing label... ");
    win_print_centred(channel.status_window, 1, " Press Esc To Abort ");
  }
  // Seen while the program waits on the printer.
  pc::video_flush();
}

void print_status_close() {
  if (channel.status_window) win_close(channel.status_window);
  // Cleared so that a second call finds no window to close.
  channel.status_window = nullptr;
}

void printer_channel_reset() {
  printer_release();
  // (Its status box went with every other window.)
  channel = {};
}
