// zentrov deck: a deck's tape counter fitted to readings off the deck,
// kept in the settings file, and turned into times and back.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "collection/voice.h"
#include "exchange/shown_text.h"
#include "platform/dos_file.h"
#include "platform/private_folder.h"
#include "printers/port.h"
#include "settings/settings.h"
#include "timing/deck.h"

namespace {

// Filled by the parser and shared by fit and show; "reel" stands when --model is not given.
struct deck_options {
  std::string name, model = "reel", tape, reading;
  std::vector<std::string> points;  // COUNTER=M:SS
};

// A and B are shown as the reciprocals of a and b, so a == 0 needs its own branch: 1 / 0 would
// print as inf.
std::string constants(const deck_profile& d) {
  char out[96];
  if (d.model == "linear")
    std::snprintf(out, sizeof out, "rate = %.6g a second", d.rate);
  else if (d.a == 0)
    // Readings that lie on a line: a reel of no curve, t = c/B.
    std::snprintf(out, sizeof out, "B = %.6g (the readings lie on a line)", 1 / d.b);
  else
    std::snprintf(out, sizeof out, "A = %.6g, B = %.6g", 1 / d.a, 1 / d.b);
  return out;
}

// Rounds to the nearest count before padding, so 499.6 gives "0500". Four is the least width, not
// a limit: a larger number would print longer, which is why run_show tests the range first.
std::string four_digits(double counter) {
  char out[24];
  std::snprintf(out, sizeof out, "%04ld", std::lround(counter));
  return out;
}

// Checks the whole command line and fits the curve before it touches the settings file, so a bad
// point leaves nothing half done. Returns 2 for input it cannot use and 1 when the folder, the
// lock or the file fails.
int run_fit(const deck_options& o) {
  if (!deck_name_ok(o.name)) {
    say("deck fit: " + o.name + ": a name of letters, digits, - and _");
    return 2;
  }
  deck_profile d;
  d.name = o.name;
  d.model = o.model;
  if (!o.tape.empty()) {
    pc::result<int> minutes = tape_minutes(o.tape);
    if (!minutes) {
      say("deck fit: --tape " + o.tape + ": " + minutes.error().why);
      return 2;
    }
    // Rebuilt from the minutes, so the profile holds one spelling of the tape whatever form was
    // typed.
    d.tape = "C" + std::to_string(*minutes);
  }
  for (const std::string& p : o.points) {
    size_t eq = p.find('=');
    // -1 marks a half that has not been read; zero is a good value for both.
    double c = -1, t = -1;
    // The first character that is no digit must be the '=' itself, after one to four digits, which
    // keeps the counter within 0 to 9999. "100=2:05" has eq = 3 and gives c = 100, t = 125.
    if (eq != std::string::npos && eq > 0 && eq <= 4 &&
        p.find_first_not_of("0123456789") == eq) {
      c = std::atoi(p.substr(0, eq).c_str());
      t = time_seconds(p.substr(eq + 1));
    }
    // Five digits or more, as in "12345=2:05", left c at -1 above; this case comes before the
    // general one so that the message speaks of the counter and not of the point's form.
    if (c < 0 && eq != std::string::npos && eq > 4 &&
        p.find_first_not_of("0123456789") == eq) {
      say("deck fit: " + counter_check(p.substr(0, eq)).message());
      return 2;
    }
    // Takes what is left: no '=', nothing before it, a character that is no digit, or a time that
    // time_seconds answers with a negative number.
    if (c < 0 || t < 0) {
      say("deck fit: " + p + ": a point is COUNTER=M:SS (100=2:05)");
      return 2;
    }
    d.points.emplace_back(c, t);
  }
  // Needs all the points in d, and comes before constants(d) prints the result. The value it gives
  // back is the worst point's distance in seconds.
  pc::result<double> fits = deck_fit(d);
  if (!fits) {
    say("deck fit: " + fits.message());
    return 2;
  }
  double worst = *fits;
  // Into the settings file, every other line of it as it was.
  std::string path = pc::user_config_path("config.toml");
  if (path.empty()) {
    say("deck fit: no folder for the settings file (HOME is not set)");
    return 1;
  }
  if (pc::result<> folder = pc::private_folder(pc::user_config_folder()); !folder) {
    say("deck fit: " + folder.message());
    return 1;
  }
  // Read, changed and written under the lock: two fits at once keep both.
  pc::result<pc::file_lock> lock = pc::lock_file(path);
  if (!lock) {
    say("deck fit: " + lock.message());
    return 1;
  }
  // Stays empty when there is no file yet, and the profile then becomes the first text in it.
  std::string text;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    pc::result<std::string> file = read_text_file(path, 1 << 20);
    if (!worked_or_said(file)) return 1;
    text = *file;
  }
  // A tape the profile names stays when this fit names none.
  if (d.tape.empty()) {
    pc::result<settings_file> before =
        settings_parse(text, path, [](std::string_view) { return true; });
    // A file that does not parse here just leaves the tape empty; the check of the changed text
    // below decides whether anything is written.
    if (before && before->decks.count(d.name)) d.tape = before->decks.at(d.name).tape;
  }
  std::string changed = settings_with_deck(text, d);
  // Never a file the program would then refuse to read.
  pc::result<settings_file> check =
      settings_parse(changed, path, [](std::string_view) { return true; });
  if (!check || !check->decks.count(d.name)) {
    say("deck fit: " + path + ": not changed, it would not read back (" + check.message() + ")");
    return 1;
  }
  // The lock is held until the function returns, so no other fit that takes it can come between
  // the read above and this write.
  if (pc::result<> written = pc::replace_with(path, pc::replace_mode::output, changed); !written) {
    say(written.message());
    return 1;
  }
  // The joined tape text and the string from constants are temporaries that last until the end of
  // this call; their pointers must not be kept in variables before it.
  std::printf("deck %s (%s%s): %s; the worst point is %.1f s off the curve\n", o.name.c_str(),
              d.model.c_str(), d.tape.empty() ? "" : (", " + d.tape).c_str(), constants(d).c_str(),
              worst);
  std::printf("written to %s\n", shown_text(path).c_str());
  return 0;
}

int run_list(const settings_file& settings) {
  if (settings.decks.empty()) {
    std::printf("no deck profiles (zentrov deck fit NAME COUNTER=M:SS ...)\n");
    return 0;
  }
  // Tabs part the columns, and "-" stands for a missing tape so that every row has the same number
  // of them.
  for (const auto& [name, d] : settings.decks)
    std::printf("%s\t%s\t%s\t%s\t%zu %s\n", name.c_str(), d.model.c_str(),
                d.tape.empty() ? "-" : d.tape.c_str(), constants(d).c_str(), d.points.size(),
                d.points.size() == 1 ? "point" : "points");
  return 0;
}

// A colon in the reading decides the direction: "15:40" is a time, 940 seconds, and becomes a
// counter; "0500" is a counter and becomes a time.
int run_show(const settings_file& settings, const deck_options& o) {
  auto it = settings.decks.find(o.name);
  if (it == settings.decks.end()) {
    say("deck show: no deck \"" + o.name + "\" in the settings (zentrov deck list)");
    return 2;
  }
  const deck_profile& d = it->second;
  const std::string& r = o.reading;
  if (r.find(':') != std::string::npos) {
    double t = time_seconds(r);
    if (t < 0) {
      say("deck show: " + r + ": a counter reading (0500) or a time (15:40)");
      return 2;
    }
    double c = deck_counter(d, t);
    // Tests the same rounding that four_digits prints: 9999.4 still shows as 9999, while 9999.6
    // would need a fifth digit. The time was well formed, so the status is 1 and not 2.
    if (std::lround(c) > 9999) {
      say("deck show: " + r + ": past the counter's 9999");
      return 1;
    }
    std::printf("%s = %s\n", time_text(t).c_str(), four_digits(c).c_str());
  } else {
    // All digits but too many gets the counter's own message; the test after it would also catch
    // this, with a more general one.
    if (r.size() > 4 && r.find_first_not_of("0123456789") == std::string::npos) {
      say("deck show: " + counter_check(r).message());
      return 2;
    }
    if (r.empty() || r.size() > 4 || r.find_first_not_of("0123456789") != std::string::npos) {
      say("deck show: " + r + ": a counter reading (0500) or a time (15:40)");
      return 2;
    }
    // One to four digits are certain here, so atoi cannot overflow.
    std::printf("%s = %s\n", four_digits(std::atoi(r.c_str())).c_str(),
                time_text(deck_seconds(d, std::atoi(r.c_str()))).c_str());
  }
  return 0;
}

}  // namespace

// The lambda captures nothing because command::add is a plain function pointer.
command deck_command_entry() {
  return {"deck", "Fit, list and use the tape counters of decks", [](CLI::App& app) -> command_run {
            // The options below are bound to fields of this object and filled at parsing, after
            // this function has returned; the run function's copy of the pointer keeps it alive
            // until then.
            auto o = std::make_shared<deck_options>();
            // One of fit, list and show must be given; "deck" alone is a parse error.
            app.require_subcommand(1);
            CLI::App* fit = app.add_subcommand(
                "fit", "Fit a deck's counter to readings off the deck and keep it in the settings");
            fit->add_option("name", o->name, "The deck's name")->required();
            // The first word goes to name, and this list takes the ones after it.
            fit->add_option("points", o->points, "COUNTER=M:SS readings (100=2:05 300=8:10 ...)")
                ->required();
            fit->add_option("--model", o->model,
                            "reel (a counter of reel turns, the default) or linear")
                ->check(CLI::IsMember({"reel", "linear"}));
            fit->add_option("--tape", o->tape, "The tape the readings were taken on (C90)");
            CLI::App* list = app.add_subcommand("list", "The decks of the settings file");
            CLI::App* show = app.add_subcommand("show", "A counter reading as a time, or a time as a reading");
            show->add_option("name", o->name, "The deck's name")->required();
            show->add_option("reading", o->reading, "A counter reading (0500) or a time (15:40)")
                ->required();
            // The three subcommands belong to app, which must outlive this function; cli_main
            // keeps it until the run is over.
            return [o, fit, list, show](const shared_options& shared) {
              if (fit->parsed()) return run_fit(*o);
              if (list->parsed()) return run_list(shared.settings);
              if (show->parsed()) return run_show(shared.settings, *o);
              return 2;
            };
          }};
}
