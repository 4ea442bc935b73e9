#include "exchange/track_list.h"

#include "platform/cp437.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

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

// "3:45", "03:45", "1:02:03", "3'45\"" as seconds; -1 when it is no duration.
int duration_of(std::string t) {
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

// The text as UTF-8: a byte order mark of UTF-8 dropped, UTF-16 (with its
// mark) converted, anything else that is no UTF-8 read as Windows-1252.
std::string as_utf8(const std::string& text, std::vector<std::string>& notes) {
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

}  // namespace

track_list parse_track_list(const std::string& raw_text, bool times_as_counter, int max_songs,
                            bool both_sides, bool drop_artist) {
  track_list out;
  const std::string text = as_utf8(raw_text, out.notes);
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  long start = 0;  // seconds from the side's start
  bool start_known = true, unknown_noted = false;
  int unknown_from = 0;
  // The list as a whole: whether every song line starts with a number in
  // sequence (1, 2, 3 … or 01, 02 …; again from 1 after a heading), so that
  // a number with only a blank after it is numbering.
  bool bare = true;
  {
    std::istringstream scan(text);
    int expect = 1, lines = 0;
    for (std::string l; std::getline(scan, l);) {
      l = trim(l);
      if (l.empty()) continue;
      if (both_sides && side_heading(l) >= 0) {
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
      ++lines;
    }
    if (lines < 2) bare = false;
  }
  // A four-digit number at a line's end is a counter reading when it has
  // a leading zero ("0125"), or when most lines end in one: otherwise it is
  // part of the title ("Summer of 1969").
  bool counts_column = false;
  {
    std::istringstream scan(text);
    int lines = 0, with = 0;
    for (std::string l; std::getline(scan, l);) {
      std::vector<std::string> w = last_tokens(trim(l));
      if (w.empty()) continue;
      ++lines;
      if (w.size() > 1 && duration_of(w.back()) >= 0) w.pop_back();
      if (w.size() > 1 && is_counter(w.back())) ++with;
    }
    counts_column = lines > 1 && with * 2 > lines;
  }
  int side = 0, on_side = 0;
  bool marked = false;
  // A side's start times begin at its own start.
  auto new_side = [&](int to) {
    side = to;
    on_side = 0;
    start = 0;
    start_known = true;
    unknown_noted = false;
  };
  while (std::getline(in, raw)) {
    ++number;
    std::string s = trim(raw);
    if (s.empty()) continue;
    if (both_sides) {
      if (int h = side_heading(s); h >= 0) {
        marked = true;
        new_side(h);
        for (const track& t : out.tracks)
          if (t.side == h) on_side++;
        continue;
      }
      // No headings: side A while it holds them, then side B.
      if (!marked && side == 0 && on_side == max_songs) new_side(1);
    }
    if (on_side == max_songs) {
      out.error = std::to_string(number) + ": more than " + std::to_string(max_songs) +
                  (both_sides ? std::string(" songs on side ") + (side == 0 ? "A" : "B")
                              : std::string(" songs on a side"));
      return out;
    }
    ++on_side;
    s = drop_numbering(s, bare);
    track t;
    t.line = number;
    int duration = -1;
    // Up to two readings at the end, in either order.
    for (int pass = 0; pass < 2; ++pass) {
      size_t cut = s.find_last_of(" \t");
      if (cut == std::string::npos) break;
      std::string token = s.substr(cut + 1);
      if (token.size() > 2 && ((token.front() == '(' && token.back() == ')') ||
                               (token.front() == '[' && token.back() == ']')))
        token = token.substr(1, token.size() - 2);
      std::string rest = trim_tail(s.substr(0, cut));
      if (rest.empty()) break;
      if (duration < 0 && duration_of(token) >= 0) {
        duration = duration_of(token);
      } else if (t.count.empty() && is_counter(token) && (token[0] == '0' || counts_column)) {
        t.count = token;
      } else {
        break;
      }
      s = rest;
    }
    t.title = trim_tail(s);
    t.side = side;
    // "Artist - Title": the title alone, when asked.
    if (drop_artist) {
      size_t dash = t.title.find(" - ");
      if (dash != std::string::npos && dash > 0 && dash + 3 < t.title.size())
        t.title = t.title.substr(dash + 3);
    }
    if (times_as_counter) {
      if (!t.count.empty())
        out.notes.push_back(std::to_string(number) + ": counter reading " + t.count +
                            " replaced by the song's start time");
      if (!start_known && !unknown_noted) {
        out.notes.push_back(std::to_string(unknown_from) +
                            ": no duration, so no start time from line " + std::to_string(number) +
                            " on");
        unknown_noted = true;
      }
      if (start_known && start <= 99 * 60 + 59) {
        char mmss[24];
        std::snprintf(mmss, sizeof mmss, "%02ld%02ld", start / 60, start % 60);
        t.count = mmss;
      } else {
        t.count.clear();
        if (start_known)
          out.notes.push_back(std::to_string(number) + ": starts after 99:59, no start time");
      }
      if (duration < 0 && start_known) {
        start_known = false;
        unknown_from = number;
      }
      start += duration < 0 ? 0 : duration;
    }
    out.tracks.push_back(t);
  }
  return out;
}
