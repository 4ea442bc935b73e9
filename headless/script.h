// The key scripts that drive the headless program: key names, quoted text,
// Code:N, Pause:S and Paste "TEXT".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

struct script_event {
  bool pause = false;
  uint16_t key = 0;  // BIOS key: scan code high, character low
  long pause_ms = 0;
  bool pasted = false;  // part of a bracketed paste
};

// Parses a script; on a bad token returns false and describes it in error.
bool parse_script(const std::string& text, std::vector<script_event>& out, std::string& error);

}  // namespace pc
