#include "exchange/label_import.h"

#include <cstring>

#include "exchange/label_json.h"
#include "exchange/label_text.h"
#include "exchange/track_list.h"
#include "files/label_file.h"
#include "form/text.h"
#include "label/fields.h"

std::string import_songs(const track_list& list, int side, const tape_plan& plan,
                         label_record& l, std::vector<std::string>& notes) {
  if (!list.error.empty()) return list.error;
  for (const std::string& n : list.notes) notes.push_back(":" + n);
  tape_sides placed = place_on_tape(list.tracks, side == 2 ? -1 : side, plan);
  for (const std::string& n : placed.notes) notes.push_back(":" + n);
  if (!placed.error.empty()) return placed.error;
  std::vector<std::string> changed;
  if (!list.album.empty()) put_field(l.title_a, title_width, list.album, "side_a.title", false, changed);
  if (!list.artist.empty())
    put_field(l.artist_a, artist_width, list.artist, "side_a.artist", false, changed);
  for (const std::string& n : changed) notes.push_back(": " + n);
  for (const label_field& f : label_fields())
    if ((side == 2 || f.side == side) && f.song >= 0) blank_field(f.in(l), f.width + 1);
  for (const label_field& f : label_fields()) {
    if (f.side < 0 || f.song < 0 || static_cast<size_t>(f.song) >= placed.side[f.side].size())
      continue;
    const track& t = placed.side[f.side][static_cast<size_t>(f.song)];
    changed.clear();
    put_field(f.in(l), f.width, f.kind == field_kind::song ? t.title : t.count, "", false,
              changed);
    for (const std::string& n : changed) notes.push_back(":" + t.where + n);
  }
  return {};
}

std::string import_track_list(const std::string& text, int side, const tape_plan& plan,
                              label_record& l, std::vector<std::string>& notes, bool drop_artist) {
  return import_songs(parse_track_list(text, side == 2, drop_artist), side, plan, l, notes);
}

std::string import_json_labels(const std::string& text, std::vector<label_record>& out,
                               std::vector<std::string>& notes) {
  nlohmann::json j;
  if (std::string problem = json_parse(text, j); !problem.empty()) return problem;
  if (!j.is_array()) j = nlohmann::json::array({j});
  if (j.empty()) return "an empty list: no label";
  std::vector<label_record> all;
  for (size_t k = 0; k < j.size(); ++k) {
    label_record l;
    label_clear(&l, 1);
    std::vector<std::string> these;
    std::string problem = label_from_json(j[k], l, these);
    std::string at = j.size() > 1 ? "[" + std::to_string(k) + "]" : "";
    if (!problem.empty()) return at.empty() ? problem : at + ": " + problem;
    for (const std::string& n : these) notes.push_back(": " + (at.empty() ? n : at + ": " + n));
    all.push_back(l);
  }
  out = all;
  return {};
}

bool loads_back(const label_record& l) {
  std::string encoded;
  for (const std::string& line : label_encode(l)) encoded += line + "\n";
  label_record back;
  return label_decode(encoded, back) == nullptr && std::memcmp(&back, &l, sizeof l) == 0;
}
