// The full-screen program started from the command line's front: linked
// into the zentrov binary alone, which hands it to the commands module.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/front.h"
#include "files/dos_name.h"
#include "printers/destination.h"
#include "shell/app.h"
#include "terminal/backend.h"

namespace {

// A destination from the command line, else from the environment; false
// (after saying why) when the one given is malformed.
bool pick_destination(const settings_file& settings, const std::string& given, const char* variable,
                      printers::destination& out) {
  std::string text = destination_text(settings, given, variable);
  if (text.empty()) return true;
  pc::result<printers::destination> parsed = printers::destination_parse(text);
  if (parsed) {
    out = *parsed;
    return true;
  }
  const char* v = std::getenv(variable);
  say(parsed.message() + (!given.empty() ? std::string()
                          : v && *v      ? std::string(" (from ") + variable + ")"
                                         : " (from the settings file)"));
  return false;
}

}  // namespace

int full_screen(const settings_file& settings, const std::string lpt[2],
                const layout_options& layout, std::string label) {
  pc::terminal_settings terminal;
  if (!pick_destination(settings, lpt[0], "ZENTROV_LPT1", terminal.lpt[0]) ||
      !pick_destination(settings, lpt[1], "ZENTROV_LPT2", terminal.lpt[1]))
    return exit_usage;
  for (int p = 0; p < 2; ++p) {
    const char* variable = p == 0 ? "ZENTROV_LPT1" : "ZENTROV_LPT2";
    pc::result<page::render_settings> page =
        page_layout(settings, destination_text(settings, lpt[p], variable), layout);
    if (!worked_or_said(page)) return exit_usage;
    terminal.layout[p] = *page;
  }
  if (!label.empty()) {
    // A label in another folder: the program works in that folder, as if
    // started there, and loads it by its name.
    size_t slash = label.rfind('/');
    if (slash != std::string::npos) {
      std::string dir = slash == 0 ? "/" : label.substr(0, slash);
      if (::chdir(dir.c_str()) != 0) {
        say(dir + ": " + std::strerror(errno));
        return 1;
      }
      label = label.substr(slash + 1);
    }
    std::string name;
    if (!file_name_parse(label.c_str(), name)) {
      say(label + ": not a name the program can open (" + file_name_rule + ")");
      return exit_usage;
    }
    startup_label = name;
  }
  return pc::terminal_main(terminal, app_main);
}
