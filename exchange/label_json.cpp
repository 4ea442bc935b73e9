#include "exchange/label_json.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "exchange/json_tree.h"
#include "exchange/label_text.h"
#include "label/fields.h"
#include "platform/cp437.h"
#include "platform/word_bytes.h"
#include "timing/track_list.h"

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

void json_quote(std::string& out, std::string_view utf8) {
  out += '"';
  // Runs that need no escape copied whole.
  size_t plain = 0;
  while (plain < utf8.size()) {
    auto b = static_cast<unsigned char>(utf8[plain]);
    if (b < 0x20 || b == '"' || b == '\\') break;
    ++plain;
  }
  out.append(utf8.data(), plain);
  utf8.remove_prefix(plain);
  for (char c : utf8) {
    auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20) {
          static const char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[b >> 4];
          out += hex[b & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

namespace {

// json_quote of a field's text, trimmed and turned into UTF-8, without
// the text made first and without its quotes: a field's bytes are code
// page 437, whose bytes from 20h to 7Eh are ASCII and the rest characters
// from 80h up (U+263A for 01h), none of which JSON escapes. At most three
// bytes a byte of the field are written.
char* put_field_text(char* q, std::string_view field) {
  size_t kept = pc::copy_plain_field<true>(field.data(), field.size(), q);
  if (kept != std::string_view::npos) return q + kept;
  std::string_view f = pc::without_trailing_blanks(field);
  const char* d = f.data();
  size_t n = f.size();
  size_t i = pc::copy_while(d, n, q, [](auto w) {
    return pc::printable_ascii(w) && !pc::bytes_equal(w, '"') && !pc::bytes_equal(w, '\\');
  });
  for (; i < n; ++i) {
    auto b = static_cast<unsigned char>(d[i]);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      *q++ = d[i];
    } else if (b == '"' || b == '\\') {
      *q++ = '\\';
      *q++ = d[i];
    } else {
      const pc::cp437_utf8_table& t = pc::cp437_utf8();
      std::memcpy(q, t.bytes[b], 4);
      q += t.length[b];
    }
  }
  return q;
}

}  // namespace

// The JSON of a label is the same text between its fields' texts for
// every label but for the number of songs: those pieces are made once,
// each in a block of `width` bytes copied whole (no call, no loop that
// depends on its length), the bytes past its length written over by what
// comes next.
struct label_json_writer::pieces {
  size_t width = 0;
  std::vector<char> blocks;  // width bytes a piece
  std::vector<size_t> lengths;
  std::vector<int> field_width;  // of each field, by its place in label_fields()
  struct value {
    size_t piece;  // the text before the field's
    size_t field;
  };
  // The label's own fields; each side's entries, where `songs` stands
  // for the songs (its piece their key); each song's fields, the first
  // one's piece opening the song (and the list, or closing the song
  // before); and the pieces between them.
  static constexpr size_t songs = std::string_view::npos;
  std::vector<value> top;
  std::vector<value> side[2];
  std::vector<value> song[2][song_lines];
  size_t no_songs = 0, songs_end = 0, side_end[2] = {0, 0}, label_end = 0;
  size_t most = 0;

  char* put(char* q, size_t piece) const {
    const char* from = blocks.data() + piece * width;
    for (size_t at = 0; at < width; at += 32) std::memcpy(q + at, from + at, 32);
    return q + lengths[piece];
  }
  char* put(char* q, const value& v, const std::string_view* texts_of) const {
    q = put(q, v.piece);
    std::string_view t = texts_of[v.field];
    // A text is at most its field's bytes; the room counted on it.
    q = put_field_text(q, t.substr(0, static_cast<size_t>(field_width[v.field])));
    *q++ = '"';
    return q;
  }
};

label_json_writer::label_json_writer(int indent) : p_(std::make_unique<pieces>()) {
  pieces& t = *p_;
  size_t base = static_cast<size_t>(std::max(indent, 0));
  bool compact = indent < 0;
  auto line = [&](int depth) {
    return compact ? std::string() : "\n" + std::string(base + 2 * static_cast<size_t>(depth), ' ');
  };
  auto key = [&](std::string_view name) { return '"' + std::string(name) + (compact ? "\":" : "\": "); };
  const std::vector<label_field>& fields = label_fields();
  // Which fields go where, in label_to_json's order.
  std::vector<size_t> top_fields, side_fields[2], song_fields[2][song_lines];
  bool songs_seen[2] = {false, false};
  for (size_t at = 0; at < fields.size(); ++at) {
    const label_field& f = fields[at];
    t.field_width.push_back(f.width);
    if (f.side < 0) {
      top_fields.push_back(at);
    } else if (f.song < 0) {
      side_fields[f.side].push_back(at);
    } else {
      if (!songs_seen[f.side]) {
        songs_seen[f.side] = true;
        side_fields[f.side].push_back(pieces::songs);
      }
      song_fields[f.side][f.song].push_back(at);
    }
  }
  // What the label's text holds at most: every piece but the one for no
  // songs, and each field's text (three bytes a byte, and its quote).
  size_t most = 0;
  std::vector<std::string> texts;  // each piece's, by its number
  auto piece = [&](const std::string& text, bool counted = true) {
    if (counted) most += text.size();
    texts.push_back(text);
    return texts.size() - 1;
  };
  std::string before = "{";  // what the next piece begins with
  for (size_t at : top_fields) {
    t.top.push_back({piece(before + line(1) + key(fields[at].json_key()) + '"'), at});
    before = ",";
  }
  for (int s = 0; s < 2; ++s) {
    before += line(1) + key(side_key(s)) + "{";
    bool first = true;
    for (size_t at : side_fields[s]) {
      std::string lead = before + (first ? "" : ",") + line(2);
      before.clear();
      first = false;
      if (at != pieces::songs) {
        t.side[s].push_back({piece(lead + key(fields[at].json_key()) + '"'), at});
        continue;
      }
      t.side[s].push_back({piece(lead + key("songs")), pieces::songs});
      for (int i = 0; i < song_lines; ++i) {
        std::string open = (i == 0 ? "[" : line(3) + "},") + line(3) + "{";
        bool one = true;
        for (size_t f : song_fields[s][i]) {
          t.song[s][i].push_back(
              {piece((one ? open : ",") + line(4) + key(fields[f].json_key()) + '"'), f});
          one = false;
        }
      }
    }
    // An empty side's object is closed as the tree closes one.
    t.side_end[s] = piece(before + line(1) + "}");
    before = ",";
  }
  t.no_songs = piece("[]", false);
  t.songs_end = piece(line(3) + "}" + line(2) + "]", false);
  most += 2 * texts[t.songs_end].size();  // once a side
  t.label_end = piece(line(0) + "}");
  for (const label_field& f : fields) most += 3 * static_cast<size_t>(f.width) + 1;
  size_t longest = 0;
  for (const std::string& text : texts) longest = std::max(longest, text.size());
  t.width = (longest + 31) / 32 * 32;
  t.blocks.assign(texts.size() * t.width, ' ');
  for (size_t k = 0; k < texts.size(); ++k) {
    std::memcpy(t.blocks.data() + k * t.width, texts[k].data(), texts[k].size());
    t.lengths.push_back(texts[k].size());
  }
  // Past the end, what a piece's block and a field's copy write over.
  t.most = most + 2 + t.width + 64;
}

label_json_writer::~label_json_writer() = default;

size_t label_json_writer::most() const { return p_->most; }

char* label_json_writer::put(char* q, const std::string_view* texts) const {
  const pieces& t = *p_;
  for (const pieces::value& v : t.top) q = t.put(q, v, texts);
  for (int s = 0; s < 2; ++s) {
    for (const pieces::value& v : t.side[s]) {
      if (v.field != pieces::songs) {
        q = t.put(q, v, texts);
        continue;
      }
      q = t.put(q, v.piece);
      // The songs up to the last whose title or count is not blank.
      auto blank = [&](int song) {
        return std::all_of(t.song[s][song].begin(), t.song[s][song].end(),
                           [&](const pieces::value& f) { return pc::all_blanks(texts[f.field]); });
      };
      int n = song_lines;
      while (n > 0 && blank(n - 1)) --n;
      if (n == 0) {
        q = t.put(q, t.no_songs);
        continue;
      }
      for (int i = 0; i < n; ++i)
        for (const pieces::value& f : t.song[s][i]) q = t.put(q, f, texts);
      q = t.put(q, t.songs_end);
    }
    q = t.put(q, t.side_end[s]);
  }
  return t.put(q, t.label_end);
}

namespace {

// Each field's text as the label holds it, by its place in label_fields().
void texts_of(const label_record& l, std::string_view (&texts)[label_field_count]) {
  const std::vector<label_field>& fields = label_fields();
  for (size_t at = 0; at < fields.size(); ++at) texts[at] = fields[at].in(l);
}

}  // namespace

char* label_json_writer::put(char* out, const label_record& l) const {
  std::string_view texts[label_field_count];
  texts_of(l, texts);
  return put(out, texts);
}

void label_json_writer::write(std::string& out, const std::string_view* texts) const {
  // A buffer on the stack for the JSON of any label as long as the indent
  // is an indent; else one made for it.
  char on_stack[16384];
  std::unique_ptr<char[]> made;
  char* buffer = on_stack;
  if (most() > sizeof on_stack) {
    made = std::make_unique_for_overwrite<char[]>(most());
    buffer = made.get();
  }
  out.append(buffer, static_cast<size_t>(put(buffer, texts) - buffer));
}

void label_json_write(std::string& out, const std::string_view* texts, int indent) {
  label_json_writer(indent).write(out, texts);
}

void label_json_write(std::string& out, const label_record& l, int indent) {
  std::string_view texts[label_field_count];
  texts_of(l, texts);
  label_json_writer(indent).write(out, texts);
}

pc::result<nlohmann::json> json_parse(const std::string& text) {
  if (text.size() > max_import_bytes)
    return pc::fail("longer than " + std::to_string(max_import_bytes / 1024) + " KB: not a label");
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
        return pc::fail("nested deeper than " + std::to_string(max_json_depth) + " levels");
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The byte the parser stopped at, as a line and a column.
    size_t at = e.byte == 0 ? 0 : e.byte - 1;
    if (at > text.size()) at = text.size();
    size_t line = 1, column = 1;
    for (size_t i = 0; i < at; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return pc::fail("not JSON: line " + std::to_string(line) + ", column " +
                    std::to_string(column));
  } catch (const nlohmann::json::exception&) {
    // The parser's other refusals: a number past what a double holds.
    return pc::fail("not JSON: a number out of range");
  }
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

// The edits that turn a into b (a character added, dropped or changed).
size_t edits(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// A key of an object that is none of known: named, with the nearest
// known one; "" when every key is known.
std::string unknown_key(const nlohmann::json& object, const std::string& where,
                        const std::vector<std::string>& known) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) != known.end()) continue;
    std::string nearest;
    size_t best = 0;
    if (key.size() <= 64)
      for (const std::string& k : known)
        if (size_t d = edits(key, k); nearest.empty() || d < best) {
          nearest = k;
          best = d;
        }
    std::string shown = key.size() > 40 ? key.substr(0, 40) + "..." : key;
    return (where.empty() ? "" : where + ".") + shown + ": no such key" +
           (!nearest.empty() && best <= (nearest.size() + 1) / 2 ? " (did you mean " + nearest + "?)"
                                                                   : std::string());
  }
  return {};
}

// Every value of a label's JSON checked for its type before any is taken.
std::string check_label(const nlohmann::json& j) {
  {
    // The long form's own keys too: a label's long form imports as a label.
    std::vector<std::string> top = {side_key(0), side_key(1), "album", "cover"};
    for (const label_field& f : label_fields())
      if (f.side < 0) top.push_back(f.json_key());
    if (std::string p = unknown_key(j, "", top); !p.empty()) return p;
  }
  for (const label_field& f : label_fields()) {
    if (f.side >= 0) continue;
    auto it = j.find(f.json_key());
    if (it != j.end())
      if (std::string p = expect(*it, f.json_path(), "a text"); !p.empty()) return p;
  }
  for (const char* key : {"album", "cover"})
    if (auto it = j.find(key); it != j.end())
      if (std::string p = expect(*it, key, "a text"); !p.empty()) return p;
  for (int s = 0; s < 2; ++s) {
    auto side = j.find(side_key(s));
    if (side == j.end()) continue;
    if (std::string p = expect(*side, side_key(s), "an object"); !p.empty()) return p;
    std::vector<std::string> keys = {"songs"};
    for (const label_field& f : label_fields())
      if (f.side == s && f.song < 0) keys.push_back(f.json_key());
    if (std::string p = unknown_key(*side, side_key(s), keys); !p.empty()) return p;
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
      if (std::string p = unknown_key(song, at, {"title", "count", "artist", "length"}); !p.empty())
        return p;
      for (const char* key : {"title", "count", "artist", "length"}) {
        auto it = song.find(key);
        if (it != song.end())
          if (std::string p = expect(*it, at + "." + key, "a text"); !p.empty()) return p;
      }
      if (auto it = song.find("length");
          it != song.end() && !it->get<std::string>().empty() &&
          duration_seconds(it->get<std::string>()) < 0)
        return at + ".length: a length as M:SS";
    }
  }
  return {};
}

}  // namespace

pc::result<label_record> label_from_json(const nlohmann::json& j, std::vector<std::string>& notes) {
  if (!j.is_object()) return pc::fail("not a label (a JSON object)");
  if (std::string problem = check_label(j); !problem.empty()) return pc::fail(problem);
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
    pc::result<> put = put_field_value(f, text, l, f.words(), true, false, notes);
    if (!put) return pc::failure{put.error().why, f.json_path(), EINVAL};
  }
  return l;
}

std::string labels_json_text(const std::vector<label_record>& labels) {
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  for (const label_record& l : labels) all.push_back(label_to_json(l));
  return (all.size() == 1 ? all[0] : all).dump(2) + "\n";
}

std::string json_string_lossy(const std::string& text) {
  return nlohmann::ordered_json(text).dump(-1, ' ', false,
                                           nlohmann::ordered_json::error_handler_t::replace);
}
