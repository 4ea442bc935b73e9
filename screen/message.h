// The error and status boxes.
#pragma once

struct window_record;

extern window_record* open_error_box;
extern window_record* open_status_box;

void msg_error(const char* text);
void msg_error_open(const char* text);
void msg_error_close();
void msg_status_open(const char* text);
void msg_status_close();
// A yes-or-no question in a " VERIFY " box at col, row, width wide: 1 for Y, 0 for N
// or Esc; other keys beep. With help_key, that is its help and the cursor
// is parked while it waits.
int msg_verify(int col, int row, int width, const char* text, const char* help_key);
// The same question centred on the screen.
int msg_ask(const char* text, const char* help_key);

// Back to the state at start-up (no box open); for tests.
void message_reset();
