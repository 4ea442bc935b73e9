// zentrov find: the labels whose text holds a word.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "exchange/label_text.h"
#include "exchange/search_fold.h"
#include "exchange/shown_text.h"
#include "label/fields.h"
#include "platform/cp437.h"

#include <nlohmann/json.hpp>

namespace {

struct find_options {
  std::string text;
  std::vector<std::string> paths;
  bool recursive = false, json = false, exact = false;
};

// As grep: 0 when something matched, 1 when nothing did, 2 when a file or
// folder could not be read.
int run_find(const find_options& c) {
  int status = 0;
  bool matched = false;
  // The query as the labels hold text (transliterated into the code page),
  // folded the same way as each field.
  auto fold = c.exact ? case_fold : search_fold;
  std::string needle = fold(pc::cp437_from_utf8(c.text, false));
  auto contains = [&](const char* field) {
    return !needle.empty() && fold(field).find(needle) != std::string::npos;
  };
  bool first = true;
  if (c.json) std::fputs("[", stdout);
  for_each_label(c.paths, c.recursive, status, [&](const std::string& file, const label_record& l) {
    auto check = [&](const std::string& where, const char* field) {
      if (!contains(field)) return;
      matched = true;
      std::string out;
      if (c.json) {
        nlohmann::ordered_json j = {{"file", file}, {"where", where}, {"text", field_text(field)}};
        out = (first ? "\n" : ",\n") + json_text(j, file);
      } else {
        out = shown_text(file) + ": " + where + ": " + field_text(field) + "\n";
      }
      first = false;
      std::fwrite(out.data(), 1, out.size(), stdout);
    };
    // The label's own text and the sides' titles and artists first, then
    // the songs.
    for (bool songs : {false, true})
      for (const label_field& f : label_fields())
        if (f.searched() && (f.song >= 0) == songs) check(f.words(), f.in(l));
  });
  if (c.json) std::fputs(first ? "]\n" : "\n]\n", stdout);
  if (status) return 2;
  return matched ? 0 : 1;
}

}  // namespace

command find_command_entry() {
  return {"find", "Labels whose owner, titles, artists or songs contain TEXT",
          [](CLI::App& app) -> command_run {
            auto c = std::make_shared<find_options>();
            app.add_flag("-r", c->recursive, "Walk subfolders");
            app.add_flag("--json", c->json, "JSON");
            app.add_flag("--exact", c->exact,
                         "Accents matter (else \"motorhead\" finds \"Mot\u00f6rhead\"); case "
                         "never does");
            app.add_option("text", c->text, "Text to look for (any case)")->required();
            app.add_option("paths", c->paths, "Folders or label files (default .)");
            return [c](const shared_options&) { return run_find(*c); };
          }};
}
