/*
 * Puts character cells into video memory, moves the cursor and reads keys on top of the pc layer.
 * screen_detect sets the segment and the snow flag that callers hand to screen_put and screen_get,
 * so it has to run before they draw with those values. key_get can pass one chosen key to a hook
 * instead of the caller.
 */
#include "screen/display.h"

#include "platform/keyboard.h"
#include "platform/video.h"

int color_display = 0;
const int16_t* color_option = nullptr;

bool colours_in_use() { return color_display != 0 && color_option && *color_option != 0; }

uint16_t screen_seg = 0;
uint16_t snow_wait = 0;
uint8_t clear_attr = 0x07;
int key_hook_code = 0;
void (*key_hook)() = nullptr;
int key_hook_busy = 0;

void screen_detect() {
  snow_wait = pc::adapter_is_cga() ? 1 : 0;
  screen_seg = screen_mode() == 7 ? pc::mono_segment : pc::colour_segment;
}

namespace {

// On a CGA, touching video memory outside the horizontal retrace puts snow
// on the screen: wait for the retrace to start.
void wait_retrace() {
  // Lets a retrace already under way end first, so that the access gets a whole one and not its
  // last moment.
  while (pc::port_in(pc::cga_status_port) & 1) {
  }
  while (!(pc::port_in(pc::cga_status_port) & 1)) {
  }
}

bool must_wait(uint16_t segment, uint16_t snow) { return segment != pc::mono_segment && snow != 0; }

}  // namespace

void screen_put(uint16_t segment, uint16_t snow, int offset, uint16_t cell) {
  // A cell is two bytes, character then attribute, so the second must fit as well.
  if (offset < 0 || offset + 1 >= pc::screen_bytes) return;
  uint8_t* mem = pc::video_memory(segment);
  if (!must_wait(segment, snow)) {
    mem[offset] = static_cast<uint8_t>(cell & 0xFF);
    mem[offset + 1] = static_cast<uint8_t>(cell >> 8);
    return;
  }
  wait_retrace();
  mem[offset] = static_cast<uint8_t>(cell & 0xFF);
  wait_retrace();
  mem[offset + 1] = static_cast<uint8_t>(cell >> 8);
}

uint16_t screen_get(uint16_t segment, uint16_t snow, int offset) {
  if (offset < 0 || offset + 1 >= pc::screen_bytes) return 0;
  const uint8_t* mem = pc::video_memory(segment);
  if (!must_wait(segment, snow)) return static_cast<uint16_t>(mem[offset + 1] << 8 | mem[offset]);
  wait_retrace();
  uint8_t ch = mem[offset];
  wait_retrace();
  uint8_t attr = mem[offset + 1];
  return make_cell(ch, attr);
}

int screen_mode() { return pc::bios_video_mode() & 0xFF; }

void cursor_goto(int col, int row) { pc::bios_set_cursor(col, row); }

void cursor_where(int* col, int* row) { pc::bios_get_cursor(*col, *row); }

void cursor_shape(uint16_t lines) { pc::bios_set_cursor_shape(lines); }

void screen_clear() {
  cursor_goto(0, 0);
  // 2000 cells are 80 columns by 25 rows.
  pc::bios_write_char_attr(' ', clear_attr, 2000);
}

bool key_pasted() { return pc::bios_key_pasted(); }

int key_get() {
  for (;;) {
    while (!pc::bios_key_waiting()) pc::dos_idle();
    uint16_t k = pc::bios_read_key();
    int code = pc::key_code(k);
    if (code == key_hook_code && key_hook && !key_hook_busy) {
      // While the hook runs, a key_get inside it returns the hook's key like any other, so the
      // hook cannot start itself again.
      key_hook_busy = 1;
      key_hook();
      key_hook_busy = 0;
      continue;
    }
    return code;
  }
}

void beep() { pc::beep(); }

void display_reset() {
  color_display = 0;
  screen_seg = 0;
  snow_wait = 0;
  key_hook_code = 0;
  key_hook = nullptr;
  key_hook_busy = 0;
}
