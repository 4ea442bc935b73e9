#include "exchange/label_json.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "exchange/json_tree.h"
#include "exchange/label_text.h"
#include "label/fields.h"
#include "platform/cp437.h"
#include "platform/word_bytes.h"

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

// JSON written into a buffer of the caller's with no check of its room:
// a label's JSON has a bound (json_most), and the buffer is that big and
// `slack` bytes more (a few bytes are written past the end of what is
// put, and then written over).
struct json_writer {
  static constexpr size_t slack = 64;
  char* p;
  void put(char c) { *p++ = c; }
  void put(std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
  void blanks(size_t n) {
    // An indent is a few blanks: 32 of them copied as one (no call), the
    // ones past n written over by what comes next.
    static constexpr char many[33] = "                                ";
    if (n <= 32) {
      std::memcpy(p, many, 32);
    } else {
      std::memset(p, ' ', n);
    }
    p += n;
  }
  // json_quote of a field's text, trimmed and turned into UTF-8, without
  // the text made first: a field's bytes are code page 437, whose bytes
  // from 20h to 7Eh are ASCII and the rest characters from 80h up (U+263A
  // for 01h), none of which JSON escapes.
  void quote_field(std::string_view field) {
    size_t kept = pc::copy_plain_field<true>(field.data(), field.size(), p + 1);
    if (kept != std::string_view::npos) {
      p[0] = '"';
      p[kept + 1] = '"';
      p += kept + 2;
      return;
    }
    std::string_view f = pc::without_trailing_blanks(field);
    // Written through a local: a char stored through p may be p itself
    // for all the compiler knows, which would be read back after each.
    char* q = p;
    *q++ = '"';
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
    *q++ = '"';
    p = q;
  }
};

// A side's keys in the order label_to_json makes them: its fields, and
// "songs" where the first song field stands; each field by its place in
// label_fields().
struct json_entry {
  size_t field;  // npos: the songs
  // Its key quoted, with ": ", in a block of 32 bytes: copied whole (no
  // call), the bytes past its length written over by what comes next.
  char key[32];
  size_t key_length;
  json_entry(size_t at, std::string_view name) : field(at), key{} {
    std::string quoted = '"' + std::string(name) + "\": ";
    if (quoted.size() > sizeof key) throw std::logic_error("a JSON key longer than 29 bytes");
    std::memcpy(key, quoted.data(), quoted.size());
    key_length = quoted.size();
  }
};
struct json_order {
  std::vector<json_entry> top;
  std::vector<json_entry> side[2];
  std::vector<json_entry> song[2][song_lines];        // each song's fields, in order
  std::vector<json_entry> side_keys;                  // side A's and side B's
  size_t most_at_no_indent = 0;  // the longest JSON of a label, without the indent
  size_t lines = 0;              // its lines, each of which may be indented
};

const json_order& order() {
  static const json_order made = [] {
    json_order t;
    bool songs_seen[2] = {false, false};
    for (int s = 0; s < 2; ++s) t.side_keys.emplace_back(std::string_view::npos, side_key(s));
    const std::vector<label_field>& fields = label_fields();
    for (size_t at = 0; at < fields.size(); ++at) {
      const label_field& f = fields[at];
      json_entry e{at, f.json_key()};
      if (f.side < 0) {
        t.top.push_back(e);
      } else if (f.song < 0) {
        t.side[f.side].push_back(e);
      } else {
        if (!songs_seen[f.side]) t.side[f.side].emplace_back(std::string_view::npos, "songs");
        songs_seen[f.side] = true;
        t.song[f.side][f.song].push_back(e);
      }
      // Its line: a comma, a line feed, 8 blanks, its key quoted, ": ",
      // its text quoted (a byte at most 3 bytes of UTF-8), and the braces
      // and brackets around (a line each).
      t.most_at_no_indent += 1 + 1 + 8 + std::strlen(f.json_key()) + 2 + 4 + 2 + 3 * static_cast<size_t>(f.width);
      t.lines += 3;
    }
    t.most_at_no_indent += 2048;  // the songs' braces, the sides' and the label's
    return t;
  }();
  return made;
}

}  // namespace

void label_json_write(std::string& out, const std::string_view* texts, int indent) {
  const json_order& o = order();
  // A buffer on the stack for the JSON of any label as long as the indent
  // is an indent; else one made for it.
  size_t most =
      o.most_at_no_indent + o.lines * static_cast<size_t>(std::max(indent, 0)) + json_writer::slack;
  char on_stack[16384];
  std::unique_ptr<char[]> made;
  char* buffer = on_stack;
  if (most > sizeof on_stack) {
    made = std::make_unique_for_overwrite<char[]>(most);
    buffer = made.get();
  }
  json_writer w{buffer};
  auto newline = [&](int depth) {
    w.put('\n');
    w.blanks(static_cast<size_t>(indent + 2 * depth));
  };
  // The keys are the field table's own: plain ASCII.
  auto key = [&](const json_entry& e, int depth, bool first) {
    if (!first) w.put(',');
    newline(depth);
    std::memcpy(w.p, e.key, sizeof e.key);
    w.p += e.key_length;
  };

  w.put('{');
  bool first = true;
  for (const json_entry& e : o.top) {
    key(e, 1, first);
    w.quote_field(texts[e.field]);
    first = false;
  }
  for (int s = 0; s < 2; ++s) {
    key(o.side_keys[s], 1, first);
    first = false;
    w.put('{');
    bool inner = true;
    for (const json_entry& e : o.side[s]) {
      if (e.field != std::string_view::npos) {
        key(e, 2, inner);
        w.quote_field(texts[e.field]);
        inner = false;
        continue;
      }
      key(e, 2, inner);
      inner = false;
      // The songs up to the last whose title or count is not blank.
      auto blank = [&](int song) {
        return std::all_of(o.song[s][song].begin(), o.song[s][song].end(),
                           [&](const json_entry& f) { return pc::all_blanks(texts[f.field]); });
      };
      int n = song_lines;
      while (n > 0 && blank(n - 1)) --n;
      if (n == 0) {
        w.put("[]");
        continue;
      }
      w.put('[');
      for (int i = 0; i < n; ++i) {
        if (i) w.put(',');
        newline(3);
        w.put('{');
        bool one = true;
        for (const json_entry& f : o.song[s][i]) {
          key(f, 4, one);
          w.quote_field(texts[f.field]);
          one = false;
        }
        newline(3);
        w.put('}');
      }
      newline(2);
      w.put(']');
    }
    newline(1);
    w.put('}');
  }
  newline(0);
  w.put('}');
  out.append(buffer, static_cast<size_t>(w.p - buffer));
}

void label_json_write(std::string& out, const label_record& l, int indent) {
  const std::vector<label_field>& fields = label_fields();
  std::string_view texts[label_field_count];
  for (size_t at = 0; at < fields.size(); ++at) texts[at] = fields[at].in(l);
  label_json_write(out, texts, indent);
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
    std::vector<std::string> top = {side_key(0), side_key(1)};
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
      if (std::string p = unknown_key(song, at, {"title", "count"}); !p.empty()) return p;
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
    put_field(f.in(l), f.width, text, f.words(), true, notes);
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
