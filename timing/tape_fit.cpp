/*
 * Divides a list of songs between the two sides of a cassette and gives them counter readings or
 * start times. The plan carries the side's length, the leader, the gap and the song limit through
 * each step, so tape_plan_for has to fill in the tape before place_on_tape can fit songs to it. A
 * side given by the caller or marked on a song comes first, then fitting by length, then plain
 * counting. The finished sides then pass the same checks before their counts are written. Problems
 * end the work with an error, while remarks are appended to the caller's notes.
 */
#include "timing/tape_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const char* side_name(int side) { return side == 0 ? "A" : "B"; }

std::string named(const track& t) { return t.where + ": \"" + t.title + "\""; }

// What songs take on a side with the leader and the gaps between them.
long length_of(const std::vector<track>& songs, size_t from, size_t to, const tape_plan& plan) {
  // An empty side takes no time at all, not even the leader.
  if (from == to) return 0;
  // With a leader of 5 and a gap of 4, songs of 100 and 200 s take 5 + 100 + 4 + 200 = 309 s: no
  // gap follows the last song.
  long total = plan.leader;
  // A song of no known length (placed last with --force) counts as none.
  for (size_t i = from; i < to; ++i)
    total += std::max(songs[i].seconds, 0) + (i > from ? plan.gap : 0);
  return total;
}

std::string tape_words(const tape_plan& plan) {
  return "a " + plan.tape + " side (" + time_text(plan.side_seconds) + ")";
}

// Each song's count: its start through the plan's counter.
std::string readings(std::vector<track>& side, const tape_plan& plan,
                     std::vector<std::string>& notes) {
  // The counts that came with the songs stay as they are.
  if (plan.counter == counter_from::list) return {};
  long start = plan.leader;
  bool known = true;
  for (size_t i = 0; i < side.size(); ++i) {
    track& t = side[i];
    if (!t.count.empty())
      notes.push_back(t.where + ": counter reading " + t.count + " replaced by the song's start");
    t.count.clear();
    // The loop goes on after the start is lost, so that the old counts of the later songs are
    // still cleared.
    if (!known) continue;
    if (plan.counter == counter_from::time) {
      // Minutes and seconds get two digits each: a start at 754 s gives 1234, and 5999 s gives
      // 9959, the last that fits.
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
      // For a time the deck's counter never reaches, deck_counter returns 1e9, which ends in the
      // error below too.
      long c = std::lround(deck_counter(plan.deck, static_cast<double>(start)));
      if (c > 9999)
        return named(t) + ": the counter of deck " + plan.deck.name + " would read " +
               std::to_string(c) + " at its start, past 9999";
      char four[24];
      std::snprintf(four, sizeof four, "%04ld", c);
      t.count = four;
    }
    // This song keeps its own count, since its start is known; only the starts after it are lost.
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

// One song of unknown length makes the whole side's length unknown, returned as -1.
long side_length(const std::vector<track>& side, const tape_plan& plan) {
  for (const track& t : side)
    if (t.seconds < 0) return -1;
  return length_of(side, 0, side.size(), plan);
}

namespace {

// A side's length for the fit: the songs of known length.
long known_length(const std::vector<track>& side, const tape_plan& plan) {
  return length_of(side, 0, side.size(), plan);
}

}  // namespace

pc::result<> tape_plan_for(const std::string& tape, int extra, tape_plan& plan) {
  pc::result<int> minutes = tape_minutes(tape);
  if (!minutes) return minutes.error();
  plan.tape = "C" + std::to_string(*minutes);
  // The minutes cover both sides, so each minute gives a side 30 seconds: C90 is 2700 s, plus
  // extra.
  plan.side_seconds = *minutes * 30 + extra;
  return {};
}

pc::result<tape_sides> place_on_tape(const std::vector<track>& given, int sides_given,
                                     const tape_plan& plan, std::vector<std::string>& notes) {
  tape_sides out;
  // A side length of 0 or less means that no tape was chosen.
  bool tape = plan.side_seconds > 0;
  if (tape && given.empty()) return pc::fail("no songs to fit to the tape");
  for (const track& t : given)
    if (t.seconds == 0) notes.push_back(t.where + ": a duration of 0:00");
  // A song that ends where nobody knows is fitted only with --force, and
  // then placed last (after every song of known length, in their order),
  // where its end is the tape's.
  std::vector<track> songs;
  std::vector<track> unknown;
  for (const track& t : given) (tape && t.seconds < 0 ? unknown : songs).push_back(t);
  if (!unknown.empty() && !plan.force)
    return pc::fail(named(unknown[0]) + ": no duration, so it cannot be fitted to the tape " +
                    "(--force places it last)");
  for (const track& t : unknown) {
    notes.push_back(named(t) + ": no duration: placed last, its end not known");
    songs.push_back(t);
  }
  // A single marked song turns the fitting off for all of them. Unmarked songs then go to side A,
  // and sides_given, when not negative, overrides every mark. Both values index the two sides, so
  // they must be 0 or 1 when set.
  bool marked = sides_given >= 0;
  for (const track& t : songs) marked = marked || t.side >= 0;
  if (marked) {
    for (const track& t : songs) out.side[sides_given >= 0 ? sides_given : t.side < 0 ? 0 : t.side].push_back(t);
  } else if (tape) {
    // Side A in order while it holds them, then side B. With --force a
    // song that does not fit is left out and the later ones still placed.
    std::vector<track> placed;
    size_t split = 0;  // where side B starts in placed
    int side = 0;
    auto fits = [&](const std::vector<track>& l, size_t from, size_t to) {
      return static_cast<int>(to - from) <= plan.max_songs &&
             length_of(l, from, to, plan) <= plan.side_seconds;
    };
    std::vector<std::string> left_out;
    for (size_t i = 0; i < songs.size(); ++i) {
      const track& t = songs[i];
      // The song is added on trial, so that fits can measure the side with it, and taken off again
      // below if it has no place.
      placed.push_back(t);
      size_t from = side == 0 ? 0 : split;
      if (fits(placed, from, placed.size())) continue;
      // Side B opens with the first song that no longer fits on A but fits on an empty side. Side
      // A is never returned to, which keeps the order: with 2700 s a side and no leader or gap,
      // 1500 and 1000 go on A, 400 opens B, and a following 100 goes on B although A has 200 s
      // free.
      if (side == 0 && fits(placed, placed.size() - 1, placed.size())) {
        side = 1;
        split = placed.size() - 1;
        continue;
      }
      placed.pop_back();
      std::string why;
      if (length_of(songs, i, i + 1, plan) > plan.side_seconds)
        why = time_text(t.seconds) + " is longer than a " + plan.tape + " side, " +
              time_text(plan.side_seconds);
      else if (static_cast<int>(placed.size() - split) >= plan.max_songs)
        why = "side B already has " + std::to_string(plan.max_songs) +
              " songs, the most a side of the label holds";
      else
        why = "does not fit on " + tape_words(plan) + " after the songs before";
      left_out.push_back(named(t) + ": " + why);
    }
    if (!plan.force && !left_out.empty()) {
      size_t more = left_out.size() - 1;
      return pc::fail(left_out[0] + (more ? " (and " + std::to_string(more) +
                                                (more == 1 ? " song more" : " songs more") +
                                                "; --force leaves them out)"
                                          : std::string(" (--force leaves it out)")));
    }
    // Side B was never opened, so split is still 0 and would put every song there.
    if (side == 0) split = placed.size();
    if (plan.balance) {
      // Tries every cut of the same order and keeps the one with the least difference, the
      // earliest on a tie. Songs of 600, 500 and 400 s, with no leader or gap, are cut after the
      // first: 600 against 900 differs by 300, while a cut after the second differs by 700.
      long best = -1;
      size_t n = placed.size();
      for (size_t k = 0; k <= n; ++k) {
        if (!fits(placed, 0, k) || !fits(placed, k, n)) continue;
        long d = std::labs(length_of(placed, 0, k, plan) - length_of(placed, k, n, plan));
        if (best < 0 || d < best) {
          best = d;
          split = k;
        }
      }
    }
    for (std::string& words : left_out) notes.push_back(words + ": left out");
    out.side[0].assign(placed.begin(), placed.begin() + static_cast<std::ptrdiff_t>(split));
    out.side[1].assign(placed.begin() + static_cast<std::ptrdiff_t>(split), placed.end());
  } else {
    // No tape, no marks: a side's worth on side A, the rest on side B.
    for (size_t i = 0; i < songs.size(); ++i)
      out.side[i < static_cast<size_t>(plan.max_songs) ? 0 : 1].push_back(songs[i]);
  }
  // Fitted sides already meet both limits; marked songs and songs placed by count are first
  // measured here.
  for (int s = 0; s < 2; ++s) {
    const std::vector<track>& side = out.side[s];
    if (side.size() > static_cast<size_t>(plan.max_songs)) {
      return pc::fail(side[static_cast<size_t>(plan.max_songs)].where + ": more than " +
                      std::to_string(plan.max_songs) +
                      (sides_given >= 0 ? std::string(" songs on a side")
                                        : std::string(" songs on side ") + side_name(s)) +
                      ", the most a side of the label holds");
    }
    if (tape && known_length(side, plan) > plan.side_seconds) {
      return pc::fail(std::string("side ") + side_name(s) + " is " +
                      time_text(known_length(side, plan)) + ", longer than " + tape_words(plan));
    }
  }
  // Each side's starts count from its own leader, so the songs must be in their final places by
  // now.
  for (int s = 0; s < 2; ++s)
    if (std::string problem = readings(out.side[s], plan, notes); !problem.empty()) {
      return pc::fail(problem);
    }
  // With a tape, how the sides came out.
  if (tape)
    for (int s = 0; s < 2; ++s)
      if (sides_given < 0 || sides_given == s)
        notes.push_back(std::string(" side ") + side_name(s) + ": " +
                        std::to_string(out.side[s].size()) +
                        (out.side[s].size() == 1 ? " song, " : " songs, ") +
                        (side_length(out.side[s], plan) < 0 ? "more than " : "") +
                        time_text(known_length(out.side[s], plan)) + " of " + tape_words(plan));
  return out;
}
