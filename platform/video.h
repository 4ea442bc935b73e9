// The PC's text video hardware and the BIOS video services (INT 10h).
#pragma once
#include <cstdint>

namespace pc {

inline constexpr int screen_cols = 80;
inline constexpr int screen_rows = 25;
inline constexpr int screen_row_bytes = screen_cols * 2;
inline constexpr int screen_bytes = screen_row_bytes * screen_rows;
inline constexpr uint16_t mono_segment = 0xB000;
inline constexpr uint16_t colour_segment = 0xB800;
inline constexpr uint16_t cga_status_port = 0x3DA;

// Where a cell's character byte is in a text buffer; its attribute follows.
constexpr int cell_offset(int col, int row) { return row * screen_row_bytes + col * 2; }
// A cell as one 16-bit word: attribute high, character low.
constexpr uint16_t make_cell(int character, int attr) {
  return static_cast<uint16_t>((attr & 0xFF) << 8 | (character & 0xFF));
}

// The 4000 bytes (80 x 25 cells of character + attribute) of a text buffer.
uint8_t* video_memory(uint16_t segment);
// The buffer that the current video mode shows.
const uint8_t* shown_video_memory();

// Port input; 3DAh toggles its retrace bit on every read, as a CGA seen
// often enough does, so a retrace wait always ends.
uint8_t port_in(uint16_t port);
unsigned long port_reads();  // for tests of the retrace waits

bool adapter_is_cga();

// INT 10h
int bios_video_mode();                        // 0Fh
void bios_set_cursor_shape(uint16_t lines);   // 01h
void bios_set_cursor(int col, int row);       // 02h, page 0
void bios_get_cursor(int& col, int& row);     // 03h, page 0
void bios_scroll_up(int lines, uint8_t attr,  // 06h
                    int top, int left, int bottom, int right);
void bios_write_char_attr(uint8_t ch, uint8_t attr, int count);  // 09h

uint16_t bios_cursor_shape();

// The buffer shown now, not only when the program next waits for a key (a
// status box that stays up while the program works).
void video_flush();

// Back to power-on state (tests that start a fresh program in-process).
void video_reset();

}  // namespace pc
