// From songs with durations to a tape's two sides: which side each goes
// on, whether the sides fit, and the counter reading at each song's start.
#pragma once
#include <string>
#include <vector>

#include "timing/deck.h"
#include "timing/track_list.h"

enum class counter_from {
  list,  // the readings the source gave, if any
  time,  // the start time as minutes and seconds (MMSS)
  deck,  // the deck profile's reading at the start
};

struct tape_plan {
  int side_seconds = 0;  // what a side holds; 0: no tape given
  std::string tape;      // its name for messages ("C90")
  int leader = 0;        // seconds before a side's first song
  int gap = 0;           // seconds between songs
  bool balance = false;  // split where the sides come out closest
  bool force = false;    // leave out what does not fit, and say so
  counter_from counter = counter_from::list;
  deck_profile deck;
  int max_songs = 14;
};

// A side's songs and their readings, after the plan.
struct tape_sides {
  std::vector<track> side[2];
};

// songs: one list for the tape (sides_given < 0: the sides it marks, else
// the tape's fit, else max_songs to side A and the rest to side B), or one
// side's list (sides_given 0 or 1). What was noted on the way ("12: ..." as
// track_list's) goes to notes, also when the songs do not fit.
pc::result<tape_sides> place_on_tape(const std::vector<track>& songs, int sides_given,
                                     const tape_plan& plan, std::vector<std::string>& notes);

// A side's length from its first song's start to its last song's end
// (leader and gaps included), when every duration is known; -1 otherwise.
long side_length(const std::vector<track>& side, const tape_plan& plan);

// "C90" as a plan's side length (half the minutes) plus extra seconds;
// else what is wrong with the name (tape_minutes).
pc::result<> tape_plan_for(const std::string& tape, int extra, tape_plan& plan);
