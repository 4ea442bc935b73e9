// Start-up, shutdown and the program-wide values they set.
#pragma once
#include <cstdint>

extern int critical_error_flag;
extern int startup_drive;
extern int color_display;

// The colour rule of every window: colour only on a colour display with the
// colour option on.
bool colours_in_use();

void app_main();
void app_init();
[[noreturn]] void app_exit(int code);
void quit_command();
int critical_error_handler(uint16_t ax);
