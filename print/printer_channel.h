// The printer channel: an ESC/P printer on LPT1 or LPT2.
#pragma once

#include "platform/dos_file.h"

extern int printer_port;
// The open printer device; a printout still open when the program ends is
// abandoned (the port cancels it), never closed and so delivered in part.
extern pc::dos_handle printer_stream;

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
// The port released and the channel as at start-up, once every window is
// closed.
void printer_channel_reset();

// The label in the editor printed as File > Print prints it: the status
// box, the block to the printer, the messages.
void print_label();
