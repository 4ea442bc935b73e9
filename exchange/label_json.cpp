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

std::string json_parse(const std::string& text, nlohmann::json& out) {
  if (text.size() > max_import_bytes)
    return "longer than " + std::to_string(max_import_bytes / 1024) + " KB: not a label";
  // The depth counted on the text itself, strings skipped, before the
  // parser descends into it.
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_json_depth)
        return "nested deeper than " + std::to_string(max_json_depth) + " levels";
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  out = nlohmann::json::parse(text, nullptr, false);
  if (out.is_discarded()) return "not JSON";
  return {};
}

namespace {

std::string kind_of(const nlohmann::json& v) {
  if (v.is_string()) return "a text";
  if (v.is_number()) return "a number";
  if (v.is_boolean()) return "true or false";
  if (v.is_null()) return "null";
  if (v.is_array()) return "a list";
  return "an object";
}

// What is wrong with the value at path when it should be of kind; "" when
// it is.
std::string expect(const nlohmann::json& v, const std::string& path, const char* kind) {
  std::string is = kind_of(v);
  return is == kind ? std::string() : path + ": " + kind + ", not " + is;
}

// Every value of a label's JSON checked for its type before any is taken.
std::string check_label(const nlohmann::json& j) {
  for (const label_field& f : label_fields()) {
    if (f.side >= 0) continue;
    auto it = j.find(f.json_key());
    if (it != j.end())
      if (std::string p = expect(*it, f.json_path(), "a text"); !p.empty()) return p;
  }
  for (int s = 0; s < 2; ++s) {
    auto side = j.find(side_key(s));
    if (side == j.end()) continue;
    if (std::string p = expect(*side, side_key(s), "an object"); !p.empty()) return p;
    for (const label_field& f : label_fields()) {
      if (f.side != s || f.song >= 0) continue;
      auto it = side->find(f.json_key());
      if (it != side->end())
        if (std::string p = expect(*it, f.json_path(), "a text"); !p.empty()) return p;
    }
    auto list = side->find("songs");
    if (list == side->end()) continue;
    std::string songs = std::string(side_key(s)) + ".songs";
    if (std::string p = expect(*list, songs, "a list"); !p.empty()) return p;
    if (list->size() > static_cast<size_t>(song_lines))
      return std::string(side_words(s)) + " has more than " + std::to_string(song_lines) + " songs";
    for (size_t k = 0; k < list->size(); ++k) {
      const nlohmann::json& song = (*list)[k];
      std::string at = songs + "[" + std::to_string(k) + "]";
      if (std::string p = expect(song, at, "an object"); !p.empty()) return p;
      for (const char* key : {"title", "count"}) {
        auto it = song.find(key);
        if (it != song.end())
          if (std::string p = expect(*it, at + "." + key, "a text"); !p.empty()) return p;
      }
    }
  }
  return {};
}

}  // namespace

std::string label_from_json(const nlohmann::json& j, label_record& out,
                            std::vector<std::string>& notes) {
  if (!j.is_object()) return "not a label (a JSON object)";
  if (std::string problem = check_label(j); !problem.empty()) return problem;
  label_record l;
  label_clear(&l, 1);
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
    std::string text = it != holder->end() ? it->get<std::string>() : "";
    // A song's title is noted as the song itself ("side A song 3").
    put_field(f.in(l), f.width, text, f.words(), true, notes);
  }
  out = l;
  return {};
}
