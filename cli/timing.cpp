// zentrov timing: where each song of a label starts on the tape, from its
// counter reading through a deck's profile, and what is left of each side.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>


#include "cli/command_support.h"
#include "cli/commands.h"
#include "collection/output.h"
#include "collection/voice.h"
#include "collection/walk.h"
#include "exchange/label_text.h"
#include "exchange/playlist.h"
#include "exchange/shown_text.h"
#include "exchange/timing_json.h"
#include "label/fields.h"
#include "tags/audio_files.h"
#include "timing/deck.h"
#include "timing/track_list.h"

namespace {

// An empty string means the option was not given: that is how pick_deck falls back on the settings
// and run_timing on the deck's own tape. extra is in seconds per side.
struct timing_options {
  std::vector<std::string> paths;
  std::string deck, counter, tape, tracks, m3u;
  int extra = 0;
  bool json = false;
};

// The deck the counts are read through: named (--deck, --counter
// deck:NAME), else the settings' default_deck; never guessed. False after
// saying which choices there are.
bool pick_deck(const settings_file& settings, const timing_options& o, bool& by_time,
               deck_profile& deck) {
  std::string counter = o.counter;
  std::string name = o.deck;
  if (counter.rfind("deck:", 0) == 0) {
    // Naming the same deck both ways is accepted; only two different names are an error.
    if (!name.empty() && name != counter.substr(5)) {
      say("timing: --deck " + name + " and --counter " + counter + " name two decks");
      return false;
    }
    name = counter.substr(5);
    // Cleared so that the checks below meet only "time", nothing, or a word they refuse.
    counter.clear();
  }
  by_time = counter == "time";
  if (!counter.empty() && !by_time) {
    say("timing: --counter " + counter + ": time (the counts are MMSS) or deck:NAME");
    return false;
  }
  // With time no profile is needed: deck stays as the caller passed it, and a --deck given as well
  // is not looked up.
  if (by_time) return true;
  if (name.empty()) name = settings.default_deck;
  if (name.empty()) {
    std::string decks;
    for (const auto& [n, d] : settings.decks) decks += (decks.empty() ? "" : ", ") + n;
    say("timing: which counter are the counts? --counter time (start times as MMSS)" +
        (decks.empty() ? std::string(", or a deck fitted with zentrov deck fit")
                       : ", or --deck NAME (" + decks + "; default_deck = \"NAME\" in the "
                         "settings picks one)"));
    return false;
  }
  auto it = settings.decks.find(name);
  if (it == settings.decks.end()) {
    say("timing: no deck \"" + name + "\" in the settings (zentrov deck list)");
    return false;
  }
  deck = it->second;
  return true;
}

// The durations of the songs the label was made from (--tracks): each
// label song's title as import put it into the field, and its seconds.
struct known_lengths {
  // Each song has two spellings that share one index into seconds and used, so matching either one
  // uses up the song for both.
  struct spelling {
    std::string field;  // as the label's field holds it
    size_t song;        // its song in seconds
  };
  std::vector<spelling> spellings;
  std::vector<int> seconds;
  std::vector<bool> used;
  // The duration of a song of this field not matched yet; -1 when none.
  int take(const char* field) {
    // The first unused match in list order wins, so two songs with the same title get their
    // durations in the order the list has them. The raw field is compared, not its trimmed text.
    // With no list read there are no spellings and the answer is -1.
    for (const spelling& s : spellings)
      if (!used[s.song] && s.field == field) {
        used[s.song] = true;
        return seconds[s.song];
      }
    return -1;
  }
};

// Settles the deck, the tape and the song lengths before any label is read, so a wrong option ends
// the command with 2, and a list that can't be read or parsed with 1, before anything is written
// to standard output. After that the status is whatever for_each_label leaves in it; a reading
// past the tape's end is said but does not change it.
int run_timing(const settings_file& settings, const timing_options& o) {
  deck_profile deck;
  bool by_time = false;
  if (!pick_deck(settings, o, by_time, deck)) return 2;
  std::string tape = deck.tape;
  if (!o.tape.empty()) {
    pc::result<int> minutes = tape_minutes(o.tape);
    if (!minutes) {
      say("timing: --tape " + o.tape + ": " + minutes.error().why);
      return 2;
    }
    std::string given = "C" + std::to_string(*minutes);
    // Only said, not refused: the given tape then decides the time left, while the deck's readings
    // are still checked against the deck's own tape through deck_end.
    if (!tape.empty() && given != tape)
      say("timing: --tape " + given + ": deck " + deck.name + " was fitted on a " + tape +
          "; its readings are taken as on a " + given);
    tape = given;
  }
  if (o.extra < 0 || o.extra > 600) {
    say("timing: --extra " + std::to_string(o.extra) + ": seconds from 0 to 600");
    return 2;
  }
  // (Both tapes are names that were checked: the deck's by the settings file.)
  int side_seconds = tape.empty() ? 0 : tape_minutes(tape).value_or(0) * 30 + o.extra;
  // The deck's own tape: a reading past its end is none this deck made.
  int deck_end = deck.tape.empty() ? 0 : tape_minutes(deck.tape).value_or(0) * 30;
  // Filled only when a list is given; otherwise every song's length stays unknown and no time left
  // is worked out.
  known_lengths lengths;
  const std::string& made_from = !o.tracks.empty() ? o.tracks : o.m3u;
  if (!o.tracks.empty() && !o.m3u.empty()) {
    say("timing: --tracks or --from-m3u, not both");
    return 2;
  }
  if (!made_from.empty()) {
    // At most 4 MiB is asked for. made_from is a reference to whichever option was given, so it
    // also serves below as the folder that a playlist's files are looked up beside.
    pc::result<std::string> list_text = read_text_file(made_from, 4 << 20);
    if (!worked_or_said(list_text)) return 1;
    const std::string& text = *list_text;
    pc::result<track_list> read =
        !o.tracks.empty() ? parse_track_list(text, true)
                          : parse_playlist(text, [&](const std::string& file, audio_tags& tags) {
                              return read_audio_tags(path_beside(made_from, file), tags);
                            });
    if (!read) {
      say("timing: " + made_from + ":" + read.message());
      return 1;
    }
    const track_list& list = *read;
    // Each song's line as import makes it (its artist on it where it is
    // not the side's), and its title alone (as --drop-artist makes it).
    for (const track& t : list.tracks) {
      // Both spellings go through put_field at the label's own width, so a title is compared in
      // the form the field holds and not as the list spells it. The index is taken before seconds
      // grows, which gives both spellings the same song.
      for (const std::string& line : {song_line(t, list.artist, {}), t.title}) {
        char field[song_width + 1];
        std::vector<std::string> ignored;
        put_field(field, song_width, line, "", false, ignored);
        lengths.spellings.push_back({field, lengths.seconds.size()});
      }
      lengths.seconds.push_back(t.seconds);
    }
    // Sized once the list is complete; take indexes it by song and relies on it being as long as
    // seconds.
    lengths.used.assign(lengths.seconds.size(), false);
  }
  // A count as seconds from the side's start; -1 when the field holds none.
  auto start_of = [&](const char* count) -> double {
    std::string c = field_text(count);
    // Exactly four digits count as a reading; a blank or partly filled field gives -1.
    if (c.size() != 4 || c.find_first_not_of("0123456789") != std::string::npos) return -1;
    int n = std::atoi(c.c_str());
    // 1234 is 12 * 60 + 34 = 754 seconds; 0375 has 75 for its seconds and so counts as no reading.
    if (by_time) return n % 100 < 60 ? n / 100 * 60 + n % 100 : -1;
    return deck_seconds(deck, n);
  };
  int status = 0;
  bool first = true;
  if (o.json) std::fputs("[", stdout);
  for_each_label(o.paths, false, status, [&](const std::string& file, const label_record& l) {
    std::vector<timing_side> sides;
    std::string text = shown_text(file) + "\n";
    for (int side = 0; side < 2; ++side) {
      timing_side s{side == 0 ? "A" : "B"};
      std::string lines;
      // The greatest start so far and the length of that song, -1 while unknown; the time left is
      // worked out from this pair.
      double last = -1;
      int last_length = -1;
      for (const label_field& f : label_fields()) {
        if (f.side != side || f.kind != field_kind::count) continue;
        const char* song = side == 0 ? l.songs_a[f.song] : l.songs_b[f.song];
        double start = start_of(f.in(l));
        // A row with neither title nor reading is skipped before take, so it can't use up a
        // length.
        if (field_text(song).empty() && start < 0) continue;
        // Taken for every remaining row, even one without a start, so that repeated titles stay in
        // step with the list, side A before side B.
        int length = lengths.take(song);
        // The latest start wins, not the last row: 0, 754, 300 leaves 754. On a tie the later row
        // wins, and with it its length.
        if (start >= 0 && start >= last) {
          last = start;
          last_length = length;
        }
        // The deck's own tape comes before --tape, and --extra is part of the end only where
        // side_seconds is used. 0 means no tape is known, and nothing is checked.
        double end = deck_end ? deck_end : side_seconds;
        if (start > end && end > 0)
          say("timing: " + file + ": side " + (side == 0 ? "A" : "B") + " song " +
              std::to_string(f.song + 1) + ": " + field_text(f.in(l)) + " is " + time_text(start) +
              (by_time ? std::string() : " on deck " + deck.name + "'s counter") +
              ", past the end of a " + (deck_end ? deck.tape : tape) + " side (" +
              time_text(end) + "); " +
              (by_time ? "no start time on that tape" : "no reading this deck could have made"));
        s.songs.push_back({field_text(song), field_text(f.in(l)), start < 0 ? -1 : std::lround(start),
                           length >= 0 ? static_cast<long>(length) : -1});
        // Only the count and the time go through the fixed buffer; the title is appended
        // afterwards, so its length can't cut the row.
        char row[160];
        std::snprintf(row, sizeof row, "  %-4s %8s  ", field_text(f.in(l)).c_str(),
                      start < 0 ? "" : time_text(start).c_str());
        lines += row + field_text(song) + "\n";
      }
      std::string title = field_text(side == 0 ? l.title_a : l.title_b);
      text += std::string("Side ") + (side == 0 ? "A" : "B") + (title.empty() ? "" : ": " + title) + "\n";
      // The text then leaves out the side's titles as well; the JSON still gets them through
      // s.songs.
      if (last < 0) {
        text += "  no counts\n";
      } else {
        text += lines;
        s.last_start_seconds = std::lround(last);
        // What is left is known only when the last song's length is.
        if (last_length < 0) {
          text += "  the last song starts at " + time_text(last) + "; its length is not on the label" +
                  (made_from.empty() ? std::string(" (--tracks or --from-m3u: the list it was made from)")
                                    : std::string(" nor in " + shown_text(made_from)));
        } else {
          // A last song at 754 lasting 200 seconds ends at 954; on a C90 with no extra, a side is
          // 90 * 30 = 2700 seconds, so 1746 are left.
          double recorded = last + last_length;
          text += "  recorded " + time_text(recorded) + " to the last song's end";
          s.recorded_seconds = std::lround(recorded);
          if (side_seconds) {
            double left = side_seconds - recorded;
            text += left >= 0 ? ", " + time_text(left) + " left on a " + tape + " side"
                              : ", " + time_text(-left) + " past the end of a " + tape + " side";
            // A flag of its own, since left_seconds may rightly be 0 or negative when the songs
            // fill or overrun the side.
            s.has_left = true;
            s.left_seconds = std::lround(left);
          }
        }
        text += "\n";
      }
      sides.push_back(s);
    }
    if (o.json) say_if_name_lossy(file);
    // The separator goes before each record, not after, so no comma trails the last one; with no
    // labels the output is "[]".
    std::string out = o.json ? (first ? "\n" : ",\n") + timing_json_text(file, sides) : text;
    first = false;
    std::fwrite(out.data(), 1, out.size(), stdout);
  });
  if (o.json) std::fputs(first ? "]\n" : "\n]\n", stdout);
  return status;
}

}  // namespace

command timing_command_entry() {
  return {"timing", "Where each song of a label starts on the tape, and what is left",
          [](CLI::App& app) -> command_run {
            // Shared because the options write into it during parsing and the returned function
            // reads it later; that function's copy of the pointer keeps it alive until the command
            // runs.
            auto o = std::make_shared<timing_options>();
            app.add_option("labels", o->paths, "Label files or folders (none: this folder)");
            app.add_option("--deck", o->deck, "The deck whose counter the counts are (zentrov deck list)");
            app.add_option("--counter", o->counter,
                           "time: the counts are start times as MMSS; deck:NAME as --deck")
                ->option_text("time|deck:NAME");
            app.add_option("--tape", o->tape, "The tape (C90): the time left on each side")
                ->option_text("C90");
            // The range is not checked here but in run_timing, which refuses values outside 0 to
            // 600.
            app.add_option("--extra", o->extra, "Seconds a side holds past its nominal length")
                ->option_text("SECONDS");
            app.add_option("--tracks", o->tracks,
                           "The track list the label was made from: the songs' lengths, so "
                           "the time left is known")
                ->option_text("FILE");
            app.add_option("--from-m3u", o->m3u, "The playlist the label was made from, as --tracks")
                ->option_text("FILE");
            app.add_flag("--json", o->json, "JSON for scripts");
            return [o](const shared_options& shared) { return run_timing(shared.settings, *o); };
          }};
}
