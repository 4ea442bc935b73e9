// zentrov recover: the labels kept when the program was ended with changes
// not saved: listed, put back where they came from, or discarded.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/number_checks.h"
#include "collection/voice.h"
#include "exchange/shown_text.h"
#include "files/label_file.h"
#include "files/recovery.h"
#include "platform/private_folder.h"
#include "platform/safe_file.h"
#include "timing/track_list.h"

namespace {

// Zero in number or discard means it was not given; the PositiveNumber check on both keeps a typed
// 0 from being taken for that.
struct recover_options {
  int number = 0;
  int discard = 0;
  std::string out;
  bool replace = false;
};

// The entry numbered n, said and skipped damaged ones; null after saying
// why.
const recovery_entry* find_entry(const std::vector<recovery_entry>& all, int n,
                                 bool damaged_too = false) {
  for (const recovery_entry& e : all)
    if (e.number == n) {
      // A damaged entry is found only when the caller allows it and own is set, which lets
      // --discard remove what could not be put back. In other cases its problem is reported and
      // the caller gets null.
      if (damaged_too && e.own) return &e;
      if (!e.problem.empty()) {
        say("recover: " + std::to_string(n) + ": " + e.folder + ": " + e.problem);
        return nullptr;
      }
      return &e;
    }
  say("recover: no kept label " + std::to_string(n) + " (zentrov recover lists them)");
  return nullptr;
}

// Asked on the terminal; no terminal is a no.
bool confirmed(const std::string& question) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) return false;
  std::string q = "zentrov: " + shown_text(question, false) + " [y/N] ";
  std::fwrite(q.data(), 1, q.size(), stderr);
  char answer[16] = {};
  if (!std::fgets(answer, sizeof answer, stdin)) return false;
  // The first character decides: "yes" and "Y" agree, while an empty line, a leading space or
  // anything else is a no.
  return answer[0] == 'y' || answer[0] == 'Y';
}

// Good entries go to stdout and the skipped ones are reported through say(), so a damaged entry
// does not end the list or change the exit code.
int list_entries(const std::vector<recovery_entry>& all) {
  int shown = 0;
  for (const recovery_entry& e : all) {
    if (!e.problem.empty()) {
      say("recover: " + e.folder + ": " + e.problem + "; skipped");
      continue;
    }
    std::string line = std::to_string(e.number) + "  " + e.when + "  " + e.name + "  " +
                       (e.origin.empty() ? "(never saved)" : "from " + e.origin) +
                       (e.changed.empty() ? "" : "  changed: " + e.changed);
    line = shown_text(line) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    ++shown;
  }
  if (shown == 0) say("recover: no kept labels wait");
  return 0;
}

int put_back(const recovery_entry& e, const recover_options& o) {
  std::string target = o.out.empty() ? e.origin : o.out;
  if (target.empty()) {
    say("recover: " + std::to_string(e.number) + " was never saved; give -o PATH");
    return exit_usage;
  }
  // The kept bytes go back as they are; a label is checked to load first.
  pc::result<std::string> file = pc::read_regular_file(e.file, 64 << 20);
  std::string bytes = file ? *file : std::string();
  std::string problem;
  if (!file)
    problem = "Can't read the file.";
  else if (pc::result<> loads = e.label ? label_text_problem(label_file_text(bytes)) : pc::result<>();
           !loads)
    problem = loads.error().why;
  if (!problem.empty()) {
    say("recover: " + e.file + ": " + blank_trimmed(problem.c_str()));
    return 1;
  }
  // The name itself, not what a link there points to: a link (dangling or
  // not), a folder or a FIFO where the kept label's file was is no file
  // that was kept, and counts as changed.
  struct stat st {};
  bool there = ::lstat(target.c_str(), &st) == 0;
  bool regular = there && S_ISREG(st.st_mode);
  std::string now = regular ? file_digest(target) : std::string();
  // Replacing what the kept label came from is the point; replacing a file
  // that changed since it was kept (or another file) is asked first.
  bool changed = o.out.empty() ? there && (!regular || now != e.origin_digest) : there;
  if (changed && !o.replace) {
    std::string why = o.out.empty() ? target + " changed since the label was kept"
                                    : target + " is there";
    if (!confirmed(why + "; replace it?")) {
      say("recover: " + why + "; not replaced (--replace replaces it, -o PATH writes elsewhere)");
      return 1;
    }
  }
  if (pc::result<> written = pc::replace_with(target, pc::replace_mode::save, bytes); !written) {
    say("recover: " + target + ": " + written.error().why);
    return 1;
  }
  if (pc::result<> removed = recovery_remove(e); !removed) say("recover: " + removed.message());
  say("recover: " + std::to_string(e.number) + " put back as " + target);
  return 0;
}

// --discard is handled before the number, so with both given nothing is put back. With neither,
// the entries are listed.
int run_recover(const recover_options& o) {
  std::vector<recovery_entry> all = recovery_list();
  if (o.discard) {
    const recovery_entry* e = find_entry(all, o.discard, true);
    if (!e) return 1;
    if (pc::result<> removed = recovery_remove(*e); !removed) {
      say("recover: " + removed.message());
      return 1;
    }
    say("recover: " + std::to_string(e->number) + " discarded");
    return 0;
  }
  if (!o.number) {
    if (!o.out.empty()) {
      say("recover: -o needs the number of a kept label");
      return exit_usage;
    }
    return list_entries(all);
  }
  const recovery_entry* e = find_entry(all, o.number);
  return e ? put_back(*e, o) : 1;
}

}  // namespace

constexpr const char* listed_number = "N is the number \"zentrov recover\" lists";

command recover_command_entry() {
  return {"recover", "Labels kept when the program was ended unsaved: list, put back, discard",
          [](CLI::App& app) -> command_run {
            auto o = std::make_shared<recover_options>();
            app.add_option("number", o->number, "The kept label to put back (none: list them)")
                ->check(counting_number(listed_number, pc::kept_copy_most))
                ->option_text("N");
            app.add_option("--discard", o->discard, "Removes kept label N")
                ->check(counting_number(listed_number, pc::kept_copy_most))
                ->option_text("N");
            app.add_option("-o", o->out, "Writes it to PATH instead of where it came from")
                ->option_text("PATH");
            app.add_flag("--replace", o->replace,
                         "Replaces a file that changed since, without asking");
            return [o](const shared_options&) { return run_recover(*o); };
          }};
}
