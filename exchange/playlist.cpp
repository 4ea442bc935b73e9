#include "exchange/playlist.h"

#include <cstdlib>
#include <sstream>

track_list parse_playlist(const std::string& raw, bool drop_artist, const tag_reader& read_tags) {
  track_list out;
  std::istringstream in(text_as_utf8(raw, out.notes));
  bool have_info = false;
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
      info_seconds = end != length.c_str() && s >= 0 && s < 100 * 3600 ? static_cast<int>(s) : -1;
      info_title = comma == std::string::npos ? "" : blank_trimmed(info.substr(comma + 1));
      have_info = true;
      continue;
    }
    if (line[0] == '#') continue;
    track t;
    t.where = std::to_string(number);
    audio_tags tags;
    bool tagged = false;
    if (!have_info || info_title.empty() || info_seconds < 0) tagged = read_tags && read_tags(line, tags);
    if (have_info && !info_title.empty()) {
      t.title = drop_artist ? without_artist(info_title) : info_title;
    } else if (tagged && !tags.title.empty()) {
      t.title = song_title(tags.artist, tags.title, "", drop_artist);
    } else {
      t.title = file_stem(line);
      out.notes.push_back(t.where + ": no title, so the file's name");
    }
    if (have_info && info_seconds >= 0)
      t.seconds = info_seconds;
    else if (tagged && tags.seconds >= 0)
      t.seconds = static_cast<int>(tags.seconds + 0.5);
    out.tracks.push_back(t);
    have_info = false;
    info_seconds = -1;
    info_title.clear();
  }
  if (out.tracks.empty()) out.error = "a playlist without an entry";
  return out;
}
