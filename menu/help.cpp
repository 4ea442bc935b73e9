/*
 * Shows topics from a text file without keeping their text in memory. help_load scans the file
 * once and notes each topic's key, window size and offset; help_show later seeks to that offset
 * and reads the lines again. Both read through help_read_line, so their line counts agree, and
 * help_stream stays open between them.
 */
#include "menu/help.h"

#include <cstring>

#include "platform/dos_file.h"
#include "screen/display.h"
#include "screen/help_context.h"
#include "screen/window.h"

char help_name[256] = "";
pc::dos_handle help_stream;

namespace {

constexpr int line_capacity = 80;  // 79 characters and the terminator

bool is_header(const char* line) { return line[0] == '<'; }
bool is_end(const char* line) { return std::strncmp(line, "<end>", 5) == 0; }

}  // namespace

// Keeps the line end and returns a line longer than 79 characters in pieces, each counted as a
// line. At the end of the file it supplies "<end>", which is what stops the loops in help_load.
void help_read_line(char* buffer) {
  int n = 0;
  while (n < line_capacity - 1) {
    int c = pc::dos_getc(help_stream.get());
    if (c == pc::dos_eof) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  if (n == 0) std::strcpy(buffer, "<end>");
}

void help_load(const char* name) {
  if (std::strcmp(name, help_name) == 0) return;
  key_hook = help_show;
  key_hook_code = key::f1;
  help_count = 0;
  help_current = 0;
  std::strncpy(help_name, name, sizeof help_name - 1);
  help_name[sizeof help_name - 1] = '\0';
  if (help_stream) pc::dos_close(help_stream);
  help_stream.reset(pc::dos_open(name, "r"));
  if (!help_stream) return;

  char line[line_capacity];
  help_read_line(line);
  while (help_count < help_max_topics && !is_end(line)) {
    if (!is_header(line)) {
      help_read_line(line);
      continue;
    }
    help_topic& t = help_topics[help_count];
    size_t key_length = std::strlen(line + 1);
    if (key_length > 8) key_length = 8;
    std::memcpy(t.key, line + 1, key_length);
    t.key[key_length] = '\0';
    // Two frame rows and the caption row come on top of the text, so help_show reads height - 3
    // lines. The width of 18 has room for the 15-character caption and the frame.
    t.height = 3;
    t.width = 18;
    // Must be taken between the header and the first text line, since reading resumes exactly
    // here.
    t.offset = pc::dos_tell(help_stream.get());
    // "<end>" also starts with '<', so the last topic stops here too, even in a file without an
    // end line.
    for (help_read_line(line); !is_header(line); help_read_line(line)) {
      int length = static_cast<int>(std::strlen(line));
      ++t.height;
      if (length + 2 > t.width) t.width = length + 2;
    }
    ++help_count;
  }
  // One past the last topic means none is chosen, and help_show then returns at once.
  help_current = help_count;
}

void help_show() {
  if (help_count == 0 || help_current >= help_count || !help_stream) return;
  parked_cursor cursor;
  const help_topic& t = help_topics[help_current];
  window_record* w = win_create(help_col, help_row, t.height, t.width);
  if (!w) return;
  win_title(w, " HELP ");
  win_color(w, slot::all, cga::light_grey, cga::black, 0);
  win_frame(w, 0);
  win_open(w);
  pc::dos_seek(help_stream.get(), t.offset);
  char line[line_capacity];
  for (int i = 0; i < t.height - 3; ++i) {
    help_read_line(line);
    win_puts(w, line);
  }
  // On the last inside row, wherever the text left the cursor (a last line
  // without its line end, or one that filled the row).
  win_print_at(w, 0, w->height - 3, " [F1] to return");
  cursor_goto(0, cursor_off_row);  // placing the caption moved it
  while (key_get() != key_hook_code) beep();
  win_close(w);
}

void help_reset() {
  if (help_stream) pc::dos_close(help_stream);
  help_context_reset();
  help_name[0] = '\0';
}
