// zentrov timing: where each song of a label starts on the tape, from its
// counter reading through a deck's profile, and what is left of each side.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "exchange/deck.h"
#include "exchange/label_text.h"
#include "exchange/shown_text.h"
#include "label/fields.h"

namespace {

struct timing_options {
  std::vector<std::string> paths;
  std::string deck, counter, tape;
  bool json = false;
};

int run_timing(const timing_options& o) {
  deck_profile deck;
  bool by_time = o.counter == "time";
  if (!o.counter.empty() && !by_time) {
    say("timing: --counter " + o.counter + ": time (the counts are MMSS), else --deck NAME");
    return 2;
  }
  if (!by_time) {
    std::string name = o.deck;
    if (name.empty() && user_settings.decks.size() == 1) name = user_settings.decks.begin()->first;
    if (name.empty()) {
      say("timing: give --deck NAME or --counter time (zentrov deck list)");
      return 2;
    }
    auto it = user_settings.decks.find(name);
    if (it == user_settings.decks.end()) {
      say("timing: no deck \"" + name + "\" in the settings (zentrov deck list)");
      return 2;
    }
    deck = it->second;
  }
  std::string tape = o.tape.empty() ? deck.tape : o.tape;
  int side_seconds = 0;
  if (!tape.empty()) {
    if (tape_minutes(tape) == 0) {
      say("timing: --tape " + tape + ": " + tape_rule(tape));
      return 2;
    }
    side_seconds = tape_minutes(tape) * 30;
    tape = "C" + std::to_string(tape_minutes(tape));
  }
  // A count as seconds from the side's start; -1 when the field holds none.
  auto start_of = [&](const char* count) -> double {
    std::string c = field_text(count);
    if (c.size() != 4 || c.find_first_not_of("0123456789") != std::string::npos) return -1;
    int n = std::atoi(c.c_str());
    if (by_time) return n % 100 < 60 ? n / 100 * 60 + n % 100 : -1;
    return deck_seconds(deck, n);
  };
  int status = 0;
  bool first = true;
  if (o.json) std::fputs("[", stdout);
  for_each_label(o.paths, false, status, [&](const std::string& file, const label_record& l) {
    nlohmann::ordered_json record = {{"file", file}, {"sides", nlohmann::ordered_json::array()}};
    std::string text = shown_text(file) + "\n";
    for (int side = 0; side < 2; ++side) {
      nlohmann::ordered_json songs = nlohmann::ordered_json::array();
      std::string lines;
      double last = -1;
      for (const label_field& f : label_fields()) {
        if (f.side != side || f.kind != field_kind::count) continue;
        const char* song = side == 0 ? l.songs_a[f.song] : l.songs_b[f.song];
        double start = start_of(f.in(l));
        if (field_text(song).empty() && start < 0) continue;
        if (start >= 0) last = std::max(last, start);
        songs.push_back({{"title", field_text(song)},
                         {"count", field_text(f.in(l))},
                         {"start_seconds", start < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(std::lround(start))}});
        char row[160];
        std::snprintf(row, sizeof row, "  %-4s %8s  ", field_text(f.in(l)).c_str(),
                      start < 0 ? "" : time_text(start).c_str());
        lines += row + field_text(song) + "\n";
      }
      std::string title = field_text(side == 0 ? l.title_a : l.title_b);
      text += std::string("Side ") + (side == 0 ? "A" : "B") + (title.empty() ? "" : ": " + title) + "\n";
      nlohmann::ordered_json s = {{"side", side == 0 ? "A" : "B"}, {"songs", songs}};
      if (last < 0) {
        text += "  no counts\n";
        s["recorded_seconds"] = nullptr;
      } else {
        text += lines + "  recorded " + time_text(last) + " to the last song's start";
        s["recorded_seconds"] = std::lround(last);
        if (side_seconds) {
          double left = side_seconds - last;
          text += left >= 0 ? ", " + time_text(left) + " left on a " + tape + " side"
                            : ", " + time_text(-left) + " past the end of a " + tape + " side";
          s["left_seconds"] = std::lround(left);
        }
        text += "\n";
      }
      record["sides"].push_back(s);
    }
    std::string out = o.json ? (first ? "\n" : ",\n") + json_text(record, file) : text;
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
            auto o = std::make_shared<timing_options>();
            app.add_option("labels", o->paths, "Label files or folders (none: this folder)");
            app.add_option("--deck", o->deck, "The deck whose counter the counts are (zentrov deck list)");
            app.add_option("--counter", o->counter, "time: the counts are start times as MMSS");
            app.add_option("--tape", o->tape, "The tape (C90): the time left on each side");
            app.add_flag("--json", o->json, "JSON for scripts");
            return [o](const shared_options&) { return run_timing(*o); };
          }};
}
