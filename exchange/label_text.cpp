#include "exchange/label_text.h"

#include <cstring>

#include "form/text.h"
#include "label/fields.h"
#include "platform/cp437.h"

std::string field_text(const char* field) {
  std::string s(field);
  s.erase(s.find_last_not_of(' ') + 1);
  return pc::cp437_to_utf8(s);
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
  for (const std::string& c : changes) notes.push_back(where + ": " + c);
  if (static_cast<int>(bytes.size()) > width) {
    notes.push_back(where + ": cut to " + std::to_string(width) + " characters: \u201C" +
                    pc::cp437_to_utf8(bytes.substr(0, static_cast<size_t>(width))) + "\u201D");
    bytes.resize(static_cast<size_t>(width));
  }
  std::memset(field, ' ', static_cast<size_t>(width));
  std::memcpy(field, bytes.data(), bytes.size());
  field[width] = '\0';
}
