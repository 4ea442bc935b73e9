// A side's songs from a plain text track list, one song a line.
#pragma once
#include <string>
#include <vector>

struct track {
  std::string title;  // UTF-8, numbering and trailing readings gone
  std::string count;  // a four-digit counter reading, or ""
  int line = 0;       // where it stood in the list (1 = first)
  int side = 0;       // 0 side A, 1 side B
};

struct track_list {
  std::vector<track> tracks;
  std::string error;               // "12: more than 14 songs" style, "" when fine
  std::vector<std::string> notes;  // what was dropped or could not be done
};

// Blank lines are skipped. "1." / "01 -" / "3)" numbering at the start is
// dropped; a trailing counter reading ("0125") becomes the count; a trailing
// duration ("3:45", "(3:45)", "1:02:03") is dropped, or with
// times_as_counter the durations are summed into each song's start as
// minutes and seconds ("0000", "0345", ...). More than max_songs songs is an
// error naming the line.
//
// both_sides: one list for the whole tape. A heading on a line of its own
// ("Side A", "Side B:", "A:", "B:") puts the songs after it on that side;
// without headings the first max_songs go to side A and the rest to B.
// Each side's start times begin at its own start; more than max_songs on a
// side is an error naming the line. Without both_sides a heading is a song
// like any other line. drop_artist keeps only the title of "Artist - Title".
track_list parse_track_list(const std::string& text, bool times_as_counter, int max_songs,
                            bool both_sides = false, bool drop_artist = false);
