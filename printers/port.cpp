#include "printers/port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "page/page.h"
#include "page/render.h"
#include "platform/cp437.h"
#include "platform/printer.h"
#include "printers/cups_queue.h"

namespace printers {

namespace {

constexpr uint8_t ready = pc::printer_ready;
// A printout whose program gave it no name.
constexpr const char* untitled = "Cassette label";

// A write's failure at the destination as the user named it (not the
// file its links lead to).
pc::result<> written_at(pc::result<> r, const std::string& path) {
  if (r) return r;
  return pc::failure{r.error().why, path, r.error().code};
}

}  // namespace

printer_port::printer_port(int number, destination where, page::render_settings layout)
    : number_(number), where_(std::move(where)), layout_(std::move(layout)) {}

printer_port::~printer_port() {
  cancelled_ = true;
  (void)detach();
  drop_temp();
}

destination printer_port::resolved() const {
  if (where_.kind != destination_kind::automatic) return where_;
  // Found again at each printout: a printer set up while the program runs
  // is found.
  if (number_ == 0) {
    std::string q = cups_default_queue(wait_);
    if (!q.empty()) return {destination_kind::cups, q};
  }
  return {destination_kind::device, lpt_device_path(number_)};
}

void printer_port::title(const std::string& cp437) {
  title_.clear();
  for (unsigned char c : cp437) pc::append_utf8(title_, c < 0x20 ? U' ' : pc::cp437_to_unicode(c));
}

void printer_port::card(const pc::card_text& text) {
  if (layout_.card.style == page::card_style::block) return;
  // A picture that cannot be shown leaves the card without art: the
  // printout is not lost for it.
  page::made_card made = page::make_typeset_card(text, layout_.card, cover_given_, cover_);
  card_ = std::move(made.card);
  card_note_ = std::move(made.note);
}

pc::result<std::vector<std::string>> printer_port::card_check() const {
  if (!card_) return std::vector<std::string>();
  pc::result<page::card_layout> set = page::lay_out_card(*card_);
  if (!set) return set.error();
  return set->notes;
}

pc::result<> printer_port::print_held() {
  int job = std::exchange(held_job_, 0);
  if (job <= 0) return pc::fail("no printout waits for its second side", where());
  return cups_release(wait_, held_queue_, job);
}

pc::result<> printer_port::attach() {
  // A printout never ended is not delivered by the next one.
  if (attached_) {
    cancelled_ = true;
    (void)detach();
  }
  open_ = resolved();
  spool_.clear();
  title_.clear();
  card_.reset();
  cancelled_ = false;
  if (open_.kind == destination_kind::device) {
    if (open_.target.empty()) return pc::fail("no printer device found", where());
    device_ = std::make_unique<lpt_device>(open_.target);
    errno = 0;
    if (!device_->open()) {
      // (A device that names no path says nothing of its own.)
      pc::failure why = pc::fail_errno(errno ? errno : ENODEV, open_.target);
      device_.reset();
      return why;
    }
  } else if (open_.kind == destination_kind::file || open_.kind == destination_kind::pdf) {
    // Made now, so that "ready" means the file can be written (once for
    // printouts held for one file).
    if (file_.fd < 0) {
      if (pc::result<> opened = pc::replacement_open(open_.target, pc::replace_mode::output, file_);
          !opened) {
        open_problem_ = opened.error().why;
        return pc::failure{open_problem_, destination_words(open_), opened.error().code};
      }
    }
  }
  attached_ = true;
  return {};
}

bool printer_port::write(const uint8_t* data, size_t n) {
  if (!attached_) return false;
  if (device_) return device_->write(data, n);
  spool_.append(reinterpret_cast<const char*>(data), n);
  return true;
}

namespace {

// What a device's or a queue's status byte says, in words.
std::string status_words(uint8_t status) {
  if (status == pc::printer_not_ready) return "no printer there";
  if (status & pc::lpt_bit::paper_out) return "paper out";
  if (status & pc::lpt_bit::io_error) return "off line or stopped";
  if (!(status & pc::lpt_bit::not_busy)) return "busy";
  return "not ready";
}

}  // namespace

std::string queue_reason(const pc::cups_queue_state& q) {
  // The queue's own words first (cupsdisable -r "out of toner"), then its
  // reasons; "paused" only says that it was stopped.
  if (!q.message.empty()) return q.message;
  std::string reasons;
  for (const std::string& r : q.reasons)
    if (r != "none" && r != "paused") reasons += (reasons.empty() ? "" : ", ") + r;
  return reasons.empty() ? "no reason given" : reasons;
}

namespace {

// Why a queue that answered is not ready.
std::string queue_words(const pc::cups_queue_state& q) {
  for (const std::string& r : q.reasons)
    if (r.starts_with("media-empty") || r.starts_with("media-needed")) return "paper out";
  if (!q.accepting) return "the queue takes no jobs (" + queue_reason(q) + ")";
  return "the printer is off line (" + queue_reason(q) + ")";
}

}  // namespace

std::string printer_port::where() const {
  destination d = attached_ ? open_ : resolved();
  std::string words = destination_words(d);
  return words.empty() ? "LPT" + std::to_string(number_ + 1) : words;
}

port_status printer_port::status() {
  destination d = attached_ ? open_ : resolved();
  std::string words = destination_words(d);
  if (words.empty()) words = "LPT" + std::to_string(number_ + 1);
  uint8_t status = pc::printer_not_ready;
  std::string why;
  switch (d.kind) {
    case destination_kind::automatic:
    case destination_kind::device:
      if (attached_ && device_)
        status = device_->status();
      else
        status = d.target.empty() ? pc::printer_not_ready : lpt_device(d.target).status();
      if (status != ready) why = status_words(status);
      if (!d.target.empty()) words = d.target;
      break;
    case destination_kind::cups:
    case destination_kind::cups_raw: {
      pc::result<pc::cups_queue_state> q = cups_query(wait_, d.target);
      if (!q) {
        why = q.message();
      } else {
        status = pc::bios_status_from_cups(*q);
        if (status != ready) why = queue_words(*q);
      }
      break;
    }
    case destination_kind::file:
    case destination_kind::pdf: {
      if (attached_) {
        status = file_.fd >= 0 ? ready : pc::printer_not_ready;
        if (status != ready) why = open_problem_;
      } else if (pc::result<> possible = pc::replacement_possible(d.target, pc::replace_mode::output);
                 !possible) {
        why = possible.error().why;
      } else {
        status = ready;
      }
      break;
    }
  }
  return {status, why.empty() ? std::string() : words + ": " + why};
}

void printer_port::drop_temp() {
  if (file_.fd < 0) return;
  ::close(file_.fd);
  (void)pc::replacement_finish(file_, false);
}

namespace {

bool spooled_to_file(destination_kind k) {
  return k == destination_kind::file || k == destination_kind::pdf;
}

}  // namespace

pc::result<> printer_port::deliver(const std::string& spool, const std::string& title,
                                   const card_list& cards) {
  // A queue, a PDF or a file (never a device): the credit line left blank
  // when asked.
  std::string escp = spool;
  page::blank_text(escp, layout_.blanked);
  std::string data = escp;
  std::string media;
  two_sided_ = false;
  held_job_ = 0;
  if (open_.kind == destination_kind::cups || open_.kind == destination_kind::pdf) {
    page::render_settings s = layout_;
    s.title = title;
    // A queue's own paper, unless the user chose one.
    if (open_.kind == destination_kind::cups && !s.paper_given) {
      page::paper_size queue_paper;
      std::string queue_media = cups_default_media(wait_, open_.target);
      if (!queue_media.empty() && page::paper_from_media(queue_media, queue_paper))
        s.paper = queue_paper;
    }
    if (pc::result<> fits = s.per_page == 2 ? page::two_up_check(s.paper) : pc::result<>(); !fits) {
      if (spooled_to_file(open_.kind)) drop_temp();
      return fits;
    }
    media = page::paper_media(s.paper);
    // Both sides: the queue's own binding when asked for, and whether it
    // turns the sheet itself.
    if (open_.kind == destination_kind::cups && s.duplex != page::render_settings::sides::one) {
      cups_sides sides = cups_queue_sides(wait_, open_.target);
      if (s.duplex_from_queue && !sides.edge.empty())
        s.duplex = sides.edge == "short" ? page::render_settings::sides::short_edge
                                         : page::render_settings::sides::long_edge;
      two_sided_ = sides.two_sided;
    }
    rendered_edge_long_ = s.duplex != page::render_settings::sides::short_edge;
    std::vector<page::printed_sheet> sheets;
    if (s.card.style == page::card_style::shell || s.card.style == page::card_style::spine) {
      // Every printout's stickers over the sheets they fill.
      sheets = page::sticker_pages(cards, s.sheet, s.start);
    } else {
      sheets = page::escp_sheets(escp);
      // A printout is one sheet: the nth sheet is the nth printout's card.
      for (size_t k = 0; k < sheets.size() && k < cards.size(); ++k) sheets[k].card = cards[k];
    }
    pc::result<std::string> pdf = page::render(sheets, page::image_format::pdf, s);
    if (pdf) data = std::move(*pdf);
    if (!pdf && spooled_to_file(open_.kind)) {
      drop_temp();
      return pdf.error();
    }
    if (!pdf) return at_queue(pdf.error());
  }
  if (spooled_to_file(open_.kind)) return written_at(pc::replacement_write(file_, data), open_.target);
  last_job_ = 0;
  job_format format = open_.kind == destination_kind::cups ? job_format::pdf : job_format::raw;
  bool duplex = format == job_format::pdf && layout_.duplex != page::render_settings::sides::one &&
                !cards.empty() && cards[0];
  if (duplex && two_sided_) {
    job_extras both;
    both.sides = rendered_edge_long_ ? "two-sided-long-edge" : "two-sided-short-edge";
    pc::result<int> job = cups_submit(wait_, open_.target, title, data, format, media, both);
    if (!job) return at_queue(job.error());
    last_job_ = *job;
    return {};
  }
  if (duplex) {
    // A queue that prints one side: the outside now, the inside held until
    // the user has put the sheet back turned over.
    job_extras front, back;
    front.pages = "1";
    back.pages = "2";
    back.held = true;
    pc::result<int> first = cups_submit(wait_, open_.target, title, data, format, media, front);
    if (!first) return at_queue(first.error());
    pc::result<int> second = cups_submit(wait_, open_.target, title + " (inside)", data, format, media, back);
    if (!second) return at_queue(second.error());
    last_job_ = *first;
    held_job_ = *second;
    held_queue_ = open_.target;
    turn_note_ = destination_words(open_) + " prints one side of a sheet: job " +
                 std::to_string(*first) + " has the outside; put the printed sheet back in the " +
                 "tray turned over its " + (rendered_edge_long_ ? "long" : "short") +
                 " edge, then release job " + std::to_string(*second) + " (lp -i " +
                 std::to_string(*second) + " -H resume)";
    return {};
  }
  pc::result<int> job = cups_submit(wait_, open_.target, title, data, format, media);
  if (!job) return at_queue(job.error());
  last_job_ = *job;
  return {};
}

pc::failure printer_port::at_queue(pc::failure f) {
  f.place = destination_words(open_);
  return f;
}

pc::result<> printer_port::detach() {
  if (!attached_) return {};
  attached_ = false;
  pc::result<> ok;
  if (device_) {
    device_.reset();
  } else if (holding_ && holds()) {
    // Kept for the one file; a printout stopped with Esc is left out.
    if (!cancelled_ && !spool_.empty()) {
      held_ += spool_;
      held_cards_.push_back(card_);
      held_title_ = ++held_count_ == 1 ? (title_.empty() ? untitled : title_) : "Cassette labels";
    }
  } else if (cancelled_ || spool_.empty()) {
    drop_temp();
  } else {
    // The full-screen program says " Printer is not ready. " for every
    // failure, and why once the screen is put back.
    ok = deliver(spool_, title_.empty() ? untitled : title_, {card_});
  }
  if (!holding_) file_ = {};
  spool_.clear();
  return ok;
}

bool printer_port::holds() const {
  destination d = attached_ ? open_ : resolved();
  bool stickers = layout_.card.style == page::card_style::shell ||
                  layout_.card.style == page::card_style::spine;
  return spooled_to_file(d.kind) ||
         (d.kind == destination_kind::cups && (layout_.per_page == 2 || stickers));
}

pc::result<> printer_port::deliver_held() {
  if (held_.empty()) {
    drop_temp();
    return {};
  }
  pc::result<> ok = deliver(held_, held_title_, held_cards_);
  file_ = {};
  held_.clear();
  held_cards_.clear();
  held_count_ = 0;
  return ok;
}

}  // namespace printers
