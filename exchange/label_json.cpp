#include "exchange/label_json.h"

#include "exchange/label_text.h"
#include "label/fields.h"

nlohmann::ordered_json label_to_json(const label_record& l) {
  nlohmann::ordered_json j;
  nlohmann::ordered_json sides[2];
  for (const label_field& f : label_fields()) {
    if (f.side < 0) {
      j[f.json_key()] = field_text(f.in(l));
      continue;
    }
    nlohmann::ordered_json& side = sides[f.side];
    if (f.song < 0) {
      side[f.json_key()] = field_text(f.in(l));
      continue;
    }
    if (!side.contains("songs")) side["songs"] = nlohmann::ordered_json::array();
    if (f.song >= songs_on_side(l, f.side)) continue;
    nlohmann::ordered_json& songs = side["songs"];
    if (songs.size() <= static_cast<size_t>(f.song)) songs.push_back(nlohmann::ordered_json::object());
    songs[static_cast<size_t>(f.song)][f.json_key()] = field_text(f.in(l));
  }
  for (int s = 0; s < 2; ++s) j[side_key(s)] = sides[s];
  return j;
}

std::string label_from_json(const nlohmann::json& j, label_record& out,
                            std::vector<std::string>& notes) {
  if (!j.is_object()) return "not a label (a JSON object)";
  label_record l;
  label_clear(&l, 1);
  // Checked before any field is filled, so that what is wrong is said
  // before what was changed.
  for (int s = 0; s < 2; ++s) {
    auto side = j.find(side_key(s));
    if (side == j.end()) continue;
    std::string name = side_words(s);
    if (!side->is_object()) return name + " is not an object";
    auto list = side->find("songs");
    if (list == side->end()) continue;
    if (!list->is_array()) return name + " songs is not an array";
    if (list->size() > static_cast<size_t>(song_lines))
      return name + " has more than " + std::to_string(song_lines) + " songs";
    for (size_t k = 0; k < list->size(); ++k)
      if (!(*list)[k].is_object())
        return name + " song " + std::to_string(k + 1) + " is not an object";
  }
  for (const label_field& f : label_fields()) {
    const nlohmann::json* holder = &j;
    if (f.side >= 0) {
      auto side = j.find(side_key(f.side));
      if (side == j.end()) continue;
      holder = &*side;
      if (f.song >= 0) {
        auto list = holder->find("songs");
        if (list == holder->end() || static_cast<size_t>(f.song) >= list->size()) continue;
        holder = &(*list)[static_cast<size_t>(f.song)];
      }
    }
    auto it = holder->find(f.json_key());
    std::string text = it != holder->end() && it->is_string() ? it->get<std::string>() : "";
    // A song's title is noted as the song itself ("side A song 3").
    put_field(f.in(l), f.width, text, f.words(), true, notes);
  }
  out = l;
  return {};
}
