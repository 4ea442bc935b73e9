/*
 * Divides songs between the two sides of a tape and works out each song's counter reading.
 * place_on_tape follows marked sides if there are any, else fills by the tape's length, else by
 * the number of songs. It then checks both sides against the limits, and only when both are final
 * does readings turn start times into counts. A problem ends the work with out.error set, while
 * lesser matters become notes. All lengths are in seconds, and -1 is an unknown duration.
 */
#include "exchange/tape_fit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const char* side_name(int side) { return side == 0 ? "A" : "B"; }

std::string named(const track& t) { return t.where + ": \"" + t.title + "\""; }

// What songs take on a side with the leader and the gaps between them.
long length_of(const std::vector<track>& songs, size_t from, size_t to, const tape_plan& plan) {
  // An empty side takes no time, not even the leader. Otherwise there is one gap fewer than songs:
  // leader 5, gap 2 and songs of 200 and 180 make 387. Durations must be known, as a -1 would be
  // added like any other.
  if (from == to) return 0;
  long total = plan.leader;
  for (size_t i = from; i < to; ++i) total += songs[i].seconds + (i > from ? plan.gap : 0);
  return total;
}

std::string tape_words(const tape_plan& plan) {
  return "a " + plan.tape + " side (" + time_text(plan.side_seconds) + ")";
}

// Each song's count: its start through the plan's counter.
std::string readings(std::vector<track>& side, const tape_plan& plan,
                     std::vector<std::string>& notes) {
  // The list's own counts stay as they are.
  if (plan.counter == counter_from::list) return {};
  long start = plan.leader;
  bool known = true;
  for (size_t i = 0; i < side.size(); ++i) {
    track& t = side[i];
    if (!t.count.empty())
      notes.push_back(t.where + ": counter reading " + t.count + " replaced by the song's start");
    t.count.clear();
    // Once a start is unknown so are all later ones, but the loop goes on so that their old counts
    // are still cleared.
    if (!known) continue;
    if (plan.counter == counter_from::time) {
      // Four digits hold at most 99:59. With leader 5, gap 2 and a first song of 200, the second
      // starts at 207 and gets "0327".
      if (start <= 99 * 60 + 59) {
        char mmss[24];
        std::snprintf(mmss, sizeof mmss, "%02ld%02ld", start / 60, start % 60);
        t.count = mmss;
      } else {
        notes.push_back(t.where + ": starts after 99:59, no start time");
        known = false;
        continue;
      }
    } else {
      long c = std::lround(deck_counter(plan.deck, static_cast<double>(start)));
      // Unlike a start time past 99:59, which costs a note and the count, this is returned as an
      // error and stops the placing.
      if (c > 9999)
        return named(t) + ": the counter of deck " + plan.deck.name + " would read " +
               std::to_string(c) + " at its start, past 9999";
      char four[24];
      std::snprintf(four, sizeof four, "%04ld", c);
      t.count = four;
    }
    // The song itself has its count by now, since its start was known; its missing duration
    // affects only those after it.
    if (t.seconds < 0) {
      if (i + 1 < side.size())
        notes.push_back(t.where + ": no duration, so the songs after it have no start time");
      known = false;
      continue;
    }
    start += t.seconds + plan.gap;
  }
  return {};
}

}  // namespace

long side_length(const std::vector<track>& side, const tape_plan& plan) {
  for (const track& t : side)
    if (t.seconds < 0) return -1;
  return length_of(side, 0, side.size(), plan);
}

bool tape_plan_for(const std::string& tape, int extra, tape_plan& plan) {
  int minutes = tape_minutes(tape);
  if (minutes == 0) return false;
  plan.tape = "C" + std::to_string(minutes);
  // Half the tape's minutes in seconds, minutes * 60 / 2: a C90 gives 2700, and extra is added to
  // that.
  plan.side_seconds = minutes * 30 + extra;
  return true;
}

tape_sides place_on_tape(const std::vector<track>& songs, int sides_given, const tape_plan& plan) {
  tape_sides out;
  bool tape = plan.side_seconds > 0;
  if (tape)
    for (const track& t : songs)
      if (t.seconds < 0) {
        out.error = named(t) + ": no duration, so it cannot be fitted to the tape";
        return out;
      }
  bool marked = sides_given >= 0;
  // One marked song is enough for the marks to rule the whole list.
  for (const track& t : songs) marked = marked || t.side >= 0;
  if (marked) {
    // sides_given overrides the songs' own marks; without it, an unmarked song among marked ones
    // goes to side A.
    for (const track& t : songs) out.side[sides_given >= 0 ? sides_given : t.side < 0 ? 0 : t.side].push_back(t);
  } else if (tape) {
    size_t n = songs.size(), split = 0;
    // Tests the songs from from up to but not including to, as one side; an empty range takes no
    // time.
    auto fits = [&](size_t from, size_t to) {
      return static_cast<int>(to - from) <= plan.max_songs &&
             length_of(songs, from, to, plan) <= plan.side_seconds;
    };
    // Side A in order while it holds them, then side B.
    while (split < n && fits(0, split + 1)) ++split;
    size_t end = split;
    while (end < n && fits(split, end + 1)) ++end;
    // Balancing is tried only when every song fits, and never changes the order. On a C60 without
    // leader or gaps, four songs of 600 seconds first split 3 and 1; splitting 2 and 2 brings the
    // difference from 1200 to 0. On a tie the earliest split stays.
    if (plan.balance && end == n) {
      long best = -1;
      for (size_t k = 0; k <= n; ++k) {
        if (!fits(0, k) || !fits(k, n)) continue;
        long d = std::labs(length_of(songs, 0, k, plan) - length_of(songs, k, n, plan));
        if (best < 0 || d < best) {
          best = d;
          split = k;
        }
      }
    }
    // Everything from end on is left out, even a later song short enough to fit, because the order
    // is kept.
    if (end < n) {
      std::string left = named(songs[end]);
      if (n - end > 1) left += " to " + named(songs[n - 1]);
      std::string words = left + ": " + (n - end > 1 ? "do" : "does") + " not fit on " +
                          tape_words(plan) + " after the songs before";
      if (!plan.force) {
        out.error = words + " (--force leaves them out)";
        return out;
      }
      out.notes.push_back(words + ": left out");
    }
    out.side[0].assign(songs.begin(), songs.begin() + static_cast<std::ptrdiff_t>(split));
    out.side[1].assign(songs.begin() + static_cast<std::ptrdiff_t>(split),
                       songs.begin() + static_cast<std::ptrdiff_t>(end));
  } else {
    // No tape, no marks: a side's worth on side A, the rest on side B.
    for (size_t i = 0; i < songs.size(); ++i)
      out.side[i < static_cast<size_t>(plan.max_songs) ? 0 : 1].push_back(songs[i]);
  }
  // Marked sides have not been measured until here. Without a tape or marks, side B takes all the
  // remaining songs, so too many of them are also caught here.
  for (int s = 0; s < 2; ++s) {
    const std::vector<track>& side = out.side[s];
    if (side.size() > static_cast<size_t>(plan.max_songs)) {
      // The song named is the first one too many: its index equals max_songs.
      out.error = side[static_cast<size_t>(plan.max_songs)].where + ": more than " +
                  std::to_string(plan.max_songs) +
                  (sides_given >= 0 ? std::string(" songs on a side")
                                    : std::string(" songs on side ") + side_name(s));
      return out;
    }
    if (tape && side_length(side, plan) > plan.side_seconds) {
      out.error = std::string("side ") + side_name(s) + " is " + time_text(side_length(side, plan)) +
                  ", longer than " + tape_words(plan);
      return out;
    }
  }
  for (int s = 0; s < 2; ++s)
    if (std::string problem = readings(out.side[s], plan, out.notes); !problem.empty()) {
      out.error = problem;
      return out;
    }
  // With a tape, how the sides came out.
  if (tape)
    for (int s = 0; s < 2; ++s)
      if (sides_given < 0 || sides_given == s)
        out.notes.push_back(std::string(" side ") + side_name(s) + ": " +
                            std::to_string(out.side[s].size()) +
                            (out.side[s].size() == 1 ? " song, " : " songs, ") +
                            time_text(side_length(out.side[s], plan)) + " of " + tape_words(plan));
  return out;
}
