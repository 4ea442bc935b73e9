#include "exchange/tagged_folder.h"

#include <algorithm>
#include <cmath>
#include <tuple>

track_list songs_from_tags(std::vector<audio_tags> files, bool drop_artist) {
  track_list out;
  // A file without a disc number is on the first disc.
  for (audio_tags& f : files) f.disc = std::max(f.disc, 1);
  std::stable_sort(files.begin(), files.end(), [](const audio_tags& a, const audio_tags& b) {
    return std::tie(a.disc, a.number, a.file) < std::tie(b.disc, b.number, b.file);
  });
  if (files.empty()) {
    out.error = "no audio file";
    return out;
  }
  // The album's: the first tagged one (notes name files of other albums).
  for (const audio_tags& f : files)
    if (!f.album.empty()) {
      out.album = f.album;
      break;
    }
  for (const audio_tags& f : files)
    if (!f.album_artist.empty()) {
      out.artist = f.album_artist;
      break;
    }
  // Else the one artist of every file that names one.
  if (out.artist.empty()) {
    bool one = true;
    for (const audio_tags& f : files) {
      if (f.artist.empty()) continue;
      if (out.artist.empty()) out.artist = f.artist;
      one = one && f.artist == out.artist;
    }
    if (!one) out.artist.clear();
  }
  if (out.artist.empty()) {
    std::vector<track> by_artist;
    for (const audio_tags& f : files) {
      track t;
      t.artist = f.artist;
      by_artist.push_back(t);
    }
    out.artist = common_artist(by_artist);
  }
  for (const audio_tags& f : files) {
    track t;
    t.where = f.file;
    (void)drop_artist;  // the song's line is made later (song_line)
    t.title = f.title.empty() ? file_stem(f.file) : f.title;
    t.artist = f.artist;
    if (f.title.empty()) out.notes.push_back(f.file + ": no title, so the file's name");
    if (!f.album.empty() && f.album != out.album)
      out.notes.push_back(f.file + ": of another album (\"" + f.album + "\")");
    if (f.seconds >= 0) t.seconds = static_cast<int>(std::lround(f.seconds));
    out.tracks.push_back(t);
  }
  return out;
}
