/*
 * Turns a playlist's text into a track list. The text is made UTF-8, then its first non-blank
 * characters choose between the numbered-key reader for PLS and the line-by-line reader for M3U.
 * Both look for an entry's title and artist in the playlist, then in the file's tags, then fall
 * back on the file name with a note. Tags are gathered even from entries the playlist titles,
 * because the album is worked out from them once the tracks are in place.
 */
#include "exchange/playlist.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "exchange/tagged_folder.h"

namespace {

// "Artist - Title" as a playlist writes an entry: its artist apart.
void split_artist(const std::string& text, track& t) {
  size_t dash = 0, n = 0;
  if (artist_dash(text, dash, n)) {
    t.artist = blank_trimmed(text.substr(0, dash));
    t.title = blank_trimmed(text.substr(dash + n));
  } else {
    t.title = text;
  }
}

// A PLS playlist ("[playlist]", then File1=, Title1=, Length1= ...): its
// entries in the order of their numbers.
pc::result<track_list> parse_pls(const std::string& text, std::vector<std::string> notes,
                                 const tag_reader& read_tags) {
  track_list out;
  out.notes = std::move(notes);
  struct entry {
    std::string file, title;
    int seconds = -1;
    int line = 0;
  };
  // Keyed by number, so File1, Title1 and Length1 meet in one entry whatever their order in the
  // text, and File10 comes after File2, as it would not if sorted as text. A repeated key
  // overwrites the earlier value.
  std::map<long, entry> entries;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    line = blank_trimmed(line);
    size_t eq = line.find('=');
    if (line.empty() || line[0] == '[' || line[0] == ';' || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = blank_trimmed(line.substr(eq + 1));
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t digits = key.find_first_of("0123456789");
    if (digits == std::string::npos || digits == 0) continue;  // NumberOfEntries, Version
    char* end = nullptr;
    long n = std::strtol(key.c_str() + digits, &end, 10);
    // The number must be positive and end the key; once the map holds more than 100000 entries,
    // further lines are passed over, which bounds its size.
    if (*end || n <= 0 || entries.size() > 100000) continue;
    std::string what = key.substr(0, digits);
    entry& e = entries[n];
    if (what == "file") {
      e.file = value;
      e.line = number;
    } else if (what == "title") {
      e.title = value;
    } else if (what == "length") {
      long s = std::strtol(value.c_str(), &end, 10);
      // Below 100 hours (360000 seconds) the value fits an int; trailing text or a negative length
      // such as -1 counts as unknown.
      e.seconds = *end == '\0' && s >= 0 && s < 100 * 3600 ? static_cast<int>(s) : -1;
    }
  }
  std::vector<audio_tags> all_tags;
  for (const auto& [n, e] : entries) {
    // A number with a title or length but no file is no entry.
    if (e.file.empty()) continue;
    track t;
    t.where = std::to_string(e.line);
    audio_tags tags;
    bool tagged = read_tags && read_tags(e.file, tags);
    if (tagged) all_tags.push_back(tags);
    if (!e.title.empty()) {
      split_artist(e.title, t);
    } else if (tagged && !tags.title.empty()) {
      t.title = tags.title;
      t.artist = tags.artist;
    } else {
      t.title = file_stem(e.file);
      out.notes.push_back(t.where + ": no title, so the file's name");
    }
    // The playlist's length wins, 0 included; a tag's is rounded to the nearest second, so 224.6
    // becomes 225.
    t.seconds = e.seconds >= 0 ? e.seconds : tagged && tags.seconds >= 0 ? static_cast<int>(tags.seconds + 0.5) : -1;
    out.tracks.push_back(t);
  }
  if (out.tracks.empty()) return pc::fail("a playlist without an entry");
  album_from_tags(all_tags, out.tracks, out);
  return out;
}

}  // namespace

pc::result<track_list> parse_playlist(const std::string& raw, const tag_reader& read_tags) {
  track_list out;
  std::string text = text_as_utf8(raw, out.notes);
  // A PLS file is known by its first line, whatever its name.
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && text.size() - first >= 10) {
    std::string head = text.substr(first, 10);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Notes made while decoding go along, and the text is read again from its start so that line
    // numbers count any leading blank lines.
    if (head == "[playlist]") return parse_pls(text, std::move(out.notes), read_tags);
  }
  std::istringstream in(text);
  bool have_info = false;
  std::string playlist_title;
  std::vector<audio_tags> all_tags;
  int info_seconds = -1;
  std::string info_title;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    line = blank_trimmed(line);
    if (line.empty()) continue;
    if (line.rfind("#EXTINF:", 0) == 0) {
      // "#EXTINF:225,Artist - Title" (attributes may stand before the comma).
      std::string info = line.substr(8);
      size_t comma = info.find(',');
      std::string length = info.substr(0, comma == std::string::npos ? info.size() : comma);
      char* end = nullptr;
      long s = std::strtol(length.c_str(), &end, 10);
      // strtol stops at the first character that is no digit, so "225 key=x" still gives 225; -1
      // or no number at all gives unknown.
      info_seconds = end != length.c_str() && s >= 0 && s < 100 * 3600 ? static_cast<int>(s) : -1;
      info_title = comma == std::string::npos ? "" : blank_trimmed(info.substr(comma + 1));
      have_info = true;
      continue;
    }
    if (line.rfind("#PLAYLIST:", 0) == 0) {
      playlist_title = blank_trimmed(line.substr(10));
      continue;
    }
    if (line[0] == '#') continue;
    track t;
    t.where = std::to_string(number);
    audio_tags tags;
    // Every file's tags: the album and its artist are the side's.
    bool tagged = read_tags && read_tags(line, tags);
    if (tagged) all_tags.push_back(tags);
    if (have_info && !info_title.empty()) {
      split_artist(info_title, t);
    } else if (tagged && !tags.title.empty()) {
      t.title = tags.title;
      t.artist = tags.artist;
    } else {
      t.title = file_stem(line);
      out.notes.push_back(t.where + ": no title, so the file's name");
    }
    if (have_info && info_seconds >= 0)
      t.seconds = info_seconds;
    else if (tagged && tags.seconds >= 0)
      t.seconds = static_cast<int>(tags.seconds + 0.5);
    out.tracks.push_back(t);
    // An #EXTINF line describes the next path alone; without this reset a later entry lacking one
    // would take the previous title.
    have_info = false;
    info_seconds = -1;
    info_title.clear();
  }
  if (out.tracks.empty()) return pc::fail("a playlist without an entry");
  album_from_tags(all_tags, out.tracks, out);
  // Runs after album_from_tags, so the playlist's own title serves only when the tags gave no
  // album.
  if (out.album.empty()) out.album = playlist_title;
  return out;
}
