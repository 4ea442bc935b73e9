#include "timing/track_list.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "label/text.h"
#include "platform/cp437.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Separators left between a title and what followed it.
std::string trim_tail(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '-' || s.back() == ',' ||
                        s.back() == '|'))
    s.pop_back();
  // "Title –" with an en or em dash.
  for (const char* dash : {"\xE2\x80\x93", "\xE2\x80\x94"})
    if (s.size() >= 3 && s.compare(s.size() - 3, 3, dash) == 0)
      return trim_tail(s.substr(0, s.size() - 3));
  return s;
}

// "1.", "01 -", "3)", "12:", "1<tab>", "Track 6:", "#6" at the start; a
// number with only a blank after it ("99 Luftballons") is part of the
// title unless bare, when the list numbers every line so.
std::string drop_numbering(std::string s, bool bare) {
  // "Track 6:", "track 12 -", "#6": the word or sign, then the number.
  if (s.size() > 6 && (s[0] == 'T' || s[0] == 't') && (s.compare(1, 4, "rack") == 0 || s.compare(1, 4, "RACK") == 0) &&
      s[5] == ' ' && is_digit(s[6])) {
    size_t j = 6;
    while (j < s.size() && is_digit(s[j])) ++j;
    if (j < s.size() && (s[j] == ':' || s[j] == '.' || s[j] == '-' || s[j] == ')' || s[j] == ' ')) {
      while (j < s.size() && (s[j] == ':' || s[j] == '.' || s[j] == '-' || s[j] == ')' || s[j] == ' ' || s[j] == '\t')) ++j;
      if (j < s.size()) return s.substr(j);
    }
  }
  if (s.size() > 2 && s[0] == '#' && is_digit(s[1])) {
    size_t j = 1;
    while (j < s.size() && is_digit(s[j])) ++j;
    while (j < s.size() && (s[j] == ':' || s[j] == '.' || s[j] == '-' || s[j] == ')' ||
                            s[j] == ' ' || s[j] == '\t'))
      ++j;
    if (j < s.size()) return s.substr(j);
  }
  size_t i = 0;
  while (i < s.size() && i < 3 && is_digit(s[i])) ++i;
  if (i == 0 || (i < s.size() && is_digit(s[i]))) return s;
  // "1<tab>Title": a number alone in its column.
  if (i < s.size() && s[i] == '\t') return trim(s.substr(i));
  if (bare && i < s.size() && s[i] == ' ' && !trim(s.substr(i)).empty()) {
    size_t k = i;
    while (k < s.size() && s[k] == ' ') ++k;
    if (!(s[k] == '.' || s[k] == ')' || s[k] == '-' || s[k] == ':')) return s.substr(k);
  }
  size_t j = i;
  while (j < s.size() && s[j] == ' ') ++j;
  if (j < s.size() && (s[j] == '.' || s[j] == ')' || s[j] == '-' || s[j] == ':')) {
    if (s[j] == ':' && j + 1 < s.size() && is_digit(s[j + 1])) return s;  // a time
    ++j;
    while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '-')) ++j;
    return s.substr(j);
  }
  return s;
}

}  // namespace

int duration_seconds(std::string t) {
  // Minutes and seconds marked as such: 3'45" (or 3'45).
  if (size_t q = t.find('\''); q != std::string::npos && t.find(':') == std::string::npos) {
    if (!t.empty() && t.back() == '"') t.pop_back();
    t[q] = ':';
  }
  int parts[3] = {0, 0, 0}, n = 0, digits = 0;
  for (char c : t) {
    if (is_digit(c)) {
      parts[n] = parts[n] * 10 + (c - '0');
      if (++digits > 3) return -1;
    } else if (c == ':' && digits > 0 && n < 2) {
      ++n;
      digits = 0;
    } else {
      return -1;
    }
  }
  if (n == 0 || digits != 2 || parts[n] > 59 || (n == 2 && parts[1] > 59)) return -1;
  return n == 1 ? parts[0] * 60 + parts[1] : (parts[0] * 60 + parts[1]) * 60 + parts[2];
}

namespace {

bool is_counter(const std::string& t) {
  return t.size() == 4 && is_digit(t[0]) && is_digit(t[1]) && is_digit(t[2]) && is_digit(t[3]);
}

// The last token of a line, and the one before it ("Title 0125 3:45").
std::vector<std::string> last_tokens(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

}  // namespace

std::string text_as_utf8(const std::string& text, std::vector<std::string>& notes) {
  auto u = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) return text.substr(3);
  if (text.size() >= 2 && ((u(0) == 0xFF && u(1) == 0xFE) || (u(0) == 0xFE && u(1) == 0xFF))) {
    bool little = u(0) == 0xFF;
    std::string out;
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
      char32_t c = little ? (u(i) | u(i + 1) << 8) : (u(i) << 8 | u(i + 1));
      if (c >= 0xD800 && c <= 0xDBFF && i + 3 < text.size()) {
        char32_t lo = little ? (u(i + 2) | u(i + 3) << 8) : (u(i + 2) << 8 | u(i + 3));
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
          i += 2;
        }
      }
      pc::append_utf8(out, c);
    }
    return out;
  }
  if (pc::valid_utf8(text)) return text;
  // Windows-1252: Latin-1 but for 80h-9Fh.
  static const char32_t w1252[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                     0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  for (unsigned char c : text) pc::append_utf8(out, c >= 0x80 && c < 0xA0 ? w1252[c - 0x80] : c);
  notes.push_back(" read as Windows-1252 (it is no UTF-8)");
  return out;
}

namespace {

// "Side A", "side b:", "A:", "B:", "Side 1" on a line of its own: the side
// it names, else -1.
int side_heading(const std::string& line) {
  std::string l;
  for (char c : line) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!l.empty() && (l.back() == ':' || l.back() == ' ')) l.pop_back();
  if (l.rfind("side", 0) == 0) {
    l = trim(l.substr(4));
    if (l == "a" || l == "1" || l == "one") return 0;
    if (l == "b" || l == "2" || l == "two") return 1;
    return -1;
  }
  bool colon = !line.empty() && trim(line).back() == ':';
  if (colon && l == "a") return 0;
  if (colon && l == "b") return 1;
  return -1;
}


// A vinyl position at the start ("A1", "B12.", "A\t", "B)"): its side and
// how long it is with what follows it; -1 when there is none. A letter
// with only a blank after it counts when every line of the list has one.
int vinyl_position(const std::string& s, bool every_line, size_t& length) {
  if (s.size() < 3 || (s[0] != 'A' && s[0] != 'B')) return -1;
  size_t i = 1;
  while (i < s.size() && i < 3 && is_digit(s[i])) ++i;
  if (i < s.size() && is_digit(s[i])) return -1;
  bool digits = i > 1;
  size_t j = i;
  bool mark = j < s.size() && (s[j] == '.' || s[j] == ')' || s[j] == ':' || s[j] == '-');
  if (mark) ++j;
  if (j >= s.size() || (s[j] != ' ' && s[j] != '\t')) return -1;
  bool tab = s[j] == '\t';
  if (!digits && !mark && !tab && !every_line) return -1;
  while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '-')) ++j;
  // En and em dashes after the position.
  for (const char* dash : {"\xE2\x80\x93", "\xE2\x80\x94"})
    if (s.compare(j, 3, dash) == 0) {
      j += 3;
      while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
    }
  if (j >= s.size()) return -1;
  length = j;
  return s[0] == 'A' ? 0 : 1;
}

std::string without_brackets(const std::string& token) {
  if (token.size() > 2 && ((token.front() == '(' && token.back() == ')') ||
                           (token.front() == '[' && token.back() == ']')))
    return token.substr(1, token.size() - 2);
  return token;
}

bool numbering_column(const std::string& c) {
  size_t d = 0;
  while (d < c.size() && is_digit(c[d])) ++d;
  return d > 0 && d <= 3 && (d == c.size() || (d + 1 == c.size() && (c[d] == '.' || c[d] == ')')));
}

}  // namespace

namespace {

// "Marigold Avenue – Summer Static (1984)" → artist and album; "Summer
// Static" → the album alone. The year in brackets at the end is dropped.
void heading_words(std::string line, std::string& artist, std::string& album) {
  size_t open = line.rfind('(');
  if (open != std::string::npos && line.back() == ')' && line.size() - open == 6 &&
      line.substr(open + 1, 4).find_first_not_of("0123456789") == std::string::npos)
    line = trim_tail(line.substr(0, open));
  for (const char* dash : {" \u2013 ", " \u2014 ", " - "}) {
    size_t at = line.find(dash);
    if (at != std::string::npos && at > 0) {
      artist = trim(line.substr(0, at));
      album = trim(line.substr(at + std::string(dash).size()));
      return;
    }
  }
  album = line;
}

}  // namespace

track_list parse_track_list(const std::string& raw_text, bool headings, bool drop_artist,
                            bool heading_line) {
  track_list out;
  const std::string text = text_as_utf8(raw_text, out.notes);
  std::vector<std::string> lines;
  {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(trim(l));
  }
  auto song_line = [&](const std::string& l) {
    return !l.empty() && !(headings && side_heading(l) >= 0);
  };
  // The list as a whole: whether every song line starts with a number in
  // sequence (1, 2, 3 … or 01, 02 …; again from 1 after a heading), so that
  // a number with only a blank after it is numbering.
  bool bare = true;
  {
    int expect = 1, count = 0;
    for (const std::string& l : lines) {
      if (l.empty()) continue;
      if (!song_line(l)) {
        expect = 1;
        continue;
      }
      size_t d = 0;
      while (d < l.size() && is_digit(l[d])) ++d;
      if (d == 0 || d > 3 || d >= l.size() || l[d] != ' ' || std::atoi(l.substr(0, d).c_str()) != expect) {
        bare = false;
        break;
      }
      ++expect;
      ++count;
    }
    if (count < 2) bare = false;
  }
  // Whether every song line starts with a side letter ("A Title").
  bool vinyl = true;
  {
    int count = 0;
    for (const std::string& l : lines) {
      if (!song_line(l)) continue;
      size_t length = 0;
      if (vinyl_position(l, true, length) < 0) vinyl = false;
      ++count;
    }
    if (count < 2) vinyl = false;
  }
  // A four-digit number at a line's end is a counter reading when it has
  // a leading zero ("0125"), or when most lines end in one: otherwise it is
  // part of the title ("Summer of 1969").
  bool counts_column = false;
  {
    int count = 0, with = 0;
    for (const std::string& l : lines) {
      std::vector<std::string> w = last_tokens(l);
      if (w.empty()) continue;
      ++count;
      if (w.size() > 1 && duration_seconds(without_brackets(w.back())) >= 0) w.pop_back();
      if (w.size() > 1 && is_counter(w.back())) ++with;
    }
    counts_column = count > 1 && with * 2 > count;
  }
  auto counter = [&](const std::string& token) {
    return is_counter(token) && (token[0] == '0' || counts_column);
  };
  int side = -1;
  for (size_t number = 1; number <= lines.size(); ++number) {
    std::string s = lines[number - 1];
    if (s.empty()) continue;
    if (headings) {
      if (int h = side_heading(s); h >= 0) {
        side = h;
        continue;
      }
    }
    track t;
    t.where = std::to_string(number);
    t.side = side;
    size_t length = 0;
    if (int at = vinyl_position(s, vinyl, length); at >= 0) {
      t.side = at;
      s = s.substr(length);
    }
    // Columns split by tabs (as copied from a web page's table): the
    // duration and counter columns wherever they stand, a number column
    // first, the rest joined as "Artist - Title".
    if (s.find('\t') != std::string::npos) {
      std::vector<std::string> columns;
      std::istringstream cells(s);
      for (std::string c; std::getline(cells, c, '\t');)
        if (!trim(c).empty()) columns.push_back(trim(c));
      for (size_t k = columns.size(); k-- > 1 && columns.size() > 1;) {
        std::string c = without_brackets(columns[k]);
        if (t.seconds < 0 && duration_seconds(c) >= 0) {
          t.seconds = duration_seconds(c);
          columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(k));
        } else if (t.count.empty() && counter(c)) {
          t.count = c;
          columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(k));
        }
      }
      if (columns.size() > 1 && numbering_column(columns[0])) columns.erase(columns.begin());
      s.clear();
      for (const std::string& c : columns) s += (s.empty() ? "" : " - ") + c;
    }
    s = drop_numbering(s, bare);
    // Up to two readings at the end, in either order.
    for (int pass = 0; pass < 2; ++pass) {
      size_t cut = s.find_last_of(" \t");
      if (cut == std::string::npos) break;
      std::string token = without_brackets(s.substr(cut + 1));
      std::string rest = trim_tail(s.substr(0, cut));
      if (rest.empty()) break;
      if (t.seconds < 0 && duration_seconds(token) >= 0) {
        t.seconds = duration_seconds(token);
      } else if (t.count.empty() && counter(token)) {
        t.count = token;
      } else {
        break;
      }
      s = rest;
    }
    t.title = trim_tail(s);
    if (drop_artist) t.title = without_artist(t.title);
    out.tracks.push_back(t);
  }
  // A heading above a timed list: the first line, without a duration or a
  // reading, before songs that all have a duration.
  if (heading_line && out.tracks.size() >= 3 && out.tracks[0].seconds < 0 &&
      out.tracks[0].count.empty() && out.tracks[0].side < 0) {
    bool timed = true;
    for (size_t i = 1; i < out.tracks.size(); ++i) timed = timed && out.tracks[i].seconds >= 0;
    if (timed) {
      std::string artist, album;
      heading_words(out.tracks[0].title, artist, album);
      out.album = album;
      out.artist = artist;
      out.notes.push_back(out.tracks[0].where + ": \"" + out.tracks[0].title +
                          "\" taken as the side's " + (artist.empty() ? "title" : "artist and title") +
                          " (--no-heading keeps it a song)");
      out.tracks.erase(out.tracks.begin());
    }
  }
  return out;
}

bool artist_dash(const std::string& text, size_t& at, size_t& length) {
  // The first of a hyphen, an en dash or an em dash between blanks.
  at = std::string::npos;
  for (const char* dash : {" - ", " \u2013 ", " \u2014 "}) {
    size_t found = text.find(dash);
    size_t n = std::strlen(dash);
    if (found != std::string::npos && found > 0 && found + n < text.size() && found < at) {
      at = found;
      length = n;
    }
  }
  return at != std::string::npos;
}

std::string without_artist(const std::string& title) {
  size_t dash = 0, n = 0;
  return artist_dash(title, dash, n) ? title.substr(dash + n) : title;
}

std::string file_stem(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string blank_trimmed(const std::string& text) { return trim(text); }

std::string song_line(const track& t, const std::string& side_artist, const song_style& style) {
  if (style.drop_artist || t.artist.empty() || same_ignoring_case(t.artist, side_artist)) return t.title;
  if (t.title.empty()) return t.artist;
  std::string out;
  const std::string& f = style.format;
  for (size_t i = 0; i < f.size();) {
    if (f.compare(i, 7, "{title}") == 0) {
      out += t.title;
      i += 7;
    } else if (f.compare(i, 8, "{artist}") == 0) {
      out += t.artist;
      i += 8;
    } else {
      out += f[i++];
    }
  }
  return out;
}

pc::result<> song_format_check(const std::string& format) {
  if (format.find("{title}") == std::string::npos)
    return pc::fail("names no {title} ('{title} - {artist}')", "--song-format " + format);
  if (format.size() > 200) return pc::fail("longer than 200 characters", "--song-format");
  return {};
}

std::string common_artist(const std::vector<track>& tracks) {
  std::map<std::string, size_t> count;
  size_t named = 0;
  for (const track& t : tracks)
    if (!t.artist.empty()) {
      ++count[t.artist];
      ++named;
    }
  if (named == 0) return {};
  auto best = count.begin();
  for (auto it = count.begin(); it != count.end(); ++it)
    if (it->second > best->second) best = it;
  // Of the songs that name one: songs without an artist do not vote.
  return best->second * 2 > named ? best->first : "Various Artists";
}
