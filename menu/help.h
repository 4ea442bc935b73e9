// The help file, its index and the F1 help window.
#pragma once
#include "platform/dos_file.h"

extern char help_name[256];
extern pc::dos_handle help_stream;

void help_load(const char* name);
void help_show();
void help_read_line(char* buffer);

void help_reset();
