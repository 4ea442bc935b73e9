#include "exchange/track_list.h"

#include <cctype>
#include <cstdio>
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

// "1.", "01 -", "3)", "12:" at the start; a number with no mark after it
// ("99 Luftballons") is part of the title.
std::string drop_numbering(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && i < 3 && is_digit(s[i])) ++i;
  if (i == 0 || (i < s.size() && is_digit(s[i]))) return s;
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

// "3:45", "03:45", "1:02:03" as seconds; -1 when it is no duration.
int duration_of(const std::string& t) {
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

track_list parse_track_list(const std::string& text, bool times_as_counter, int max_songs,
                            bool both_sides, bool drop_artist) {
  track_list out;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  long start = 0;  // seconds from the side's start
  bool start_known = true, unknown_noted = false;
  int unknown_from = 0;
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
    s = drop_numbering(s);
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
      } else if (t.count.empty() && is_counter(token)) {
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
