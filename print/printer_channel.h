// The printer channel: an ESC/P printer on LPT1 or LPT2.
#pragma once

namespace pc {
struct dos_file;
}

extern int printer_port;
extern pc::dos_file* printer_stream;

int printer_open();
void printer_finish();
void printer_release();
int printer_poll_abort();
void print_status_open();
void print_status_close();
// Writes text as it stands; with flush, sends it to the device at once.
// False once the printer has refused a byte.
bool printer_send(const char* text, int length, bool flush);
// The printer refused a byte since the last printer_open.
bool printer_failed();
