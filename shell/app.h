// Start-up, shutdown and the program-wide values they set.
#pragma once
#include <cstdint>
#include <string>

// A label file to load once the title screen closes (the command line's
// NAME.LBL); "" for none.
extern std::string startup_label;

void app_main();
void app_init();
[[noreturn]] void app_exit(int code);
void quit_command();
int critical_error_handler(uint16_t ax);

// Every module back to how the program finds it at start-up, on the PC set
// up now: for the tests between runs and for the commands' own PC.
void program_reset();
