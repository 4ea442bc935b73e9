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

// Back to the state at start-up (no box open); for tests.
void message_reset();
