#include "cli/cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "files/file_name.h"
#include "printers/destination.h"
#include "shell/app.h"
#include "terminal/backend.h"

namespace {

constexpr const char* version_text = "zentrov 1.00";
constexpr int exit_usage = 2;

// The text of a port's destination as given (option, else environment).
std::string destination_text(const std::string& given, const char* variable) {
  if (!given.empty()) return given;
  const char* v = std::getenv(variable);
  return v ? v : "";
}

// A destination from the command line, else from the environment; false
// (after saying why) when the one given is malformed.
bool pick_destination(const std::string& given, const char* variable, printers::destination& out) {
  std::string text = destination_text(given, variable);
  if (text.empty()) return true;
  std::string why;
  if (printers::destination_parse(text, out, why)) return true;
  std::fprintf(stderr, "zentrov: %s%s\n", why.c_str(),
               given.empty() ? (std::string(" (from ") + variable + ")").c_str() : "");
  return false;
}

int full_screen(const std::string lpt[2], const std::string& paper, std::string label) {
  pc::terminal_settings settings;
  if (!pick_destination(lpt[0], "ZENTROV_LPT1", settings.lpt[0]) ||
      !pick_destination(lpt[1], "ZENTROV_LPT2", settings.lpt[1]))
    return exit_usage;
  if (!paper_option(paper, settings.paper)) return exit_usage;
  if (!label.empty()) {
    // A label in another folder: the program works in that folder, as if
    // started there, and loads it by its name.
    size_t slash = label.rfind('/');
    if (slash != std::string::npos) {
      std::string dir = slash == 0 ? "/" : label.substr(0, slash);
      if (::chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "zentrov: %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
      }
      label = label.substr(slash + 1);
    }
    std::string name;
    if (!file_name_parse(label.c_str(), name)) {
      std::fprintf(
          stderr,
          "zentrov: %s: not a label file name (up to 8 letters or digits, a period and 3 more)\n",
          label.c_str());
      return exit_usage;
    }
    startup_label = name;
  }
  return pc::terminal_main(settings, app_main);
}

}  // namespace

int cli_main(int argc, char** argv) {
  CLI::App app{
      "Fills in, prints and files cassette labels.\n"
      "With no command, the full-screen program; with NAME.LBL it starts with that "
      "label loaded.",
      "zentrov"};
  app.set_version_flag("--version", version_text);
  app.require_subcommand(0, 1);
  std::string lpt[2], paper, dir, label;
  app.add_option("-C", dir, "Work in DIR (labels and options there)");
  app.add_option("--lpt1", lpt[0],
                 "Where LPT1 prints: /dev/DEVICE, cups:[QUEUE], cups-raw:QUEUE, file:PATH or "
                 "pdf:PATH (else $ZENTROV_LPT1)");
  app.add_option("--lpt2", lpt[1], "Where LPT2 prints (else $ZENTROV_LPT2)");
  app.add_option("--paper", paper,
                 "Paper of a rendered printout: letter or a4 (else the locale's)");
  app.add_option("label", label, "A label file to start with (NAME.LBL)");

  print_command print;
  CLI::App* print_app = app.add_subcommand("print", "Print label files as View > Print does");
  print_app->add_option("--to", print.to, "Destination (as --lpt1) for the port used");
  print_app->add_option("--port", print.port, "Port: 1 (LPT1) or 2 (LPT2); else the options'")
      ->check(CLI::Range(1, 2));
  print_app->add_option("--paper", print.paper, "letter or a4");
  print_app->add_option("labels", print.labels, "Label files")->required();

  export_command exp;
  CLI::App* export_app =
      app.add_subcommand("export", "Write label files as PDF, SVG, PNG, ESC/P, text, JSON or CSV");
  export_app->add_option("-o", exp.out,
                         "Output file (- for standard output); %n is the label's name");
  export_app->add_option("--format", exp.format, "pdf, svg, png, escp, text, json or csv")
      ->check(CLI::IsMember({"pdf", "svg", "png", "escp", "text", "json", "csv"}));
  export_app->add_option("--paper", exp.paper, "letter or a4");
  export_app->add_option("--per-page", exp.per_page, "Labels on a PDF page: 1 or 2")
      ->check(CLI::Range(1, 2));
  export_app->add_option("--dpi", exp.dpi, "PNG resolution")->check(CLI::Range(10.0, 1200.0));
  export_app->add_option("labels", exp.labels, "Label files")->required();

  import_command imp;
  CLI::App* import_app = app.add_subcommand("import", "Make a label file from JSON or track lists");
  import_app->add_option("--side-a", imp.side_a, "Track list of side A (one song a line)");
  import_app->add_option("--side-b", imp.side_b, "Track list of side B");
  import_app->add_option("--from-json", imp.from_json, "A label as export --format json wrote it");
  import_app->add_flag("--times-as-counter", imp.times_as_counter,
                       "Sum the durations into each song's start time (MMSS)");
  import_app->add_flag("--force", imp.force, "Replace an existing file");
  import_app->add_option("-o", imp.out, "The label file to write")->required();

  list_command list;
  CLI::App* list_app = app.add_subcommand("list", "One line per label file in the folders");
  list_app->add_flag("-r", list.recursive, "Walk subfolders");
  auto* list_json = list_app->add_flag("--json", list.json, "JSON");
  list_app->add_flag("--csv", list.csv, "CSV")->excludes(list_json);
  list_app->add_option("--sort", list.sort, "id, name or title")
      ->check(CLI::IsMember({"id", "name", "title"}));
  list_app->add_option("paths", list.paths, "Folders or label files (default .)");

  find_command find;
  CLI::App* find_app =
      app.add_subcommand("find", "Labels whose owner, titles, artists or songs contain TEXT");
  find_app->add_flag("-r", find.recursive, "Walk subfolders");
  find_app->add_flag("--json", find.json, "JSON");
  find_app->add_option("text", find.text, "Text to look for (any case)")->required();
  find_app->add_option("paths", find.paths, "Folders or label files (default .)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    for (char& c : what)
      if (c == '\n') c = ' ';
    std::fprintf(stderr, "zentrov: %s\n", what.c_str());
    return exit_usage;
  }
  if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "zentrov: -C %s: %s\n", dir.c_str(), std::strerror(errno));
    return exit_usage;
  }
  if (*print_app) {
    print.lpt[0] = destination_text(lpt[0], "ZENTROV_LPT1");
    print.lpt[1] = destination_text(lpt[1], "ZENTROV_LPT2");
    if (print.paper.empty()) print.paper = paper;
    return run_print(print);
  }
  if (*export_app) {
    if (exp.paper.empty()) exp.paper = paper;
    return run_export(exp);
  }
  if (*import_app) {
    if (imp.side_a.empty() && imp.side_b.empty() && imp.from_json.empty()) {
      std::fprintf(stderr, "zentrov: import: give --from-json, --side-a or --side-b\n");
      return exit_usage;
    }
    return run_import(imp);
  }
  if (*list_app) return run_list(list);
  if (*find_app) return run_find(find);
  return full_screen(lpt, paper, label);
}
