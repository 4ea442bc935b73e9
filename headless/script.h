// The key scripts that drive the headless program: key names, quoted text,
// Code:N, Pause:S and Paste "TEXT".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace pc {

struct script_event {
  bool pause = false;
  uint16_t key = 0;  // BIOS key: scan code high, character low
  long pause_ms = 0;
  bool pasted = false;  // part of a bracketed paste
};

// Parses a script, or says what its bad token is.
result<std::vector<script_event>> parse_script(const std::string& text);

}  // namespace pc
