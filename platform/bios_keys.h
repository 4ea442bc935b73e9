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

// The keys a terminal can name apart from characters, and what BIOS
// keyboard service 00h (the call the program reads keys with) hands over
// for each with Shift, Ctrl or Alt held. The keys of the enhanced keyboard
// only (F11, F12, Ctrl+Up, Alt+arrows ...) are 0: service 00h drops them.
enum class pc_key : uint8_t {
  esc, backspace, tab, enter, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  home, up, pgup, left, right, end, down, pgdn, ins, del,
  kp_0, kp_1, kp_2, kp_3, kp_4, kp_5, kp_6, kp_7, kp_8, kp_9,
  kp_dot, kp_plus, kp_minus, kp_star, kp_slash, kp_enter, kp_begin,
  count
};

namespace modifier {
inline constexpr int shift = 1, alt = 2, ctrl = 4;
}

struct pc_key_row {
  uint16_t plain, shift, ctrl, alt;
};

// Rows in the order of pc_key. The keypad is read with Num Lock on, as a PC
// starts: its digits and signs are characters.
inline constexpr pc_key_row pc_key_table[static_cast<int>(pc_key::count)] = {
    {0x011B, 0x011B, 0x011B, 0},  // Esc
    {0x0E08, 0x0E08, 0x0E7F, 0},  // Backspace
    {0x0F09, 0x0F00, 0, 0},       // Tab; Shift+Tab is the back-tab key
    {0x1C0D, 0x1C0D, 0x1C0A, 0},  // Enter; Ctrl+Enter is a line feed
    {0x3B00, 0x5400, 0x5E00, 0x6800}, {0x3C00, 0x5500, 0x5F00, 0x6900},  // F1, F2
    {0x3D00, 0x5600, 0x6000, 0x6A00}, {0x3E00, 0x5700, 0x6100, 0x6B00},  // F3, F4
    {0x3F00, 0x5800, 0x6200, 0x6C00}, {0x4000, 0x5900, 0x6300, 0x6D00},  // F5, F6
    {0x4100, 0x5A00, 0x6400, 0x6E00}, {0x4200, 0x5B00, 0x6500, 0x6F00},  // F7, F8
    {0x4300, 0x5C00, 0x6600, 0x7000}, {0x4400, 0x5D00, 0x6700, 0x7100},  // F9, F10
    {0, 0, 0, 0},              {0, 0, 0, 0},                              // F11, F12
    {0x4700, 0x4700, 0x7700, 0},  // Home
    {0x4800, 0x4800, 0, 0},       // Up
    {0x4900, 0x4900, 0x8400, 0},  // PgUp
    {0x4B00, 0x4B00, 0x7300, 0},  // Left
    {0x4D00, 0x4D00, 0x7400, 0},  // Right
    {0x4F00, 0x4F00, 0x7500, 0},  // End
    {0x5000, 0x5000, 0, 0},       // Down
    {0x5100, 0x5100, 0x7600, 0},  // PgDn
    {0x5200, 0x5200, 0, 0},       // Ins
    {0x5300, 0x5300, 0, 0},       // Del
    // Keypad 0-9: Ctrl gives the Ctrl code of the key's other meaning.
    {0x5230, 0x5230, 0, 0}, {0x4F31, 0x4F31, 0x7500, 0}, {0x5032, 0x5032, 0, 0},
    {0x5133, 0x5133, 0x7600, 0}, {0x4B34, 0x4B34, 0x7300, 0}, {0x4C35, 0x4C35, 0, 0},
    {0x4D36, 0x4D36, 0x7400, 0}, {0x4737, 0x4737, 0x7700, 0}, {0x4838, 0x4838, 0, 0},
    {0x4939, 0x4939, 0x8400, 0},
    {0x532E, 0x532E, 0, 0},  // keypad .
    {0x4E2B, 0x4E2B, 0, 0},  // keypad +
    {0x4A2D, 0x4A2D, 0, 0},  // keypad -
    {0x372A, 0x372A, 0, 0},  // keypad *
    {0x352F, 0x352F, 0, 0},  // keypad /
    {0x1C0D, 0x1C0D, 0x1C0A, 0},  // keypad Enter
    {0, 0, 0, 0},                 // keypad 5 with Num Lock off
};

// What service 00h gives for key with the modifier bits held: Alt before
// Ctrl before Shift, as the BIOS tests them; 0 for nothing.
constexpr uint16_t bios_service0(pc_key key, int mods) {
  const pc_key_row& row = pc_key_table[static_cast<int>(key)];
  if (mods & modifier::alt) return row.alt;
  if (mods & modifier::ctrl) return row.ctrl;
  if (mods & modifier::shift) return row.shift;
  return row.plain;
}

// Alt with a key of the main block that is not a letter: Alt+- and Alt+=
// have codes of their own, Alt+Space is a blank; the rest give nothing.
constexpr uint16_t bios_alt_character(char c) {
  switch (c) {
    case '-': return 0x8200;
    case '=': return 0x8300;
    case ' ': return 0x3920;
    default: return 0;
  }
}

// The program's key code of a BIOS key: the character, or for an extended
// key (character 0) the scan code with bit 7 set (Ctrl+PgUp, scan 84h, is
// 132; the keys of the program's own table are their scan code plus 128).
constexpr int key_code(uint16_t bios) {
  int character = bios & 0xFF;
  return character != 0 ? character : (bios >> 8) | 0x80;
}

}  // namespace pc
