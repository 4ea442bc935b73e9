#include "cli/cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/commands_module.h"
#include "cli/front.h"
#include "collection/labels.h"
#include "collection/voice.h"
#include "files/recovery.h"
#include "platform/backend.h"
#include "platform/safe_file.h"

namespace {

constexpr const char* version_text = "zentrov 1.00";

// Whether a file of that name is there, in any case, as the program's own
// lookup finds it.
bool file_there(const std::string& dir, const std::string& name) {
  // An absolute name, or any name when no folder was given, is looked up as it stands; others are
  // looked up under dir.
  struct stat st {};
  if (::stat((name[0] == '/' || dir.empty() ? name : dir + "/" + name).c_str(), &st) == 0)
    return true;
  // Only a bare name gets the lookup that ignores case; one with a slash in it has to match
  // exactly.
  return name.find('/') == std::string::npos && name_in_folder(dir, name);
}

// The first word that is neither an option nor an option's value, when it
// is no command and no file but near a command's name ("lsit"); else "".
std::string mistyped_command(int argc, char** argv) {
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") return {};
    if (a == "-C" || a == "--lpt1" || a == "--lpt2" || a == "--paper") {
      // The folder has not been entered yet when this runs, so the value of -C is kept for
      // file_there to look in.
      if (i + 1 < argc && a == "-C") dir = argv[i + 1];
      ++i;
      continue;
    }
    // An option joined to its value, such as "--paper=a4", is a single word and is passed over
    // here.
    if (!a.empty() && a[0] == '-') continue;
    for (const command& c : commands())
      if (a == c.name) return {};
    // The first plain word decides: a file that exists wins over a near command name, so a label
    // called "lsit" can still be opened.
    if (file_there(dir, a) || nearest_command(a).empty()) return {};
    return a;
  }
  return {};
}

// Once a run: labels kept when the program was ended unsaved wait to be
// put back.
void note_waiting() {
  if (int n = recovery_waiting())
    say(std::to_string(n) + (n == 1 ? " recovered label waits" : " recovered labels wait") +
        "; \"zentrov recover\" lists them");
}

// Every option's value named in words in --help ("SECONDS", "C90"), never
// CLI11's own "TEXT" or "INT:INT in [0 - 3600]".
void name_the_values(CLI::App& app) {
  static const std::map<std::string, std::string> words = {
      {"label", "NAME.LBL"},     {"C", "DIR"},
      {"lpt1", "DEST"},          {"lpt2", "DEST"},
      {"to", "DEST"},            {"paper", "PAPER"},
      {"offset", "X,Y"},         {"port", "1|2"},
      {"per-page", "1|2"},       {"start", "1|2"},
      {"timeout", "SECONDS"},    {"labels", "LABEL ..."},
      {"o", "FILE"},             {"format", "pdf|svg|png|escp|text|json|csv"},
      {"dpi", "DPI"},            {"from-json", "FILE"},
      {"side-a", "FILE"},        {"side-b", "FILE"},
      {"tracks", "FILE"},        {"from-cue", "FILE"},
      {"from-m3u", "FILE"},      {"from-dir", "FOLDER"},
      {"counter", "time|deck:NAME"}, {"tape", "C90"},
      {"extra", "SECONDS"},      {"leader", "SECONDS"},
      {"gap", "SECONDS"},        {"set", "KEY=VALUE"},
      {"paths", "PATH ..."},     {"sort", "id|name|title"},
      {"jobs", "N"},             {"text", "WORDS"},
      {"deck", "NAME"},          {"name", "NAME"},
      {"points", "COUNTER=M:SS ..."}, {"model", "reel|linear"},
      {"reading", "COUNTER|M:SS"},
      {"style", "block|jcard|shell|spine"},  {"cover", "FILE"},
      {"panels", "3|4|5"},       {"font", "FAMILY"},
      {"colors", "plain|art"},
  };
  for (CLI::Option* opt : app.get_options()) {
    if (opt->get_expected_min() == 0 || !opt->get_option_text().empty()) continue;
    std::string name = opt->get_lnames().empty()
                           ? (opt->get_snames().empty() ? opt->get_name() : opt->get_snames()[0])
                           : opt->get_lnames()[0];
    if (auto it = words.find(name); it != words.end()) opt->option_text(it->second);
  }
  for (CLI::App* sub : app.get_subcommands({})) name_the_values(*sub);
}

}  // namespace

int cli_main(int argc, char** argv, const program_table& program) {
  CLI::App app{
      "Fills in, prints and files cassette labels.\n"
      "With no command, the full-screen program; with NAME.LBL it starts with that "
      "label loaded.",
      "zentrov"};
  app.set_version_flag("--version", version_text);
  app.require_subcommand(0, 1);
  std::string lpt[2], paper, offset, dir, label;
  app.add_option("-C", dir, "Work in DIR (labels and options there)");
  app.add_option("--lpt1", lpt[0],
                 "Where LPT1 prints: /dev/DEVICE, cups:[QUEUE], cups-raw:QUEUE, file:PATH or "
                 "pdf:PATH (else $ZENTROV_LPT1)");
  app.add_option("--lpt2", lpt[1], "Where LPT2 prints (else $ZENTROV_LPT2)");
  app.add_option("--paper", paper,
                 "Paper of a rendered printout: letter, a4, legal ... (else the settings "
                 "file's, a CUPS queue's, the system's or the locale's)");
  app.add_option("--offset", offset,
                 "X,Y: millimetres a rendered printout moves on the sheet (right, down)");
  app.add_option("label", label, "A label file to start with (NAME.LBL)");

  // Only a command the words name can run, or show its --help: the others
  // are their names and lines of help alone, so that a run does not make
  // and free every command's options.
  auto named = [&](const char* name) {
    for (int i = 1; i < argc; ++i)
      if (!std::strcmp(argv[i], name)) return true;
    return false;
  };
  std::vector<std::pair<CLI::App*, command_run>> runs;
  for (const command& c : commands()) {
    CLI::App* sub = app.add_subcommand(c.name, c.help);
    if (named(c.name)) runs.emplace_back(sub, c.add(*sub));
  }
  name_the_values(app);
  if (std::string word = mistyped_command(argc, argv); !word.empty()) {
    say("no command '" + word + "'; did you mean '" + nearest_command(word) + "'?");
    return exit_usage;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    int status = app.exit(e);
    std::fflush(stdout);
    note_waiting();
    return status;
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    for (char& c : what)
      if (c == '\n') c = ' ';
    say(what);
    return exit_usage;
  }
  if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
    say("-C " + dir + ": " + std::strerror(errno));
    return exit_usage;
  }
  pc::result<settings_file> settings = read_user_settings();
  if (!worked_or_said(settings)) return exit_usage;
  shared_options shared;
  shared.settings = std::move(*settings);
  shared.lpt[0] = destination_text(shared.settings, lpt[0], "ZENTROV_LPT1");
  shared.lpt[1] = destination_text(shared.settings, lpt[1], "ZENTROV_LPT2");
  shared.paper = paper;
  shared.offset = offset;
  for (const auto& [sub, run] : runs)
    if (*sub) {
      pc::end_signals_remove_replacements();
      if (sub->get_name() == "list") note_waiting();
      int status = run(shared);
      // What the port's own layer had to say on the way (a save that did
      // not finish before), after the command's own words.
      std::fflush(stdout);
      pc::say_lines_after_screen();
      return status;
    }
  layout_options layout;
  layout.paper = paper;
  layout.offset = offset;
  return program.full_screen(shared.settings, lpt, layout, label);
}
