#include "exchange/label_import.h"

#include <cstring>

#include "exchange/json_tree.h"
#include "exchange/label_text.h"
#include "exchange/long_form.h"
#include "files/label_file.h"
#include "label/fields.h"
#include "label/text.h"
#include "timing/track_list.h"

namespace {

// The one artist every track names (in any case), "" when one names none
// or another.
std::string artist_of_every_track(const std::vector<track>& tracks) {
  if (tracks.empty() || tracks[0].artist.empty()) return {};
  for (const track& t : tracks)
    if (!same_ignoring_case(t.artist, tracks[0].artist)) return {};
  return tracks[0].artist;
}

// A plain list whose every line is "Title - Artist" (or "Artist -
// Title") of one artist: the titles apart and that artist. False when
// the lines name none, or more than one.
bool split_one_artist(std::vector<track>& tracks, std::string& artist) {
  if (tracks.size() < 2) return false;
  std::vector<std::string> left, right;
  for (const track& t : tracks) {
    size_t at = 0, n = 0;
    if (!t.artist.empty() || !artist_dash(t.title, at, n)) return false;
    left.push_back(t.title.substr(0, at));
    right.push_back(t.title.substr(at + n));
  }
  auto all_same = [](const std::vector<std::string>& v) {
    for (const std::string& x : v)
      if (!same_ignoring_case(x, v[0])) return false;
    return true;
  };
  bool by_right = all_same(right), by_left = all_same(left);
  if (by_right == by_left) return false;  // neither, or every line the same
  artist = by_right ? right[0] : left[0];
  for (size_t k = 0; k < tracks.size(); ++k) tracks[k].title = by_right ? left[k] : right[k];
  return true;
}

}  // namespace

pc::result<> import_songs(const track_list& given, int side, const tape_plan& plan, label_record& l,
                          std::vector<std::string>& notes, const song_style& style,
                          long_form* whole) {
  for (const std::string& n : given.notes) notes.push_back(":" + n);
  // A list with no song in it makes no label.
  if (given.tracks.empty()) return pc::fail("no song in it; no label written");
  // A list whose every song is by one artist: the artist is the side's,
  // and the song lines are their titles.
  track_list list = given;
  if (list.artist.empty()) list.artist = artist_of_every_track(list.tracks);
  if (list.artist.empty()) split_one_artist(list.tracks, list.artist);
  std::vector<std::string> placing;
  pc::result<tape_sides> on_tape = place_on_tape(list.tracks, side == 2 ? -1 : side, plan, placing);
  for (const std::string& n : placing) notes.push_back(":" + n);
  if (!on_tape) return on_tape.error();
  const tape_sides& placed = *on_tape;
  std::vector<std::string> changed;
  // The album is the title of the side its list is for (side A for one
  // list of the whole tape).
  char* title = side == 1 ? l.title_b : l.title_a;
  char* artist = side == 1 ? l.artist_b : l.artist_a;
  const char* side_name = side == 1 ? "side_b" : "side_a";
  // The whole text a field was given, for the long form.
  auto keep = [&](const char* field, const std::string& text) {
    if (!whole) return;
    const std::vector<label_field>& all = label_fields();
    for (size_t k = 0; k < all.size(); ++k)
      if (all[k].in(l) == field) whole->fields[k] = text;
  };
  if (whole && !list.album.empty()) whole->album = list.album;
  if (!list.album.empty()) {
    put_field(title, title_width, list.album, std::string(side_name) + ".title", false, changed);
    keep(title, list.album);
  }
  if (!list.artist.empty()) {
    put_field(artist, artist_width, list.artist, std::string(side_name) + ".artist", false, changed);
    keep(artist, list.artist);
  }
  // One album over both sides of the tape: side B is labelled as side A.
  if (side == 2 && !placed.side[1].empty()) {
    if (!list.album.empty() && is_blank(l.title_b)) {
      put_field(l.title_b, title_width, list.album, "side_b.title", false, changed);
      keep(l.title_b, list.album);
    }
    if (!list.artist.empty() && is_blank(l.artist_b)) {
      put_field(l.artist_b, artist_width, list.artist, "side_b.artist", false, changed);
      keep(l.artist_b, list.artist);
    }
  }
  if (whole)
    for (int s = 0; s < 2; ++s)
      if (side == 2 || side == s) whole->songs[s].clear();
  for (const std::string& n : changed) notes.push_back(": " + n);
  for (const label_field& f : label_fields())
    if ((side == 2 || f.side == side) && f.song >= 0) blank_field(f.in(l), f.width + 1);
  int cut_with_artist = 0;
  // The song lines cut to fit: one note lists them all ("4 “A title far
  // too long to fit”, 9 “…”"), not a note each.
  std::vector<std::string> cut;
  for (const label_field& f : label_fields()) {
    if (f.side < 0 || f.song < 0 || static_cast<size_t>(f.song) >= placed.side[f.side].size())
      continue;
    const track& t = placed.side[f.side][static_cast<size_t>(f.song)];
    changed.clear();
    std::string text = f.kind == field_kind::song ? song_line(t, list.artist, style) : t.count;
    bool with_artist = f.kind == field_kind::song && text != t.title;
    if (whole && f.kind == field_kind::song)
      whole->songs[f.side].push_back({text, same_ignoring_case(t.artist, list.artist) ? "" : t.artist,
                                      t.seconds});
    put_field(f.in(l), f.width, text, "", false, changed);
    for (const std::string& n : changed) {
      // A line cut because its artist is on it: one note for them all.
      if (with_artist && n.find(": cut to ") != std::string::npos) {
        ++cut_with_artist;
        continue;
      }
      if (size_t at = n.find(" characters: "); n.rfind(": cut to ", 0) == 0 && at != std::string::npos) {
        cut.push_back(t.where + " " + n.substr(at + 13));
        continue;
      }
      notes.push_back(":" + t.where + n);
    }
  }
  if (!cut.empty()) {
    std::string listed;
    for (const std::string& c : cut) listed += (listed.empty() ? "" : ", ") + c;
    notes.push_back(": " + std::to_string(cut.size()) +
                    (cut.size() == 1 ? " song line cut" : " song lines cut") + " to " +
                    std::to_string(song_width) + " characters where a word ends: " + listed);
  }
  if (cut_with_artist)
    notes.push_back(": " + std::to_string(cut_with_artist) +
                    (cut_with_artist == 1 ? " song line with its artist was" : " song lines with their artists were") +
                    " cut to " + std::to_string(song_width) +
                    " characters (--drop-artist keeps the titles alone)");
  return {};
}

pc::result<> import_track_list(const std::string& text, int side, const tape_plan& plan,
                               label_record& l, std::vector<std::string>& notes, bool drop_artist,
                               bool heading_line, long_form* whole) {
  return import_songs(parse_track_list(text, side == 2, drop_artist, heading_line), side, plan, l,
                      notes, {}, whole);
}

pc::result<std::vector<label_record>> import_json_labels(const std::string& text,
                                                         std::vector<std::string>& notes,
                                                         std::vector<long_form>* wholes) {
  pc::result<nlohmann::json> parsed = json_parse(text);
  if (!parsed) return parsed.error();
  nlohmann::json& j = *parsed;
  if (!j.is_array()) j = nlohmann::json::array({j});
  if (j.empty()) return pc::fail("an empty list: no label");
  std::vector<label_record> all;
  for (size_t k = 0; k < j.size(); ++k) {
    std::vector<std::string> these;
    pc::result<label_record> l = label_from_json(j[k], these);
    std::string at = j.size() > 1 ? "[" + std::to_string(k) + "]" : "";
    if (!l) return pc::failure{l.message(), at, l.error().code};
    for (const std::string& n : these) notes.push_back(": " + (at.empty() ? n : at + ": " + n));
    all.push_back(*l);
    if (wholes) wholes->push_back(long_form_of_json(j[k]));
  }
  return all;
}

bool loads_back(const label_record& l) {
  std::string encoded;
  for (const std::string& line : label_encode(l)) encoded += line + "\n";
  label_record back;
  return label_decode(encoded, back) && std::memcmp(&back, &l, sizeof l) == 0;
}
