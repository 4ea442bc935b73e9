#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "printers/destination.h"
#include "shell/app.h"
#include "terminal/backend.h"

namespace {

constexpr const char* version_text = "zentrov 1.00";
constexpr int exit_usage = 2;

// A destination from the command line, else from the environment; false
// (after saying why) when the one given is malformed.
bool pick_destination(const std::string& given, const char* variable, printers::destination& out) {
  std::string text = given;
  if (text.empty())
    if (const char* v = std::getenv(variable)) text = v;
  if (text.empty()) return true;
  std::string why;
  if (printers::destination_parse(text, out, why)) return true;
  std::fprintf(stderr, "zentrov: %s%s\n", why.c_str(),
               given.empty() ? (std::string(" (from ") + variable + ")").c_str() : "");
  return false;
}

}  // namespace

int cli_main(int argc, char** argv) {
  CLI::App app{"Fills in, prints and files cassette labels.", "zentrov"};
  app.set_version_flag("--version", version_text);
  std::string lpt[2], paper;
  app.add_option("--lpt1", lpt[0],
                 "Where LPT1 prints: /dev/DEVICE, cups:[QUEUE], cups-raw:QUEUE, file:PATH or "
                 "pdf:PATH (else $ZENTROV_LPT1)");
  app.add_option("--lpt2", lpt[1], "Where LPT2 prints (else $ZENTROV_LPT2)");
  app.add_option("--paper", paper,
                 "Paper of a rendered printout: letter or a4 (else the locale's)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "zentrov: %s\n", e.what());
    return exit_usage;
  }

  pc::terminal_settings settings;
  if (!pick_destination(lpt[0], "ZENTROV_LPT1", settings.lpt[0]) ||
      !pick_destination(lpt[1], "ZENTROV_LPT2", settings.lpt[1]))
    return exit_usage;
  settings.paper = printers::paper_from_locale();
  if (!paper.empty() && !printers::paper_parse(paper, settings.paper)) {
    std::fprintf(stderr, "zentrov: --paper: \"%s\" is neither letter nor a4\n", paper.c_str());
    return exit_usage;
  }
  return pc::terminal_main(settings, app_main);
}
