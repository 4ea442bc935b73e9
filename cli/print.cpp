// zentrov print: label files printed as View > Print prints them.
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/number_checks.h"
#include "collection/voice.h"
#include "collection/walk.h"
#include "files/options_file.h"
#include "label/label.h"
#include "platform/printer.h"
#include "printers/cups_queue.h"
#include "printers/destination.h"
#include "printers/port.h"
#include "printout/print_layout.h"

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

// One printout on the port, as the printer channel makes it: the port
// opened and asked whether it is ready, the job's name and card told, the
// document's bytes written, the port closed (which delivers a spooled
// printout). False when it was not ready or failed; nothing of a failed
// printout is delivered.
// How a printout ended: on its way, at a port that was not ready or
// failed, or never begun because its card cannot be set (said already).
enum class printout { sent, not_sent, refused };
// How it ended and, when it was not sent, why in words at the destination
// where the port said ("" where it did not).
struct print_outcome {
  printout how;
  std::string why;
};

print_outcome print_on(printers::printer_port& lpt, const label_record& l, const std::string& file,
                       const print_settings& setup, bool typeset) {
  pc::result<> attached = lpt.attach();
  printers::port_status status = attached ? lpt.status() : printers::port_status{};
  if (!attached || status.byte != pc::printer_ready) {
    lpt.cancel();
    (void)lpt.detach();
    return {printout::not_sent, attached ? status.why : attached.message()};
  }
  lpt.title(print_job_title(l));
  // The block needs none of the long form: it is read for a typeset card.
  label_card card = typeset ? label_card_of(l, file) : label_card{label_card_text(l, ""), {}};
  if (!card.note.empty()) say(card.note);
  card.text.label_file = file;
  lpt.card(card.text);
  if (pc::result<std::vector<std::string>> set = lpt.card_check(); !set) {
    say(file + ": " + set.message());
    lpt.cancel();
    (void)lpt.detach();
    return {printout::refused, {}};
  } else {
    for (const std::string& n : *set) say(file + ": " + n);
  }
  std::string bytes = escp_document(l, setup);
  if (!lpt.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
    lpt.cancel();
    (void)lpt.detach();
    return {printout::not_sent, {}};
  }
  pc::result<> delivered = lpt.detach();
  if (!delivered) return {printout::not_sent, delivered.message()};
  return {printout::sent, {}};
}

int run_print(const settings_file& settings, const print_options& c) {
  printers::destination where[2];
  page::render_settings layouts[2];
  std::string text[2];
  for (int p = 0; p < 2; ++p) {
    text[p] = c.lpt[p];
    // --to without --port is for whichever port the options choose.
    if (!c.to.empty() && (c.port == 0 || c.port == p + 1)) text[p] = c.to;
    pc::result<printers::destination> parsed =
        text[p].empty() ? printers::destination{} : printers::destination_parse(text[p]);
    if (parsed) {
      where[p] = *parsed;
    } else {
      std::string why = parsed.message();
      // A bare word that is a queue's name was meant as that queue.
      if (text[p].find(':') == std::string::npos &&
          printers::destination_parse("cups:" + text[p]) &&
          printers::cups_query(printers::cups_wait{}, text[p]))
        why += "; did you mean cups:" + text[p] + "?";
      say(why);
      return 2;
    }
    pc::result<page::render_settings> page = page_layout(settings, text[p], c.layout);
    if (!worked_or_said(page)) return 2;
    layouts[p] = *page;
    layouts[p].test_page = c.test_page;
  }
  // The port the options choose, else the one given.
  const options_record chosen = options_for_commands();
  int port = c.port ? c.port - 1 : chosen.prtport == 1 ? 1 : 0;
  // Both sides of a sheet are a rendered printout's: a device, a file of
  // the printer's bytes or a raw queue gets one stream.
  bool bytes_only = where[port].kind == printers::destination_kind::device ||
                    where[port].kind == printers::destination_kind::file ||
                    where[port].kind == printers::destination_kind::cups_raw;
  std::string named = text[port].empty() ? std::string("the port's device") : text[port];
  if (layouts[port].duplex != page::render_settings::sides::one && bytes_only) {
    say("print: --duplex: " + named +
        " gets the printer's own bytes, one side; a CUPS queue or pdf:FILE prints both");
    return 2;
  }
  if ((layouts[port].card.style == page::card_style::shell ||
       layouts[port].card.style == page::card_style::spine) &&
      bytes_only) {
    say("print: --style shell and spine are rendered sheets; " + named +
        " gets the printer's own bytes (a CUPS queue or pdf:FILE)");
    return 2;
  }
  printers::printer_port lpt(port, where[port], layouts[port]);
  int status = 0;
  if (!c.layout.cover.empty()) {
    std::shared_ptr<const page::cover_art> cover;
    if (layouts[port].card.style == page::card_style::jcard) {
      pc::result<std::shared_ptr<const page::cover_art>> given = cover_option(c.layout.cover);
      if (given) cover = *given;
      if (!worked_or_said(given)) status = 1;
    }
    lpt.cover(cover);
  }
  const printers::cups_wait wait{c.timeout};
  lpt.set_cups_wait(wait);
  print_settings setup{chosen.dstrike == 1};
  if (layouts[port].per_page == 2) {
    printers::destination_kind k = where[port].kind;
    // LPT1 with nothing configured prints to the CUPS default queue when
    // there is one, and that takes two to a sheet as cups: does.
    bool to_cups_default = k == printers::destination_kind::automatic && port == 0 &&
                           !printers::cups_default_queue(wait).empty();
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
  if (lpt.holds()) lpt.hold_printouts();
  // What was done is said on a terminal; in a script, silence is success.
  bool tell = ::isatty(STDERR_FILENO);
  // A job sent to a stopped queue waits there: said always, as it will
  // not come out until the queue is started again.
  bool told_waiting = false;
  auto say_if_waiting = [&] {
    std::string at = lpt.where();
    size_t colon = at.find(':');
    if (told_waiting || !at.starts_with("cups") || colon == std::string::npos) return;
    pc::result<pc::cups_queue_state> q = printers::cups_query(wait, at.substr(colon + 1));
    if (!q || q->state != pc::cups_queue_state::stopped) return;
    told_waiting = true;
    int job = lpt.last_job();
    say(at + " is stopped (" + printers::queue_reason(*q) + "); the job waits" +
        (job ? " (job " + std::to_string(job) + ")" : ""));
  };
  bool held = lpt.holds();
  std::vector<std::string> printed;
  auto print_one = [&](const std::string& file, const label_record& l) {
    warn_fit(file, l);
    print_outcome done =
        print_on(lpt, l, file, setup, layouts[port].card.style != page::card_style::block);
    if (std::string note = lpt.take_card_note(); !note.empty()) say(note);
    if (std::string note = lpt.take_turn_note(); !note.empty()) say(note);
    if (done.how == printout::refused) {
      status = 1;
      return;
    }
    if (done.how != printout::sent) {
      if (!done.why.empty())
        say(done.why);
      else
        say(file + ": Printer is not ready (" + lpt.where() + ").");
      status = 1;
      return;
    }
    printed.push_back(file);
    if (!held) say_if_waiting();
    if (tell && !held) {
      int job = lpt.last_job();
      say(file + " \u2192 " + lpt.where() + (job ? " (job " + std::to_string(job) + ")" : ""));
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
  // A failed job says where it was for ("cups:q: ...").
  pc::result<> delivered = lpt.deliver_held();
  if (!worked_or_said(delivered)) {
    status = 1;
  } else if (held && !printed.empty()) {
    say_if_waiting();
  }
  if (tell && held && !printed.empty() && delivered) {
    int job = lpt.last_job();
    say((printed.size() == 1 ? printed[0] : std::to_string(printed.size()) + " labels") +
        " \u2192 " + lpt.where() + (job ? " (job " + std::to_string(job) + ")" : ""));
  }
  return status;
}


}  // namespace

command print_command_entry() {
  return {"print", "Print label files as View > Print does", [](CLI::App& app) -> command_run {
            auto c = std::make_shared<print_options>();
            app.add_option("--to", c->to, "Destination (as --lpt1) for the port used");
            app.add_option("--port", c->port, "Port: 1 (LPT1) or 2 (LPT2); else the options'")
                ->check(whole_number(1, 2));
            add_layout_options(app, c->layout, true);
            app.add_option("--timeout", c->timeout,
                           "Seconds a CUPS server has to answer each request (default 10)")
                ->check(number_between(0.1, 3600));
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
              return run_print(shared.settings, *c);
            };
          }};
}
