/*
 * Writes a file name as a JSON string and fits UTF-8 text into a table cell. Both JSON functions
 * quote a plain name as it stands and leave any other to json_string_lossy, whose result brings
 * its own quotes.
 */
#include "exchange/label_rows.h"

#include <algorithm>

#include "exchange/label_json.h"

namespace {

// Most names are plain ASCII, quoted as they are.
bool plain_name(const std::string& file) {
  return std::all_of(file.begin(), file.end(),
                     [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
}

}  // namespace

std::string json_name(const std::string& file) {
  if (plain_name(file)) return '"' + file + '"';
  return json_string_lossy(file);
}

char* put_json_name(char* out, const std::string& file) {
  std::string quoted;
  // For a plain name text refers to file itself, and that address decides below whether quotes are
  // added.
  const std::string& text = plain_name(file) ? file : (quoted = json_string_lossy(file));
  bool plain = &text == &file;
  if (plain) *out++ = '"';
  std::memcpy(out, text.data(), text.size());
  out += text.size();
  if (plain) *out++ = '"';
  return out;
}

size_t display_width(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

void put_cell(std::string& out, const std::string& text, size_t width) {
  size_t shown = display_width(text);
  if (shown <= width) {
    out += text;
    out.append(width - shown, ' ');
    return;
  }
  size_t n = 0, i = 0;
  // One column is kept for the ellipsis: a width of 5 takes four characters.
  while (i < text.size() && n + 1 < width) {
    size_t start = i;
    pc::next_utf8(text, i);
    out.append(text.substr(start, i - start));
    ++n;
  }
  if (width > 0) out += "\u2026";
}
