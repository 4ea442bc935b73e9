// What an audio file's tags say, as the importers use it (read by the
// commands through TagLib; the importers never open a file themselves).
#pragma once
#include <functional>
#include <string>
#include <vector>

struct audio_tags {
  std::string file;  // as named (a playlist's line, a folder's entry)
  std::string title, artist, album, album_artist;  // UTF-8, "" when not tagged
  int disc = 0, number = 0;                        // 0 when not tagged
  double seconds = -1;                             // the length, -1 when unknown
  // A picture embedded in the file ("" none): its front cover, else the
  // first picture it holds.
  std::string picture;
  bool picture_is_front = false;
};

// Reads the tags of a file; false when it is no audio file it can read.
using tag_reader = std::function<bool(const std::string& file, audio_tags& out)>;
