/*
 * Builds one table of the label's fields and derives from a field's kind, side and song where its
 * text lies in a record and what it is called. The table is made on first use and never changed,
 * so references and pointers into it stay valid. label_file_order is a second list of such
 * pointers, and it relies on the order in which make_fields adds the entries.
 */
#include "label/fields.h"

namespace {

std::vector<label_field> make_fields() {
  // label_file_order takes these three by index, so their places are fixed.
  std::vector<label_field> out = {
      {field_kind::owner, -1, -1, owner_width},
      {field_kind::tape_id, -1, -1, tape_id_width},
      {field_kind::equalisation, -1, -1, eq_width},
  };
  for (int side = 0; side < 2; ++side) {
    out.push_back({field_kind::title, side, -1, title_width});
    out.push_back({field_kind::artist, side, -1, artist_width});
    out.push_back({field_kind::date, side, -1, date_width});
    // Must stay ahead of the songs: in the label file equalisation follows directly after this
    // entry.
    out.push_back({field_kind::noise_reduction, side, -1, nr_width});
    for (int k = 0; k < song_lines; ++k) {
      out.push_back({field_kind::song, side, k, song_width});
      out.push_back({field_kind::count, side, k, count_width});
    }
  }
  return out;
}

}  // namespace

const std::vector<label_field>& label_fields() {
  // As many as label_field_count says (a test checks the two agree).
  static const std::vector<label_field> fields = make_fields();
  return fields;
}

const std::vector<const label_field*>& label_file_order() {
  static const std::vector<const label_field*> order = [] {
    const std::vector<label_field>& f = label_fields();
    const label_field* eq = &f[2];
    std::vector<const label_field*> out = {&f[0], &f[1]};
    for (const label_field& field : f) {
      // The label's own fields are skipped here: owner and tape id are already in, and
      // equalisation is put in once per side below. The list therefore ends up one longer than the
      // table.
      if (field.side < 0) continue;
      out.push_back(&field);
      if (field.kind == field_kind::noise_reduction) out.push_back(eq);
    }
    return out;
  }();
  return order;
}

const char* side_key(int side) { return side == 0 ? "side_a" : "side_b"; }
const char* side_words(int side) { return side == 0 ? "side A" : "side B"; }

// Any side but 0 reads side B. For songs and counts, song is used as an array index unchecked, so
// it must lie within 0 to song_lines - 1.
const char* label_field::in(const label_record& l) const {
  bool a = side == 0;
  switch (kind) {
    case field_kind::owner: return l.owner;
    case field_kind::tape_id: return l.tape_id;
    case field_kind::equalisation: return l.eq;
    case field_kind::title: return a ? l.title_a : l.title_b;
    case field_kind::artist: return a ? l.artist_a : l.artist_b;
    case field_kind::date: return a ? l.date_a : l.date_b;
    case field_kind::noise_reduction: return a ? l.nr_a : l.nr_b;
    case field_kind::song: return a ? l.songs_a[song] : l.songs_b[song];
    case field_kind::count: return a ? l.counts_a[song] : l.counts_b[song];
  }
  return l.owner;
}

// Reuses the const lookup so the mapping exists once. Casting const away is valid because the
// caller's record is not const.
char* label_field::in(label_record& l) const {
  return const_cast<char*>(in(static_cast<const label_record&>(l)));
}

char label_field::edit_kind() const {
  switch (kind) {
    case field_kind::tape_id:
    case field_kind::count: return 'Z';
    case field_kind::date: return 'D';
    default: return 'a';
  }
}

// All three values must match, so a title needs song -1 and a song needs its own line number.
const label_field& field_of(field_kind kind, int side, int song) {
  for (const label_field& f : label_fields())
    if (f.kind == kind && f.side == side && f.song == song) return f;
  // Every kind, side and song line there is has its field (a test checks).
  return label_fields().front();
}

// A song's text shares the key "title" with its side's title, as each song is an object of its
// own; only json_path tells them apart.
const char* label_field::json_key() const {
  switch (kind) {
    case field_kind::owner: return "owner";
    case field_kind::tape_id: return "tape_id";
    case field_kind::equalisation: return "equalisation";
    case field_kind::title:
    case field_kind::song: return "title";
    case field_kind::artist: return "artist";
    case field_kind::date: return "date";
    case field_kind::noise_reduction: return "noise_reduction";
    case field_kind::count: return "count";
  }
  return "";
}

std::string label_field::json_path() const {
  if (side < 0) return json_key();
  std::string out = std::string(side_key(side)) + ".";
  // The index counts from 0 here, while words() counts songs from 1: songs[2] is "song 3".
  if (song >= 0) out += "songs[" + std::to_string(song) + "].";
  return out + json_key();
}

// Noise reduction is shortened in CSV alone, giving "side_a_nr" where JSON has
// "side_a.noise_reduction".
std::string label_field::csv_column() const {
  if (song >= 0) return {};
  if (side < 0) return json_key();
  return std::string(side_key(side)) + "_" +
         (kind == field_kind::noise_reduction ? "nr" : json_key());
}

std::string label_field::words() const {
  // The label's own fields must return before side_words is called, which would name side -1 "side
  // B".
  switch (kind) {
    case field_kind::owner: return "owner";
    case field_kind::tape_id: return "tape id";
    case field_kind::equalisation: return "equalisation";
    default: break;
  }
  std::string out = side_words(side);
  switch (kind) {
    case field_kind::title: return out + " title";
    case field_kind::artist: return out + " artist";
    case field_kind::date: return out + " date";
    case field_kind::noise_reduction: return out + " noise reduction";
    case field_kind::song: return out + " song " + std::to_string(song + 1);
    case field_kind::count: return out + " song " + std::to_string(song + 1) + " count";
    default: return out;
  }
}

bool label_field::searched() const {
  return kind == field_kind::owner || kind == field_kind::title || kind == field_kind::artist ||
         kind == field_kind::song;
}
