// zentrov import: a label file made from JSON or track lists.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "cli/batch_pc.h"
#include "cli/command_support.h"
#include "cli/commands.h"
#include "exchange/label_json.h"
#include "exchange/label_text.h"
#include "exchange/track_list.h"
#include "files/label_file.h"
#include "form/text.h"
#include "label/fields.h"

namespace {

struct import_options {
  std::string side_a, side_b, from_json, out;
  bool times_as_counter = false, force = false;
};

int run_import(const import_options& c) {
  struct stat st {};
  if (!c.force && ::lstat(c.out.c_str(), &st) == 0) {
    say(c.out + ": exists; --force replaces it");
    return 1;
  }
  label_record l;
  label_clear(&l, 1);
  std::vector<std::string> notes;
  bool ok = true;
  if (!c.from_json.empty()) {
    std::string text = read_text_file(c.from_json, ok);
    if (!ok) return 1;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) {
      say(c.from_json + ": not JSON");
      return 1;
    }
    if (j.is_array() && j.size() == 1) j = j[0];
    std::vector<std::string> json_notes;
    std::string problem = label_from_json(j, l, json_notes);
    if (!problem.empty()) {
      say(c.from_json + ": " + problem);
      return 1;
    }
    for (const std::string& n : json_notes) notes.push_back(c.from_json + ": " + n);
  }
  for (int side = 0; side < 2; ++side) {
    const std::string& file = side == 0 ? c.side_a : c.side_b;
    if (file.empty()) continue;
    std::string text = read_text_file(file, ok);
    if (!ok) return 1;
    track_list list = parse_track_list(text, c.times_as_counter, song_lines);
    if (!list.error.empty()) {
      say(file + ":" + list.error);
      return 1;
    }
    for (const std::string& n : list.notes) notes.push_back(file + ":" + n);
    for (const label_field& f : label_fields())
      if (f.side == side && f.song >= 0) blank_field(f.in(l), f.width + 1);
    for (const label_field& f : label_fields()) {
      if (f.side != side || f.song < 0 || static_cast<size_t>(f.song) >= list.tracks.size())
        continue;
      const track& t = list.tracks[static_cast<size_t>(f.song)];
      std::string where = file + ":" + std::to_string(t.line);
      put_field(f.in(l), f.width, f.kind == field_kind::song ? t.title : t.count, where, false,
                notes);
    }
  }
  for (const std::string& n : notes) say(n);
  // Written as the program saves: a new file beside the old, moved over it
  // once complete.
  batch_config cfg;
  batch_pc pc_(cfg);
  if (const char* problem = label_file_write(c.out.c_str(), l)) {
    std::string words(problem);
    say(c.out + ":" + words.substr(0, words.size() - 1));
    return 1;
  }
  return 0;
}


}  // namespace

command import_command_entry() {
  return {"import", "Make a label file from JSON or track lists", [](CLI::App& app) -> command_run {
            auto c = std::make_shared<import_options>();
            app.add_option("--side-a", c->side_a, "Track list of side A (one song a line)");
            app.add_option("--side-b", c->side_b, "Track list of side B");
            app.add_option("--from-json", c->from_json, "A label as export --format json wrote it");
            app.add_flag("--times-as-counter", c->times_as_counter,
                         "Sum the durations into each song's start time (MMSS)");
            app.add_flag("--force", c->force, "Replace an existing file");
            app.add_option("-o", c->out, "The label file to write")->required();
            return [c](const shared_options&) {
              if (c->side_a.empty() && c->side_b.empty() && c->from_json.empty()) {
                say("zentrov: import: give --from-json, --side-a or --side-b");
                return 2;
              }
              return run_import(*c);
            };
          }};
}
