/*
 * Emulates the PC's text screen in memory: two text buffers, a cursor and a status port share one
 * static state. The backend's video mode picks the buffer that scrolling and character writes
 * change, mode 7 the mono one. Writes change memory alone; video_flush asks the backend to
 * present.
 */
#include "platform/video.h"

#include <algorithm>
#include <cstring>

#include "platform/backend.h"

namespace pc {

namespace {

constexpr int buffer_bytes = screen_bytes;

struct video_hardware {
  uint8_t mono[buffer_bytes] = {};
  uint8_t colour[buffer_bytes] = {};
  uint8_t status = 0;
  unsigned long reads = 0;
  int cursor_col = 0;
  int cursor_row = 0;
  uint16_t cursor_lines = 0x0607;
};

video_hardware hw;

uint8_t* active_buffer() { return bios_video_mode() == 7 ? hw.mono : hw.colour; }

}  // namespace

// Any segment but mono_segment, even an unknown one, gets the colour buffer.
uint8_t* video_memory(uint16_t segment) { return segment == mono_segment ? hw.mono : hw.colour; }

const uint8_t* shown_video_memory() { return active_buffer(); }

uint8_t port_in(uint16_t port) {
  ++hw.reads;
  if (port == cga_status_port) {
    hw.status ^= 0x01;
    return hw.status;
  }
  return 0xFF;
}

unsigned long port_reads() { return hw.reads; }

bool adapter_is_cga() { return current_backend().adapter_is_cga(); }

int bios_video_mode() { return current_backend().video_mode(); }

void bios_set_cursor_shape(uint16_t lines) { hw.cursor_lines = lines; }
uint16_t bios_cursor_shape() { return hw.cursor_lines; }

// Wrapped, not clamped to the screen: -1 is kept as 255.
void bios_set_cursor(int col, int row) {
  // DH and DL are bytes.
  hw.cursor_col = col & 0xFF;
  hw.cursor_row = row & 0xFF;
}

void bios_get_cursor(int& col, int& row) {
  col = hw.cursor_col;
  row = hw.cursor_row;
}

void bios_scroll_up(int lines, uint8_t attr, int top, int left, int bottom, int right) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, screen_rows - 1);
  right = std::min(right, screen_cols - 1);
  if (top > bottom || left > right) return;
  uint8_t* mem = active_buffer();
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;  // AL = 0 blanks all
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      uint8_t* cell = mem + cell_offset(c, r);
      // Going down from the top, a row is read before it is overwritten. Rows 5 to 10 scrolled by
      // 2: 5 to 8 take 7 to 10, then 9 and 10 are blanked.
      if (r + lines <= bottom) {
        const uint8_t* from = mem + cell_offset(c, r + lines);
        cell[0] = from[0];
        cell[1] = from[1];
      } else {
        cell[0] = ' ';
        cell[1] = attr;
      }
    }
  }
}

void bios_write_char_attr(uint8_t ch, uint8_t attr, int count) {
  uint8_t* mem = active_buffer();
  // The cursor stays put. At column 79, row 24 the offset is 3998, so one cell fits whatever the
  // count.
  int offset = (hw.cursor_row * screen_cols + hw.cursor_col) * 2;
  for (int i = 0; i < count && offset + 1 < buffer_bytes; ++i, offset += 2) {
    mem[offset] = ch;
    mem[offset + 1] = attr;
  }
}

// Assigned in place, so pointers from video_memory stay valid.
void video_reset() { hw = video_hardware{}; }

void video_flush() { current_backend().present(); }

}  // namespace pc
