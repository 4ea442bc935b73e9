#include "exchange/label_text.h"

#include <cstring>

#include "exchange/text_fit.h"
#include "label/checks.h"
#include "label/fields.h"
#include "label/text.h"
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
  // Letters the code page has no glyph for spelt in Latin ones, as one
  // change (a "?" each said nothing of the name).
  std::string spelt = latin_letters(utf8);
  if (spelt != utf8)
    changes.push_back("\u201C" + utf8 + "\u201D spelt in Latin letters: \u201C" + spelt + "\u201D");
  std::string bytes = pc::cp437_from_utf8(spelt, control_glyphs, &changes);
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
    // Where a word ends, never inside one (a word longer than the field
    // ends in "~").
    bytes = cut_at_a_word(bytes, static_cast<size_t>(width));
    notes.push_back(where + ": cut to " + std::to_string(width) + " characters: \u201C" +
                    pc::cp437_to_utf8(bytes) + "\u201D");
  }
  std::memset(field, ' ', static_cast<size_t>(width));
  std::memcpy(field, bytes.data(), bytes.size());
  field[width] = '\0';
}

pc::result<> put_field_value(const label_field& f, const std::string& value, label_record& l,
                             const std::string& where, bool control_glyphs, bool strict_choices,
                             std::vector<std::string>& notes) {
  char* storage = f.in(l);
  // Digits, as many as the field holds at most, as the editor checks them.
  auto digits = [](const std::string& v, size_t most) {
    return !v.empty() && v.size() <= most && v.find(' ') == std::string::npos &&
           digits_or_blank(v.c_str(), static_cast<int>(v.size()));
  };
  // Typed as the editor's form takes it.
  if (f.edit_kind() == 'Z') {
    if (value.empty()) {
      blank_field(storage, f.width + 1);
      return {};
    }
    if (!digits(value, static_cast<size_t>(f.width)))
      return pc::fail("up to " + std::to_string(f.width) + " digits (or nothing)");
    // Right-aligned with leading zeros, as the form leaves a number.
    std::string padded = std::string(static_cast<size_t>(f.width) - value.size(), '0') + value;
    std::memcpy(storage, padded.data(), padded.size());
    return {};
  }
  if (f.edit_kind() == 'D') {
    if (value.empty()) {
      blank_field(storage, f.width + 1);
      return {};
    }
    // As shown (03/15/88) or as stored (031588).
    std::string mmddyy = value.size() == 8 && value[2] == '/' && value[5] == '/'
                             ? value.substr(0, 2) + value.substr(3, 2) + value.substr(6, 2)
                         : value.size() == 6 ? value
                                             : std::string();
    bool ok = digits(mmddyy, 6) && date_valid(mmddyy.c_str()) == date_verdict::valid;
    if (!ok) return pc::fail("a date as MM/DD/YY or MMDDYY (or nothing)");
    std::memcpy(storage, mmddyy.data(), 6);
    return {};
  }
  switch (f.kind) {
    case field_kind::noise_reduction:
    case field_kind::equalisation: {
      bool nr = f.kind == field_kind::noise_reduction;
      std::string all;
      std::string line = value.empty() ? std::string()
                                       : pick_list_choice(value, nr ? nr_lines : eq_lines,
                                                          nr ? nr_line_count : eq_line_count, all);
      if (!value.empty() && line.empty()) {
        // all: every choice, as the look-up listed them.
        if (strict_choices) return pc::fail("one of " + all);
        line = value;
      }
      put_field(storage, f.width, line, where, control_glyphs, notes);
      return {};
    }
    default:
      put_field(storage, f.width, value, where, control_glyphs, notes);
      return {};
  }
}
