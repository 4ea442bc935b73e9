/*
 * Makes a side's songs from audio tags and settles its title and artist. songs_from_tags sorts the
 * files and builds the songs before it calls album_from_tags, whose fallback looks at the songs'
 * artists. The notes come last, since they compare each file with the album chosen.
 */
#include "exchange/tagged_folder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

void album_from_tags(const std::vector<audio_tags>& files, const std::vector<track>& tracks,
                     track_list& out) {
  std::map<std::string, size_t> albums;
  for (const audio_tags& a : files)
    if (!a.album.empty()) ++albums[a.album];
  if (!albums.empty()) {
    auto best = albums.begin();
    // Only a higher count replaces the best, so on a tie the album first in the map's byte order
    // wins.
    for (auto it = albums.begin(); it != albums.end(); ++it)
      if (it->second > best->second) best = it;
    out.album = best->first;
    // The first file of the chosen album with an album artist decides; files of other albums have
    // no say.
    for (const audio_tags& a : files)
      if (a.album == out.album && !a.album_artist.empty()) {
        out.artist = a.album_artist;
        return;
      }
  }
  out.artist = common_artist(tracks);
}

pc::result<track_list> songs_from_tags(std::vector<audio_tags> files) {
  // Done before sorting, so that files without a disc number mix with those marked disc 1.
  track_list out;
  // A file without a disc number is on the first disc.
  for (audio_tags& f : files) f.disc = std::max(f.disc, 1);
  std::stable_sort(files.begin(), files.end(), [](const audio_tags& a, const audio_tags& b) {
    return std::tie(a.disc, a.number, a.file) < std::tie(b.disc, b.number, b.file);
  });
  if (files.empty()) return pc::fail("no audio file");
  for (const audio_tags& f : files) {
    track t;
    t.where = f.file;
    t.title = f.title.empty() ? file_stem(f.file) : f.title;
    t.artist = f.artist;
    if (f.seconds >= 0) t.seconds = static_cast<int>(std::lround(f.seconds));
    out.tracks.push_back(t);
  }
  album_from_tags(files, out.tracks, out);
  for (const audio_tags& f : files) {
    if (f.title.empty()) out.notes.push_back(f.file + ": no title, so the file's name");
    if (!f.album.empty() && f.album != out.album)
      out.notes.push_back(f.file + ": of another album (\"" + f.album + "\")");
  }
  return out;
}
