#include "headless/script.h"

#include <strings.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/bios_keys.h"
#include "platform/cp437.h"

namespace pc {

namespace {

struct named_key {
  const char* name;
  uint8_t character;
  uint8_t scan;
};

constexpr std::array<named_key, 25> key_names = {{
    {"Esc", 27, scan::esc},
    {"Enter", 13, scan::enter},
    {"Tab", 9, scan::tab},
    {"CtrlEnter", 10, scan::enter},
    {"Backspace", 8, scan::backspace},
    {"F1", 0, scan::f1},
    {"F2", 0, scan::f2},
    {"F3", 0, scan::f3},
    {"F4", 0, scan::f4},
    {"F5", 0, scan::f5},
    {"F6", 0, scan::f6},
    {"F7", 0, scan::f7},
    {"F8", 0, scan::f8},
    {"F9", 0, scan::f9},
    {"F10", 0, scan::f10},
    {"Home", 0, scan::home},
    {"Up", 0, scan::up},
    {"PgUp", 0, scan::pgup},
    {"Left", 0, scan::left},
    {"Right", 0, scan::right},
    {"End", 0, scan::end},
    {"Down", 0, scan::down},
    {"PgDn", 0, scan::pgdn},
    {"Ins", 0, scan::ins},
    {"Del", 0, scan::del},
}};

bool parse_number(const std::string& s, long& value, int base = 10) {
  if (s.empty()) return false;
  char* end = nullptr;
  value = std::strtol(s.c_str(), &end, base);
  return *end == '\0';
}

// The BIOS key (scan << 8 | char) of a key name such as "F1" or "Enter",
// or 0 when the name is unknown.
uint16_t key_by_name(const std::string& name) {
  for (const named_key& k : key_names)
    if (strcasecmp(k.name, name.c_str()) == 0) return bios_key(k.scan, k.character);
  return 0;
}

}  // namespace

result<std::vector<script_event>> parse_script(const std::string& text) {
  std::vector<script_event> out;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    // Paste "text": the text as a terminal's bracketed paste brings it,
    // "\n" a line break in it.
    bool paste = false;
    if (text.compare(i, 6, "Paste ") == 0 || text.compare(i, 7, "Paste\t") == 0) {
      size_t q = text.find_first_not_of(" \t", i + 5);
      if (q == std::string::npos || text[q] != '"') return fail("Paste needs a quoted text");
      paste = true;
      i = q;
      c = '"';
    }
    if (c == '"') {
      ++i;
      std::string raw;
      bool closed = false;
      while (i < text.size()) {
        char d = text[i++];
        if (d == '\\' && i < text.size()) {
          char e = text[i++];
          raw += paste && e == 'n' ? '\n' : e;
        } else if (d == '"') {
          closed = true;
          break;
        } else {
          raw += d;
        }
      }
      if (!closed) return fail("unterminated text");
      for (size_t k = 0; paste && k < raw.size();) {
        char32_t u = next_utf8(raw, k);
        if (u == '\n') {
          out.push_back({false, bios_key(scan::enter, 13), 0, true});
          continue;
        }
        // What the terminal keeps of a paste; the rest is dropped.
        int b = keyboard_cp437(u, true);
        if (b > 0) out.push_back({false, static_cast<uint16_t>(b), 0, true});
      }
      for (size_t k = 0; !paste && k < raw.size();) {
        char32_t u = next_utf8(raw, k);
        int b = unicode_to_cp437(u);
        if (b <= 0) return fail("character without a code page 437 byte in text");
        out.push_back({false, static_cast<uint16_t>(b), 0});
      }
      continue;
    }
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n' &&
           text[i] != '\r')
      ++i;
    std::string token = text.substr(start, i - start);
    long n = 0;
    if (token.rfind("Code:", 0) == 0) {
      if (!parse_number(token.substr(5), n) || n < 1 || n > 511) {
        return fail("bad key code: " + token);
      }
      // A key code as key_get returns it: 1-255 a character, above that an
      // extended key (scan code + 128).
      uint16_t key = n < 256 ? static_cast<uint16_t>(n) : static_cast<uint16_t>((n - 128) << 8);
      out.push_back({false, key, 0});
    } else if (token.rfind("Pause:", 0) == 0) {
      // At most a day: a pause of 1e300 seconds or "nan" has no number of
      // milliseconds.
      char* end = nullptr;
      double seconds = std::strtod(token.c_str() + 6, &end);
      if (end == token.c_str() + 6 || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
          seconds > 86400) {
        return fail("bad pause: " + token);
      }
      out.push_back({true, 0, static_cast<long>(seconds * 1000 + 0.5)});
    } else if (uint16_t key = key_by_name(token)) {
      out.push_back({false, key, 0});
    } else {
      return fail("unknown key: " + token);
    }
  }
  return out;
}

}  // namespace pc
