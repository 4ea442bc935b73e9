// The PC shown on the user's terminal.
#pragma once

#include "page/render.h"
#include "printers/destination.h"

namespace pc {

struct terminal_settings {
  printers::destination lpt[2];  // LPT1, LPT2
  page::render_settings layout[2];  // how each port's rendered printout is set on the sheet
};

// zentrov: set up the terminal, run program, put the terminal back.
int terminal_main(const terminal_settings& settings, void (*program)());

}  // namespace pc
