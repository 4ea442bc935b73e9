// The label's fields, each once: where it is in the record, how wide it
// is, where it stands in the label file, its JSON key and CSV column, and
// the words for people. The label file, JSON, CSV, list and find are all
// built from this table.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "label/label.h"

enum class field_kind { owner, tape_id, equalisation, title, artist, date, noise_reduction, song, count };

struct label_field {
  field_kind kind;
  int side = -1;  // 0 side A, 1 side B, -1 the label's own
  int song = -1;  // 0 ... song_lines - 1 for a song's title and count
  int width = 0;

  char* in(label_record& l) const;
  const char* in(const label_record& l) const;
  // The key in the label's JSON object, or in its side's, or in a song's.
  const char* json_key() const;
  // Its place in JSON ("owner", "side_a.title", "side_b.songs[2].count").
  std::string json_path() const;
  // Its CSV column ("owner", "side_a_title"); songs have none of their own.
  std::string csv_column() const;
  // What people call it ("tape id", "side A title", "side B song 3",
  // "side B song 3 count").
  std::string words() const;
  // Text that find looks in: owner, titles, artists and songs.
  bool searched() const;
  // How it is typed, in the line editor's kinds: 'a' any text, 'Z' digits
  // (right-aligned with leading zeros: the tape id, a count), 'D' a date
  // (MMDDYY, shown MM/DD/YY). The editor's form and --set both go by it.
  char edit_kind() const;
};

// Every field once: the label's own (owner, tape id, equalisation), then
// each side's title, artist, date, noise reduction and its songs, title
// and count in turn.
const std::vector<label_field>& label_fields();
// How many fields there are: the label's own three, and each side's four
// and its songs' titles and counts.
inline constexpr size_t label_field_count = 3 + 2 * (4 + 2 * song_lines);

// The field of that kind on that side (-1 the label's own) and song line.
const label_field& field_of(field_kind kind, int side = -1, int song = -1);

// The 68 field lines of the label file in their order: owner, tape id,
// then for each side title, artist, date, noise reduction, equalisation
// (the one field, written in both sides' groups) and the song lines.
const std::vector<const label_field*>& label_file_order();

// The JSON key of a side ("side_a") and its words ("side A").
const char* side_key(int side);
const char* side_words(int side);
