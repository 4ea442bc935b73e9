// The PC shown on the user's terminal.
#pragma once

namespace pc {

// zentrov: set up the terminal, run program, put the terminal back.
int terminal_main(int argc, char** argv, void (*program)());

}  // namespace pc
