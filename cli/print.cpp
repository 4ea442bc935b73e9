// zentrov print: label files printed as View > Print prints them.
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/batch_pc.h"
#include "cli/command_support.h"
#include "cli/commands.h"
#include "label/label.h"
#include "options/options.h"
#include "platform/printer.h"
#include "printers/cups_queue.h"
#include "printers/destination.h"
#include "printers/port.h"

namespace {

struct print_options {
  std::vector<std::string> labels;
  std::string to;      // destination of the port, "" for the configured one
  int port = 0;        // 1 or 2; 0: the options file's
  layout_options layout;  // paper, offset, per page, start, marks
  double timeout = 10;  // seconds a CUPS server has to answer
  bool test_page = false;
  std::string lpt[2];  // the configured destinations
};

int run_print(const print_options& c) {
  batch_config cfg;
  std::string text[2];
  for (int p = 0; p < 2; ++p) {
    cfg.lpt[p].is_destination = true;
    text[p] = c.lpt[p];
    // --to without --port is for whichever port the options choose.
    if (!c.to.empty() && (c.port == 0 || c.port == p + 1)) text[p] = c.to;
    std::string why;
    if (!text[p].empty() && !printers::destination_parse(text[p], cfg.lpt[p].destination, why)) {
      // A bare word that is a queue's name was meant as that queue.
      printers::destination queue;
      std::string ignored;
      if (text[p].find(':') == std::string::npos &&
          printers::destination_parse("cups:" + text[p], queue, ignored) &&
          printers::cups_query(text[p]).found)
        why += "; did you mean cups:" + text[p] + "?";
      say(why);
      return 2;
    }
    if (!page_layout(text[p], c.layout, cfg.lpt[p].layout)) return 2;
    cfg.lpt[p].layout.test_page = c.test_page;
  }
  int status = 0;
  if (!c.layout.cover.empty()) {
    std::shared_ptr<const page::cover_art> cover;
    bool jcard = false;
    for (int p = 0; p < 2; ++p) jcard |= cfg.lpt[p].layout.card.style == page::card_style::jcard;
    if (jcard && !cover_option(c.layout.cover, cover)) status = 1;
    for (int p = 0; p < 2; ++p) {
      cfg.lpt[p].cover = cover;
      cfg.lpt[p].cover_given = true;
    }
  }
  printers::set_cups_answer_limit(c.timeout);
  batch_pc pc_(cfg);
  int port = c.port ? c.port - 1 : options.prtport;
  if (cfg.lpt[port].layout.per_page == 2) {
    printers::destination_kind k = cfg.lpt[port].destination.kind;
    // LPT1 with nothing configured prints to the CUPS default queue when
    // there is one, and that takes two to a sheet as cups: does.
    bool to_cups_default = k == printers::destination_kind::automatic && port == 0 &&
                           !printers::cups_default_queue().empty();
    if (k != printers::destination_kind::cups && k != printers::destination_kind::pdf &&
        !to_cups_default) {
      say("--per-page 2: " + (text[port].empty() ? std::string("LPT") + char('1' + port)
                                                   : text[port]) +
          " gets the printer's own bytes; two to a sheet needs cups: or pdf:");
      return 2;
    }
  }
  // Several labels to a file or PDF (or two to a sheet): all of them in the
  // one file or job, one after another.
  if (pc_.holds(port)) pc_.hold_printouts(port);
  // What was done is said on a terminal; in a script, silence is success.
  bool tell = ::isatty(STDERR_FILENO);
  // A job sent to a stopped queue waits there: said always, as it will
  // not come out until the queue is started again.
  bool told_waiting = false;
  auto say_if_waiting = [&] {
    std::string where = pc_.where(port);
    size_t colon = where.find(':');
    if (told_waiting || !where.starts_with("cups") || colon == std::string::npos) return;
    pc::cups_queue_state q = printers::cups_query(where.substr(colon + 1));
    if (!q.found || q.state != 5) return;
    told_waiting = true;
    int job = pc_.last_job(port);
    say(where + " is stopped (" + printers::queue_reason(q) + "); the job waits" +
        (job ? " (job " + std::to_string(job) + ")" : ""));
  };
  bool held = pc_.holds(port);
  std::vector<std::string> printed;
  auto print_one = [&](const std::string& file, const label_record& l) {
    warn_fit(file, l);
    bool printed_it = pc_.print(l, port, file);
    if (std::string note = pc_.card_note(port); !note.empty()) say(note);
    if (!printed_it) {
      std::string problem = pc_.problem(port);
      if (!problem.empty())
        say(problem);
      else
        say(file + ": Printer is not ready (" + pc_.where(port) + ").");
      status = 1;
      return;
    }
    printed.push_back(file);
    if (!held) say_if_waiting();
    if (tell && !held) {
      int job = pc_.last_job(port);
      say(file + " \u2192 " + pc_.where(port) + (job ? " (job " + std::to_string(job) + ")" : ""));
    }
  };
  if (c.test_page) {
    // A blank label's frame, with the rulers and the line of the test page.
    label_record blank;
    label_clear(&blank, 1);
    print_one("the test page", blank);
  } else {
    for_each_loaded(c.labels, status, print_one);
  }
  std::string why;
  bool delivered = pc_.deliver_held(port, why);
  if (!delivered) {
    say(pc_.problem(port).empty() ? why : pc_.problem(port));
    status = 1;
  } else if (held && !printed.empty()) {
    say_if_waiting();
  }
  if (tell && held && !printed.empty() && delivered) {
    int job = pc_.last_job(port);
    say((printed.size() == 1 ? printed[0] : std::to_string(printed.size()) + " labels") +
        " \u2192 " + pc_.where(port) + (job ? " (job " + std::to_string(job) + ")" : ""));
  }
  return status;
}


}  // namespace

command print_command_entry() {
  return {"print", "Print label files as View > Print does", [](CLI::App& app) -> command_run {
            auto c = std::make_shared<print_options>();
            app.add_option("--to", c->to, "Destination (as --lpt1) for the port used");
            app.add_option("--port", c->port, "Port: 1 (LPT1) or 2 (LPT2); else the options'")
                ->check(CLI::Range(1, 2));
            add_layout_options(app, c->layout, true);
            app.add_option("--timeout", c->timeout,
                           "Seconds a CUPS server has to answer each request (default 10)")
                ->check(CLI::Range(0.1, 3600.0));
            app.add_flag("--test-page", c->test_page,
                         "One sheet to calibrate by: the frame, the marks, rulers in inches "
                         "and millimetres, the paper and offset used");
            app.add_option("labels", c->labels, "Label files");
            return [c](const shared_options& shared) {
              c->lpt[0] = shared.lpt[0];
              c->lpt[1] = shared.lpt[1];
              if (c->layout.paper.empty()) c->layout.paper = shared.paper;
              if (c->layout.offset.empty()) c->layout.offset = shared.offset;
              if (c->labels.empty() == !c->test_page) {
                say(c->test_page ? "print: --test-page prints no label files"
                                 : "print: give label files (or --test-page)");
                return 2;
              }
              return run_print(*c);
            };
          }};
}
