// A cassette deck's tape counter: how its reading goes with the time from
// the start of a side.
//
//   reel    the counter counts turns of a reel, so it runs faster at the
//           start of a side than at the end: t = c²/A + c/B
//   linear  a real-time or linear counter: c = rate · t
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"

struct deck_profile {
  std::string name;
  std::string model = "reel";  // "reel" or "linear"
  std::string tape;            // the tape it is for ("C90"), or ""
  double a = 0, b = 0;         // reel: 1/A and 1/B, so t = a·c² + b·c
  double rate = 0;             // linear: counter units a second
  std::vector<std::pair<double, double>> points;  // (counter, seconds) read off the deck
};

// Seconds from the side's start at a counter reading, and the reading at a
// time (the model's inverse).
double deck_seconds(const deck_profile& d, double counter);
double deck_counter(const deck_profile& d, double seconds);

// Fits d's model to d.points by least squares (in seconds): a reel needs
// two points at different readings, a linear counter one. The largest
// difference of a point from the curve in seconds, or what is wrong.
pc::result<double> deck_fit(deck_profile& d);

// "C90" → 90 (minutes of both sides), "C46", "C120", any "C<minutes>";
// else what is wrong with the name, in words with the range ("a tape is C
// and its minutes, C2 to C240 (C46, C60, C90, C120)").
pc::result<int> tape_minutes(const std::string& name);
// Whether a counter reading is four digits, or what is wrong with it ("a
// tape counter has four digits, 0000 to 9999", at the reading).
pc::result<> counter_check(const std::string& reading);

// "15:40", "1:02:03" or plain seconds ("940") → seconds; -1 when none.
double time_seconds(const std::string& text);
// Seconds as "M:SS" ("1:02:03" past an hour), rounded to the second.
std::string time_text(double seconds);
