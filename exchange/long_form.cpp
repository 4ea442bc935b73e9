/*
 * Keeps a label's whole texts beside the label, whose fixed-width fields may hold them cut, and
 * carries them to and from JSON. long_form_parse reads a form, long_form_now keeps of it what
 * still matches a label as it stands, and long_forms_json lays a form over the label's own JSON.
 * That last step compares nothing, so a form that may be out of date goes through long_form_now
 * first. Field texts go by their index in label_fields(), while songs are held apart, by side and
 * place.
 */
#include "exchange/long_form.h"

#include <cstring>

#include "exchange/json_tree.h"
#include "exchange/label_text.h"
#include "label/fields.h"
#include "platform/card_text.h"
#include "timing/track_list.h"

// One slot for each field from the start, so that the loops over label_fields() can index fields
// without a check of its size.
long_form::long_form() : fields(label_field_count) {}

namespace {

// The label's song field (title or count) of a side at a place.
const label_field& song_field(int side, int song, field_kind kind) {
  for (const label_field& f : label_fields())
    if (f.side == side && f.song == song && f.kind == kind) return f;
  return label_fields()[0];  // never: every side has song_lines of each
}

// Puts the whole text into a scratch copy by the same path an import takes and compares the
// field's bytes, so spelling, cutting and padding need no second set of rules here. A value the
// field refuses is no match.
bool holds_cut(const label_field& f, const label_record& l, const std::string& whole) {
  label_record scratch;
  std::memcpy(&scratch, &l, sizeof scratch);
  std::vector<std::string> notes;
  if (!put_field_value(f, whole, scratch, "", false, false, notes)) return false;
  return std::memcmp(f.in(scratch), f.in(l), static_cast<size_t>(f.width)) == 0;
}

}  // namespace

bool field_holds_cut(const label_record& l, size_t field, const std::string& whole) {
  return field < label_fields().size() && holds_cut(label_fields()[field], l, whole);
}

// True once the form says something the label cannot give back. A length of 0 seconds counts as
// known, since only a negative one means none; a title equal to its field's text adds nothing.
bool long_form::adds_to(const label_record& l) const {
  if (!album.empty() || !cover.empty()) return true;
  const std::vector<label_field>& all = label_fields();
  for (size_t k = 0; k < all.size(); ++k)
    if (fields[k] && *fields[k] != field_text(all[k].in(l))) return true;
  for (int s = 0; s < 2; ++s)
    for (size_t k = 0; k < songs[s].size(); ++k) {
      const long_song& song = songs[s][k];
      if (!song.artist.empty() || song.seconds >= 0) return true;
      if (k >= static_cast<size_t>(song_lines) ||
          song.title != field_text(song_field(s, static_cast<int>(k), field_kind::song).in(l)))
        return true;
    }
  return false;
}

long_form long_form_now(const label_record& l, const long_form& f) {
  long_form now;
  now.album = f.album;
  now.cover = f.cover;
  const std::vector<label_field>& all = label_fields();
  // Song fields are passed over here, as their titles are matched by side below.
  for (size_t k = 0; k < all.size(); ++k)
    if (all[k].song < 0 && k < f.fields.size() && f.fields[k] && holds_cut(all[k], l, *f.fields[k]))
      now.fields[k] = f.fields[k];
  for (int s = 0; s < 2; ++s) {
    const std::vector<long_song>& had = f.songs[s];
    std::vector<bool> taken(had.size(), false);
    int n = songs_on_side(l, s);
    for (int k = 0; k < n; ++k) {
      const label_field& title = song_field(s, k, field_kind::song);
      auto matches = [&](size_t j) { return !taken[j] && holds_cut(title, l, had[j].title); };
      // Its own place first, then anywhere: a song moved in the editor
      // keeps what it had; two of the same cut text are taken in order.
      size_t found = had.size();
      // With A, B, C before and B, A, C now, place 0 fails on A and finds B at 1, place 1 finds A
      // at 0, and C matches in its own place.
      if (static_cast<size_t>(k) < had.size() && matches(static_cast<size_t>(k))) {
        found = static_cast<size_t>(k);
      } else {
        for (size_t j = 0; j < had.size() && found == had.size(); ++j)
          if (matches(j)) found = j;
      }
      if (found < had.size()) {
        taken[found] = true;
        now.songs[s].push_back(had[found]);
      } else {
        // A title without a match still gets an entry, from the label's own text, so that entry k
        // stays song k of the side; long_form_tree pairs them by that place.
        now.songs[s].push_back({field_text(title.in(l)), {}, -1});
      }
    }
  }
  return now;
}

std::string length_text(int seconds) { return seconds < 0 ? std::string() : pc::length_words(seconds); }

namespace {

nlohmann::ordered_json long_form_tree(const label_record& l, const long_form* f) {
  nlohmann::ordered_json j = label_to_json(l);
  if (!f) return j;
  const std::vector<label_field>& all = label_fields();
  for (size_t k = 0; k < all.size(); ++k) {
    const label_field& field = all[k];
    if (field.song >= 0 || !f->fields[k]) continue;
    // A field with a negative side belongs to the label as a whole and sits at the top of the
    // tree.
    nlohmann::ordered_json& holder = field.side < 0 ? j : j[side_key(field.side)];
    holder[field.json_key()] = *f->fields[k];
  }
  for (int s = 0; s < 2; ++s) {
    nlohmann::ordered_json& songs = j[side_key(s)]["songs"];
    // Bounded by both lists: songs the form has beyond those in the label's JSON are not written.
    for (size_t k = 0; k < songs.size() && k < f->songs[s].size(); ++k) {
      const long_song& song = f->songs[s][k];
      songs[k]["title"] = song.title;
      if (!song.artist.empty()) songs[k]["artist"] = song.artist;
      if (song.seconds >= 0) songs[k]["length"] = length_text(song.seconds);
    }
  }
  if (!f->album.empty()) j["album"] = f->album;
  if (!f->cover.empty()) j["cover"] = f->cover;
  return j;
}

}  // namespace

std::string long_forms_json(const std::vector<label_record>& labels,
                            const std::vector<const long_form*>& forms) {
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  for (size_t k = 0; k < labels.size(); ++k)
    all.push_back(long_form_tree(labels[k], k < forms.size() ? forms[k] : nullptr));
  // With the replace handler, bytes that are no UTF-8 come out as U+FFFD, where the default one
  // would throw.
  return (all.size() == 1 ? all[0] : all).dump(2, ' ', false,
                                                nlohmann::ordered_json::error_handler_t::replace) +
         "\n";
}

pc::result<long_form> long_form_parse(const std::string& text) {
  pc::result<nlohmann::json> parsed = json_parse(text);
  if (!parsed) return parsed.error();
  std::vector<std::string> notes;
  // Of the shape a label's JSON has, every value checked as import checks it.
  pc::result<label_record> label = label_from_json(*parsed, notes);
  // The label is built only for its checks and then dropped with its notes; the form is read from
  // the parsed tree, where the texts are still uncut.
  if (!label) return label.error();
  return long_form_of_json(*parsed);
}

namespace {

// A whole name as a card, a catalogue or a terminal may show it: each
// control character (C0, DEL, C1) a blank, as the label's own field has
// it. A long form is a file anyone may have edited, and its names reach
// Markdown tables, HTML and PDF pages as they stand.
std::string without_controls(std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      text[i] = ' ';
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // A C1 control is two bytes in UTF-8, C2 80 to C2 9F, and becomes one blank; C2 A0 and above
      // are printable and stay. The text shrinks by a byte, and i is left on the blank, so the
      // next step misses nothing.
      text.replace(i, 2, " ");
    }
  }
  return text;
}

}  // namespace

long_form long_form_of_json(const nlohmann::json& j) {
  long_form f;
  const std::vector<label_field>& all = label_fields();
  for (size_t k = 0; k < all.size(); ++k) {
    const label_field& field = all[k];
    if (field.song >= 0) continue;
    const nlohmann::json* holder = &j;
    if (field.side >= 0) {
      auto side = j.find(side_key(field.side));
      if (side == j.end()) continue;
      holder = &*side;
    }
    auto it = holder->find(field.json_key());
    // A missing key or a value that is no string leaves the slot unset, which differs from an
    // empty string: that one is set and is compared with the label.
    if (it != holder->end() && it->is_string()) f.fields[k] = without_controls(it->get<std::string>());
  }
  for (int s = 0; s < 2; ++s) {
    auto side = j.find(side_key(s));
    if (side == j.end() || !side->is_object()) continue;
    auto list = side->find("songs");
    if (list == side->end() || !list->is_array()) continue;
    for (const nlohmann::json& song : *list) {
      long_song one;
      auto text = [&](const char* key) {
        auto it = song.find(key);
        return it != song.end() && it->is_string() ? without_controls(it->get<std::string>()) : std::string();
      };
      one.title = text("title");
      one.artist = text("artist");
      std::string length = text("length");
      one.seconds = length.empty() ? -1 : duration_seconds(length);
      // Pushed even without a title, so that places in the list stay those of the side.
      f.songs[s].push_back(std::move(one));
    }
  }
  auto top = [&](const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? without_controls(it->get<std::string>()) : std::string();
  };
  f.album = top("album");
  f.cover = top("cover");
  return f;
}
