// Start-up, shutdown and the program-wide values they set.
#pragma once
#include <cstdint>

void app_main();
void app_init();
[[noreturn]] void app_exit(int code);
void quit_command();
int critical_error_handler(uint16_t ax);
