#include "exchange/label_text.h"

#include <cstring>

#include "form/text.h"
#include "label/fields.h"
#include "platform/cp437.h"
#include "platform/word_bytes.h"

std::string field_text(const char* field) {
  std::string out;
  append_field_text(out, field);
  return out;
}

void append_field_text(std::string& out, const char* field) {
  std::string_view s(field);
  pc::append_cp437_as_utf8(out, pc::without_trailing_blanks(s));
}

int songs_on_side(const label_record& l, int side) {
  const auto& songs = side == 0 ? l.songs_a : l.songs_b;
  const auto& counts = side == 0 ? l.counts_a : l.counts_b;
  int n = song_lines;
  while (n > 0 && is_blank(songs[n - 1]) && is_blank(counts[n - 1])) --n;
  return n;
}

void put_field(char* field, int width, const std::string& utf8, const std::string& where,
               bool control_glyphs, std::vector<std::string>& notes) {
  std::vector<std::string> changes;
  std::string bytes = pc::cp437_from_utf8(utf8, control_glyphs, &changes);
  // The bytes a label file cannot hold (a line feed or carriage return
  // would end the field's line, Ctrl-Z the file, NUL the field): blanks.
  // The other control glyphs ("¶" is 14h) load back as they are, so that
  // a label goes through JSON and back byte for byte.
  int blanked = 0;
  for (char& c : bytes)
    if (c == '\0' || c == '\n' || c == '\r' || c == '\x1a') {
      c = ' ';
      ++blanked;
    }
  if (blanked)
    changes.push_back(std::to_string(blanked) + (blanked == 1 ? " control character" : " control characters") +
                      " made blank");
  // A few changes each in a note of its own; many as one note with the
  // first of them, so that a long text never floods the terminal.
  constexpr size_t said_apart = 3;
  if (changes.size() <= said_apart) {
    for (const std::string& c : changes) notes.push_back(where + ": " + c);
  } else {
    notes.push_back(where + ": " + std::to_string(changes.size()) + " characters changed (" +
                    changes[0] + ", " + changes[1] + ", \u2026)");
  }
  if (static_cast<int>(bytes.size()) > width) {
    notes.push_back(where + ": cut to " + std::to_string(width) + " characters: \u201C" +
                    pc::cp437_to_utf8(bytes.substr(0, static_cast<size_t>(width))) + "\u201D");
    bytes.resize(static_cast<size_t>(width));
  }
  std::memset(field, ' ', static_cast<size_t>(width));
  std::memcpy(field, bytes.data(), bytes.size());
  field[width] = '\0';
}
