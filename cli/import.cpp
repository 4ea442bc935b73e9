// zentrov import: a label file made from JSON or track lists.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>

#include "cli/batch_pc.h"
#include "cli/command_support.h"
#include "cli/commands.h"
#include "exchange/label_import.h"
#include "exchange/label_json.h"
#include "files/label_file.h"
#include "form/text.h"
#include "label/fields.h"
#include "platform/safe_file.h"

namespace {

struct import_options {
  std::string out;
  std::vector<std::string> given;  // per source of the table, its file ("" for none)
  bool times_as_counter = false, force = false;
};

// One way into a label: its option, and how its text fills the label (the
// whole label, or side's songs). "" when it worked, else what is wrong;
// notes say what was changed on the way.
struct import_source {
  const char* option;
  const char* help;
  int side;  // -1 the whole label, else the side whose songs it gives
  std::string (*read)(const std::string& text, const import_options& c, int side,
                      label_record& l, std::vector<std::string>& notes);
};

std::string read_json(const std::string& text, const import_options&, int, label_record& l,
                      std::vector<std::string>& notes) {
  return import_json(text, l, notes);
}

std::string read_track_list(const std::string& text, const import_options& c, int side,
                            label_record& l, std::vector<std::string>& notes) {
  return import_track_list(text, c.times_as_counter, side, l, notes);
}

// The label's whole first, then the sides, so that a side's list wins over
// the songs of a JSON label.
const std::vector<import_source>& import_sources() {
  static const std::vector<import_source> sources = {
      {"--from-json", "A label as export --format json wrote it", -1, read_json},
      {"--side-a", "Track list of side A (one song a line)", 0, read_track_list},
      {"--side-b", "Track list of side B", 1, read_track_list},
  };
  return sources;
}

int run_import(const import_options& c) {
  struct stat st {};
  if (!c.force && ::lstat(c.out.c_str(), &st) == 0) {
    say(c.out + ": exists; --force replaces it");
    return 1;
  }
  label_record l;
  label_clear(&l, 1);
  std::vector<std::string> notes;
  for (size_t k = 0; k < import_sources().size(); ++k) {
    const std::string& file = c.given[k];
    if (file.empty()) continue;
    bool ok = true;
    std::string text = read_text_file(file, ok, max_import_bytes);
    if (!ok) return 1;
    const import_source& source = import_sources()[k];
    std::vector<std::string> these;
    std::string problem = source.read(text, c, source.side, l, these);
    if (!problem.empty()) {
      say(file + (source.side < 0 ? ": " : ":") + problem);
      return 1;
    }
    for (const std::string& n : these) notes.push_back(file + n);
  }
  for (const std::string& n : notes) say(n);
  // Never a file the program's own loader would refuse or read otherwise.
  if (!loads_back(l)) {
    say(c.out + ": not written: the label would not load back as it is");
    return 1;
  }
  // Written as the program saves: a new file beside the old, moved over it
  // once complete.
  batch_config cfg;
  batch_pc pc_(cfg);
  if (const char* problem = label_file_write(c.out.c_str(), l)) {
    std::string words(problem);
    words.pop_back();
    // Why it could not be opened, in the words of the safe write.
    if (words == " Can't open label file.")
      words += " (" + pc::replacement_why(pc::replacement_last_error()) + ")";
    say(c.out + ":" + words);
    return 1;
  }
  return 0;
}

}  // namespace

command import_command_entry() {
  return {"import", "Make a label file from JSON or track lists", [](CLI::App& app) -> command_run {
            auto c = std::make_shared<import_options>();
            c->given.resize(import_sources().size());
            for (size_t k = 0; k < import_sources().size(); ++k)
              app.add_option(import_sources()[k].option, c->given[k], import_sources()[k].help);
            app.add_flag("--times-as-counter", c->times_as_counter,
                         "Sum the durations into each song's start time (MMSS)");
            app.add_flag("--force", c->force, "Replace an existing file");
            app.add_option("-o", c->out, "The label file to write")->required();
            return [c](const shared_options&) {
              if (std::all_of(c->given.begin(), c->given.end(),
                              [](const std::string& g) { return g.empty(); })) {
                say("import: give --from-json, --side-a or --side-b");
                return 2;
              }
              return run_import(*c);
            };
          }};
}
