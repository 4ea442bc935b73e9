// What zentrov timing --json writes of a label: its songs' counts and start
// times, side by side, as text.
#pragma once
#include <string>
#include <vector>

struct timing_song {
  std::string title, count;  // UTF-8
  long start_seconds = -1;   // -1: no start time
  long seconds = -1;         // its length, -1 when unknown
};

struct timing_side {
  const char* side;  // "A" or "B"
  std::vector<timing_song> songs;
  long last_start_seconds = -1;  // -1: no counts
  long recorded_seconds = -1;    // -1: not known
  bool has_left = false;
  long left_seconds = 0;
};

// The record of one label file, indented by two; bytes of file that are no
// UTF-8 are each U+FFFD.
std::string timing_json_text(const std::string& file, const std::vector<timing_side>& sides);
