// The PC keyboard's scan codes, as the BIOS (INT 16h) reports them with each
// key: the one table for the key decoder, the headless script and the
// program's key codes.
#pragma once
#include <cstdint>

namespace pc {

namespace scan {
inline constexpr uint8_t esc = 1, backspace = 14, tab = 15, enter = 28;
inline constexpr uint8_t f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64, f7 = 65, f8 = 66,
                         f9 = 67, f10 = 68;
inline constexpr uint8_t home = 71, up = 72, pgup = 73, left = 75, right = 77, end = 79, down = 80,
                         pgdn = 81, ins = 82, del = 83;
// The letter keys' scan codes, row by row of the keyboard: Alt+letter gives
// (0, scan code).
inline constexpr uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
// Fn is f1 + n - 1 for n = 1 ... 10.
constexpr uint8_t f(int n) { return static_cast<uint8_t>(f1 + n - 1); }
}  // namespace scan

// A key as the BIOS hands it over: scan code high, character low.
constexpr uint16_t bios_key(uint8_t scan_code, uint8_t character = 0) {
  return static_cast<uint16_t>(scan_code << 8 | character);
}

// The program's key code of a BIOS key: the character, or for an extended
// key (character 0) the scan code plus 128.
constexpr int key_code(uint16_t bios) {
  int character = bios & 0xFF;
  return character != 0 ? character : (bios >> 8) + 128;
}

}  // namespace pc
