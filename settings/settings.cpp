/*
 * Turns the text of a settings file into a settings_file, and writes a deck's table back into such
 * a text. Reading goes from a scan for stray bytes past ASCII, through toml++, to checks of the
 * parsed tree key by key, with lengths converted to points on the way except for page offsets,
 * which stay in millimetres. The helpers that read page and deck tables hand back an empty string
 * for success and a finished message otherwise, and the first message ends the reading. Writing
 * works on lines of text and not on a parsed tree, so comments and layout outside the replaced
 * table survive.
 */
#include "settings/settings.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>

namespace {

// Builds the front of an error message, "config.toml:3: paper: ", to which the caller adds what
// was expected. The line number is that of the node passed in, so passing an inner node points the
// user closer to the mistake.
std::string where(const std::string& file, const toml::node& node, const std::string& key) {
  std::ostringstream out;
  out << file << ":" << node.source().begin.line << ": " << key << ": ";
  return out.str();
}

// One page choice (the file's own, or a destination's): paper and offset.
std::string read_page_keys(const toml::table& table, const std::string& file, const std::string& in,
                           bool (*paper_known)(std::string_view), page_choice& out,
                           bool (*other_key)(std::string_view)) {
  // Keys are stored in out as they are met, so after a failure out may be half filled and the
  // caller has to drop it.
  for (const auto& [k, node] : table) {
    std::string key(k.str());
    // The name shown in messages: "paper" for the file's own setting,
    // "destination.cups:Office.paper" for one inside a destination's table.
    std::string name = in.empty() ? key : in + "." + key;
    if (key == "paper") {
      const auto* v = node.as_string();
      if (!v) return where(file, node, name) + "a paper's name in quotes (\"a4\")";
      if (!paper_known(v->get()))
        return where(file, node, name) + "\"" + v->get() + "\" is no paper libpaper knows";
      out.paper = v->get();
    } else if (key == "offset") {
      const auto* a = node.as_array();
      if (!a || a->size() != 2 || !(*a)[0].is_number() || !(*a)[1].is_number())
        return where(file, node, name) + "two numbers of millimetres, [right, down]";
      for (size_t i = 0; i < 2; ++i) {
        // value<double> takes whole numbers too, so [3, -2] reads the same as [3.0, -2.0].
        double mm = (*a)[i].value<double>().value_or(0);
        // TOML can write inf and nan. A nan would slip past the comparison with 50, hence the
        // separate test for a finite number. Exactly 50 or -50 is accepted.
        if (!std::isfinite(mm) || std::abs(mm) > 50)
          return where(file, node, name) + "more than 50 mm is no calibration";
        out.offset_mm[i] = mm;
      }
      // Tells an offset of [0, 0] that was written down from one that was not given.
      out.has_offset = true;
    } else if (key == "style" || key == "colors" || key == "font") {
      const auto* v = node.as_string();
      // A value that is not a string becomes "" here, and the checks below test v as well, so each
      // of the three keys fails with its own message.
      std::string value = v ? v->get() : std::string();
      if (key == "style" &&
          (!v || (value != "block" && value != "jcard" && value != "shell" && value != "spine")))
        return where(file, node, name) + "\"block\", \"jcard\", \"shell\" or \"spine\"";
      if (key == "colors" && (!v || (value != "plain" && value != "art")))
        return where(file, node, name) + "\"plain\" or \"art\"";
      if (key == "font" && (!v || value.empty() || value.size() > 200))
        return where(file, node, name) + "a font's family in quotes (\"DejaVu Sans\")";
      (key == "style" ? out.style : key == "colors" ? out.colors : out.font) = value;
    } else if (key == "panels") {
      const auto* v = node.as_integer();
      // A float such as 4.0 is not an integer node in toml++, so v is null for it and it is
      // refused.
      if (!v || v->get() < 3 || v->get() > 5) return where(file, node, name) + "3, 4 or 5";
      out.panels = static_cast<int>(v->get());
    } else if (key == "shell_window") {
      const auto* a = node.as_array();
      double inches[2] = {-1, -1};
      if (a && a->size() == 2)
        for (size_t i = 0; i < 2; ++i) inches[i] = (*a)[i].value<double>().value_or(-1);
      // Entries that are missing or no numbers stay at -1 and fail the first comparison. The range
      // is written as a negated whole so that a nan, for which every comparison is false, is
      // refused too.
      if (!a || a->size() != 2 || !(inches[0] >= 0 && inches[1] > inches[0] && inches[1] <= 3))
        return where(file, node, name) +
               "the window's top and bottom in inches from the label's top, [0.7, 1.1]";
      // Inches to points: [0.7, 1.1] is stored as 50.4 and 79.2.
      out.shell_window[0] = inches[0] * 72;
      out.shell_window[1] = inches[1] * 72;
    } else if (key == "duplex") {
      const auto* v = node.as_string();
      if (!v || (v->get() != "long" && v->get() != "short" && v->get() != "auto"))
        return where(file, node, name) + "\"long\", \"short\" or \"auto\"";
      out.duplex = v->get();
    } else if (key == "theme") {
      const auto* v = node.as_string();
      if (!v || v->get().empty() || v->get().size() > 40)
        return where(file, node, name) + "a theme's name in quotes (\"retail\")";
      out.theme = v->get();
    } else if (key == "back") {
      const auto* v = node.as_string();
      if (!v || (v->get() != "short" && v->get() != "long"))
        return where(file, node, name) + "\"short\" (0.625 in) or \"long\" (1 in)";
      out.back = v->get();
    } else if (!other_key || !other_key(key)) {
      // Reached when the key is none of the page keys and other_key does not claim it.
      // Destinations pass a null other_key, so a top-level key such as per_page is refused inside
      // them.
      return where(file, node, name) + "no such setting";
    }
  }
  return {};
}

// Fills d from one [deck.NAME] table and then checks that the whole can be used. The caller sets
// d.name beforehand; the result is "" or the message to show.
std::string read_deck(const toml::table& table, const std::string& file, const std::string& name,
                      deck_profile& d) {
  for (const auto& [k, node] : table) {
    std::string key(k.str()), at = "deck." + name + "." + key;
    if (key == "model") {
      const auto* v = node.as_string();
      if (!v || (v->get() != "reel" && v->get() != "linear"))
        return where(file, node, at) + "\"reel\" or \"linear\"";
      d.model = v->get();
    } else if (key == "tape") {
      const auto* v = node.as_string();
      if (!v || !tape_minutes(v->get())) return where(file, node, at) + "a tape, \"C90\"";
      d.tape = v->get();
    } else if (key == "rate") {
      const auto* v = node.as_floating_point();
      const auto* i = node.as_integer();
      // TOML keeps integers and floats apart, so "rate = 2" and "rate = 2.0" arrive as different
      // node types and both are tried. Anything else becomes -1 and fails the range check below.
      double r = v ? v->get() : i ? static_cast<double>(i->get()) : -1;
      if (!(r > 0 && r < 1000)) return where(file, node, at) + "counter units a second, above 0";
      d.rate = r;
    } else if (key == "points") {
      const auto* a = node.as_array();
      if (!a) return where(file, node, at) + "[[counter, \"M:SS\"], ...]";
      for (const toml::node& p : *a) {
        const auto* pair = p.as_array();
        // Both start at -1, so a point of the wrong shape or with an entry of the wrong type fails
        // the same range test as a negative value. The time may be a string, read by time_seconds,
        // or a plain number, taken as it stands.
        double c = -1, t = -1;
        if (pair && pair->size() == 2) {
          c = (*pair)[0].value<double>().value_or(-1);
          if (const auto* s = (*pair)[1].as_string())
            t = time_seconds(s->get());
          else
            t = (*pair)[1].value<double>().value_or(-1);
        }
        // The message is placed at p, the point itself, and not at the key, which helps when the
        // points are spread over several lines.
        if (c < 0 || c > 9999 || t < 0)
          return where(file, p, at) + "a point is [counter, \"M:SS\"], [100, \"2:05\"]";
        d.points.emplace_back(c, t);
      }
    } else {
      return where(file, node, at) + "no such setting";
    }
  }
  // A linear deck with a rate and no points has nothing to fit. Other combinations, a reel deck
  // with a rate among them, must get through deck_fit, whose message is shown at the table's own
  // line.
  if (d.model == "linear" && d.rate > 0 && d.points.empty()) return {};
  if (pc::result<double> fits = deck_fit(d); !fits)
    return where(file, table, "deck." + name) + fits.message();
  return {};
}

// The line of the first byte past ASCII that stands outside a string or a
// comment (TOML allows none there), or 0. toml++ (3.3) is not given such a
// text: on characters from U+00A1 to U+0499 its test for whitespace
// reaches a point it assumes unreachable.
int non_ascii_outside_strings(std::string_view text) {
  int line = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // The loop for comments below stops one character short of the newline, so that this branch
    // still sees it and counts the line.
    if (c == '\n') {
      ++line;
    } else if (c == '#') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
    } else if (c == '"' || c == '\'') {
      // Three quotes in a row open a multi-line string, closed by the same three. An empty string
      // "" followed by something else is not taken for one: its end is a single quote, found at
      // once.
      bool multi = text.compare(i, 3, std::string(3, c)) == 0;
      std::string end = multi ? std::string(3, c) : std::string(1, c);
      i += end.size();
      while (i < text.size() && text.compare(i, end.size(), end) != 0) {
        if (text[i] == '\\' && c == '"') ++i;  // an escape in a basic string
        else if (text[i] == '\n') {
          if (!multi) break;  // the parser says what is wrong with it
          ++line;
        }
        ++i;
      }
      // Leaves i on the last character of the closing quotes; the for loop's own step then moves
      // past them.
      i += end.size() - 1;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      return line;
    }
  }
  return 0;
}

}  // namespace

// Accepts 1 to 40 letters, digits, hyphens and underscores. settings_with_deck writes the name
// into its header without quotes, so a dot or a blank in it would change what the header means.
// The cast matters because isalnum is undefined for negative char values.
bool deck_name_ok(const std::string& name) {
  if (name.empty() || name.size() > 40) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// Builds the new table first, then copies the text line by line, putting the new table where the
// old header stood and dropping the old table's lines. Lines are written back with a line feed, so
// a last line without one gains it.
std::string settings_with_deck(const std::string& text, const deck_profile& d) {
  std::ostringstream table;
  table << "[deck." << d.name << "]\n";
  table << "model = \"" << d.model << "\"\n";
  if (!d.tape.empty()) table << "tape = \"" << d.tape << "\"\n";
  table << "points = [";
  for (size_t i = 0; i < d.points.size(); ++i) {
    char c[32];
    // %g writes at most six significant digits and no trailing zeros: 100 stays "100" and 12.5
    // stays "12.5".
    std::snprintf(c, sizeof c, "%g", d.points[i].first);
    table << (i ? ", " : "") << "[" << c << ", \"" << time_text(d.points[i].second) << "\"]";
  }
  table << "]\n";
  // The table's lines: from its header to the next header (a line that
  // starts with "[" and is no array's continuation).
  auto header = [](const std::string& line) {
    size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos || line[a] != '[') return std::string();
    size_t b = line.find(']', a);
    if (b == std::string::npos) return std::string();
    std::string rest = line.substr(b + 1);
    size_t c = rest.find_first_not_of(" \t\r");
    // After the first closing bracket a header may have a comment, or the second bracket of
    // "[[name]]". Other text rules it out, so a line like "[0, \"0:00\"]," within a list of points
    // does not end the table.
    if (c != std::string::npos && rest[c] != '#' && !(rest[c] == ']' && line[a + 1] == '[')) return std::string();
    std::string name = line.substr(a, b - a + 1);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
  };
  std::istringstream in(text);
  std::string out, line;
  bool inside = false, placed = false;
  // Blank and comment lines at the old table's end stay with what follows.
  std::string held;
  while (std::getline(in, line)) {
    std::string h = header(line);
    // Within the old table nothing is copied. Blank and comment lines are held back, and a later
    // line with a setting discards them, since they then stood inside the table. What is still
    // held at the next header belongs to that header.
    if (inside && h.empty()) {
      size_t a = line.find_first_not_of(" \t\r");
      if (a == std::string::npos || line[a] == '#')
        held += line + "\n";
      else
        held.clear();
      continue;
    }
    if (inside) {
      inside = false;
      // The held lines go out before the new header is looked at, which keeps a comment directly
      // above the table it describes.
      out += held;
      held.clear();
    }
    if (h == "[deck." + d.name + "]") {
      inside = true;
      placed = true;
      out += table.str();
      continue;
    }
    out += line + "\n";
  }
  // When the old table was the last in the file, its trailing blank and comment lines are still
  // held and follow the new table here.
  out += held;
  if (!placed) {
    if (!out.empty() && out.back() != '\n') out += "\n";
    // Sets a new table off by one blank line: "per_page = 2\n" becomes "per_page =
    // 2\n\n[deck.bedroom]...". An empty text, or one already ending in a blank line, gets none.
    if (!out.empty() && out.size() >= 2 && out.substr(out.size() - 2) != "\n\n") out += "\n";
    out += table.str();
  }
  return out;
}

// The scan has to come before toml++ sees the text, and the decks have to be read before
// default_deck, which is looked up among them. A setting left out keeps the default from
// settings_file.
pc::result<settings_file> settings_parse(std::string_view text, const std::string& file,
                                         bool (*paper_known)(std::string_view)) {
  if (int line = non_ascii_outside_strings(text)) {
    std::ostringstream msg;
    msg << file << ":" << line << ": a character past ASCII outside quotes or a comment";
    return pc::fail(msg.str());
  }
  toml::table root;
  try {
    // The same text with every byte past ASCII an "a" first: when that
    // parses, the original's strings and comments stand where toml++ sees
    // them, and its parser never looks at such a character elsewhere.
    std::string plain(text);
    for (char& c : plain)
      if (static_cast<unsigned char>(c) >= 0x80) c = 'a';
    (void)toml::parse(plain, file);
    root = toml::parse(text, file);
  } catch (const toml::parse_error& e) {
    // Errors of either parse end up here. Bytes were swapped one for one and line feeds left
    // alone, so the line number is right for the original text in both cases.
    std::ostringstream msg;
    msg << file << ":" << e.source().begin.line << ": " << e.description();
    return pc::fail(msg.str());
  }
  settings_file s;
  // The top-level keys that read_page_keys should let pass because a block further down reads
  // them. A new top-level setting needs its name here as well as its block; without the name it is
  // refused as "no such setting", and without the block it is silently ignored.
  auto top_key = [](std::string_view k) {
    return k == "lpt1" || k == "lpt2" || k == "per_page" || k == "destination" || k == "deck" ||
           k == "default_deck" || k == "print_program_name" || k == "card" || k == "sheet";
  };
  if (std::string p = read_page_keys(root, file, "", paper_known, s.page, top_key); !p.empty())
    return pc::fail(p);
  for (int port = 0; port < 2; ++port) {
    const char* key = port == 0 ? "lpt1" : "lpt2";
    if (const toml::node* n = root.get(key)) {
      const auto* v = n->as_string();
      if (!v) return pc::fail(where(file, *n, key) + "a destination in quotes (\"cups:Office\")");
      s.lpt[port] = v->get();
    }
  }
  if (const toml::node* n = root.get("per_page")) {
    const auto* v = n->as_integer();
    if (!v || (v->get() != 1 && v->get() != 2))
      return pc::fail(where(file, *n, "per_page") + "1 or 2");
    s.per_page = static_cast<int>(v->get());
  }
  if (const toml::node* n = root.get("destination")) {
    const auto* t = n->as_table();
    if (!t)
      return pc::fail(where(file, *n, "destination") + "tables, [destination.\"cups:Office\"]");
    for (const auto& [k, node] : *t) {
      std::string name = "destination." + std::string(k.str());
      const auto* d = node.as_table();
      if (!d) return pc::fail(where(file, node, name) + "a table of paper, offset and the card");
      // Starts from an empty choice for each destination: nothing is copied from the file's own
      // page settings, so what a destination leaves out stays marked as not said.
      page_choice choice;
      if (std::string p = read_page_keys(*d, file, name, paper_known, choice, nullptr); !p.empty())
        return pc::fail(p);
      s.destinations[std::string(k.str())] = choice;
    }
  }
  if (const toml::node* n = root.get("deck")) {
    const auto* t = n->as_table();
    if (!t) return pc::fail(where(file, *n, "deck") + "tables, [deck.bedroom]");
    for (const auto& [k, node] : *t) {
      std::string name(k.str());
      const auto* d = node.as_table();
      if (!d)
        return pc::fail(where(file, node, "deck." + name) + "a table of model, tape and points");
      // TOML allows quoted keys with other characters, as in [deck."my deck"], so the parser alone
      // does not ensure a name that can be written back bare.
      if (!deck_name_ok(name))
        return pc::fail(where(file, node, "deck." + name) + "a name of letters, digits, - and _");
      deck_profile profile;
      profile.name = name;
      if (std::string p = read_deck(*d, file, name, profile); !p.empty()) return pc::fail(p);
      s.decks[name] = profile;
    }
  }
  if (const toml::node* n = root.get("card")) {
    const auto* t = n->as_table();
    if (!t) return pc::fail(where(file, *n, "card") + "a table: [card] panels = [1.0, 0.5, 2.5, 2.5]");
    // The unit is settled in a first pass and the heights are converted afterwards, so "unit" may
    // stand before or after "panels". In inches, [1.0, 0.5, 2.5, 2.5] becomes 72, 36, 180 and 180
    // points.
    double unit = 72;  // points an inch
    for (const auto& [k, node] : *t) {
      std::string key(k.str());
      if (key == "unit") {
        const auto* v = node.as_string();
        if (!v || (v->get() != "in" && v->get() != "mm"))
          return pc::fail(where(file, node, "card.unit") + "\"in\" or \"mm\"");
        unit = v->get() == "mm" ? 72 / 25.4 : 72;
      } else if (key != "panels") {
        return pc::fail(where(file, node, "card." + key) + "no such setting (panels, unit)");
      }
    }
    const toml::node* panels = t->get("panels");
    const auto* a = panels ? panels->as_array() : nullptr;
    if (!a) return pc::fail(where(file, *n, "card.panels") + "the panels' heights, [1.0, 0.5, 2.5, 2.5]");
    if (a->size() < 4 || a->size() > 6)
      return pc::fail(where(file, *panels, "card.panels") +
                      "4 to 6 panels: back flap, spine, front, then the inside ones");
    for (const toml::node& v : *a) {
      std::optional<double> h = v.value<double>();
      double points = h ? *h * unit : -1;
      // The small allowance keeps the limits themselves valid after conversion: 7.62 mm times 72 /
      // 25.4 may land a hair below 21.6 points. The negated range also refuses nan.
      if (!h || !v.is_number() || !(points >= 0.3 * 72 - 1e-9 && points <= 3 * 72 + 1e-9))
        return pc::fail(where(file, v, "card.panels") + "each panel 0.3 to 3 in (7.62 to 76.2 mm)");
      s.card_panels.push_back(points);
    }
  }
  if (const toml::node* n = root.get("sheet")) {
    const auto* t = n->as_table();
    if (!t) return pc::fail(where(file, *n, "sheet") + "tables, [sheet.mine]");
    for (const auto& [k, node] : *t) {
      std::string name = "sheet." + std::string(k.str());
      const auto* d = node.as_table();
      if (!d) return pc::fail(where(file, node, name) + "a table of paper, label, pitch, margins, columns and rows");
      sheet_choice c;
      double unit = 72;
      // Looked up ahead of the loop because sizes are converted as they are met, whatever the
      // place of "unit" in the table. The loop then skips the key.
      if (const toml::node* u = d->get("unit")) {
        const auto* v = u->as_string();
        if (!v || (v->get() != "in" && v->get() != "mm"))
          return pc::fail(where(file, *u, name + ".unit") + "\"in\" or \"mm\"");
        unit = v->get() == "mm" ? 72 / 25.4 : 72;
      }
      for (const auto& [key_view, value] : *d) {
        std::string key(key_view.str()), at = name + "." + key;
        if (key == "unit") continue;
        if (key == "paper") {
          const auto* v = value.as_string();
          if (!v || !paper_known(v->get())) return pc::fail(where(file, value, at) + "a paper libpaper knows");
          c.paper = v->get();
        } else if (key == "label" || key == "pitch" || key == "margins") {
          const auto* a = value.as_array();
          // The three pairs share one check and differ in where they are stored; out points at the
          // array of c that belongs to the key.
          double* out = key == "label" ? c.label : key == "pitch" ? c.pitch : c.margins;
          if (!a || a->size() != 2 || !(*a)[0].is_number() || !(*a)[1].is_number())
            return pc::fail(where(file, value, at) + "two numbers, [across, down]");
          for (size_t i = 0; i < 2; ++i) {
            // With unit = "mm", a label 101.6 across is stored as 288 points. The upper limit
            // below is 1440 points.
            double v = (*a)[i].value<double>().value_or(-1) * unit;
            if (!std::isfinite(v) || v < 0 || v > 20 * 72)
              return pc::fail(where(file, value, at) + "sizes of 0 to 20 in");
            out[i] = v;
          }
        } else if (key == "columns" || key == "rows") {
          const auto* v = value.as_integer();
          if (!v || v->get() < 1 || v->get() > 50) return pc::fail(where(file, value, at) + "1 to 50");
          (key == "columns" ? c.columns : c.rows) = static_cast<int>(v->get());
        } else if (key == "marks") {
          const auto* v = value.as_boolean();
          if (!v) return pc::fail(where(file, value, at) + "true or false");
          c.marks = v->get();
        } else {
          return pc::fail(where(file, value, at) +
                          "no such setting (paper, label, pitch, margins, columns, rows, marks, unit)");
        }
      }
      // Zero stands for "not given" here: columns and rows are accepted from 1 up, and a label
      // size of 0 passes the range check above but is caught now. Pitch, margins and marks may be
      // left out.
      if (c.paper.empty() || c.label[0] <= 0 || c.label[1] <= 0 || c.columns == 0 || c.rows == 0)
        return pc::fail(where(file, node, name) + "paper, label, columns and rows are needed");
      // A pitch of 0 means labels that touch, so it takes the label's size. This must come before
      // the overlap check, which would otherwise refuse a sheet without a pitch. A label of 288 by
      // 144 points with a pitch of 306 and 0 ends up with 306 and 144.
      if (c.pitch[0] == 0) c.pitch[0] = c.label[0];
      if (c.pitch[1] == 0) c.pitch[1] = c.label[1];
      // The allowance of a millionth of a point is for rounding when pitch and label are meant to
      // be equal.
      if (c.pitch[0] < c.label[0] - 1e-6 || c.pitch[1] < c.label[1] - 1e-6)
        return pc::fail(where(file, node, name) + "labels that overlap: a pitch smaller than the label");
      s.sheets[std::string(k.str())] = c;
    }
  }
  if (const toml::node* n = root.get("print_program_name")) {
    const auto* v = n->as_boolean();
    if (!v) return pc::fail(where(file, *n, "print_program_name") + "true or false");
    s.print_program_name = v->get();
  }
  if (const toml::node* n = root.get("default_deck")) {
    const auto* v = n->as_string();
    if (!v)
      return pc::fail(where(file, *n, "default_deck") + "a deck's name in quotes (\"bedroom\")");
    // A default that names no deck in this file is refused now, so a default_deck that is not
    // empty has an entry in s.decks.
    if (!s.decks.count(v->get()))
      return pc::fail(where(file, *n, "default_deck") + "no deck \"" + v->get() +
                      "\" in this file");
    s.default_deck = v->get();
  }
  return s;
}
