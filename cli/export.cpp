// zentrov export: label files written as PDF, pictures, the printer's
// bytes, text, JSON or CSV; each format is one entry of its table.
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/number_checks.h"
#include "collection/output.h"
#include "collection/voice.h"
#include "collection/walk.h"
#include "exchange/label_csv.h"
#include "exchange/label_json.h"
#include "exchange/shown_text.h"
#include "files/options_file.h"
#include "page/page.h"
#include "page/render.h"
#include "platform/cp437.h"
#include "platform/safe_file.h"
#include "printout/print_layout.h"

namespace {

// The command line fills these except cover and print, which run_export sets in a copy of its own
// before a writer sees them.
struct export_options {
  std::vector<std::string> labels;
  std::string out, format;
  layout_options layout;
  bool csv_raw = false;
  bool page = false;  // --page: a picture of the whole sheet
  double dpi = 150;
  std::shared_ptr<const page::cover_art> cover;  // --cover, decoded
  print_settings print;                          // the options' set-up of a printout
};

// What a format makes of the labels, one after the other; finish writes
// what was made for all of them.
class format_writer {
 public:
  // The options are held by reference and the layout by value, so the options must outlive the
  // writer. In run_export they do, being declared before it.
  format_writer(const export_options& c, const page::render_settings& layout)
      : c_(c), layout_(layout) {}
  virtual ~format_writer() = default;
  format_writer(const format_writer&) = delete;
  format_writer& operator=(const format_writer&) = delete;
  // False when this label failed (said already).
  virtual bool add(const std::string& file, const label_record& l) = 0;
  // For a writer that has put out its files in add already, nothing is left to do here.
  virtual bool finish() { return true; }

 protected:
  const export_options& c_;
  page::render_settings layout_;
};

class text_writer : public format_writer {
 public:
  using format_writer::format_writer;
  bool add(const std::string&, const label_record& l) override {
    for (const print_step& s : label_print_steps(l))
      if (!s.poll) text_ += pc::cp437_to_utf8(s.text) + "\n";
    return true;
  }
  bool finish() override { return worked_or_said(write_out(c_.out, text_)); }

 private:
  std::string text_;
};

// A label with a long form beside it as the long form now stands (its
// whole names, lengths and artists); one that cannot be read is said and
// the label's own fields written.
class json_writer : public format_writer {
 public:
  using format_writer::format_writer;
  bool add(const std::string& file, const label_record& l) override {
    labels_.push_back(l);
    pc::result<std::optional<long_form>> whole = long_form_beside(l, file);
    if (!whole) say(whole.message() + "; the label's own fields written");
    wholes_.push_back(whole ? std::move(*whole) : std::nullopt);
    return true;
  }
  bool finish() override {
    std::vector<const long_form*> forms;
    bool any = false;
    for (const std::optional<long_form>& w : wholes_) {
      forms.push_back(w ? &*w : nullptr);
      any = any || w;
    }
    return worked_or_said(write_out(c_.out, any ? long_forms_json(labels_, forms) : labels_json_text(labels_)));
  }

 private:
  std::vector<label_record> labels_;
  std::vector<std::optional<long_form>> wholes_;
};

class csv_writer : public format_writer {
 public:
  using format_writer::format_writer;
  bool add(const std::string& file, const label_record& l) override {
    // A name goes to a terminal shown safely, as list shows it (no escape
    // in it ever reaches the terminal); to a file as it is.
    csv_ += csv_row(label_csv_cells(to_terminal_ ? shown_text(file) : file, l), c_.csv_raw);
    return true;
  }
  bool finish() override { return worked_or_said(write_out(c_.out, csv_)); }

 private:
  std::string csv_ = csv_row(label_csv_header(), c_.csv_raw);
  bool to_terminal_ = (c_.out.empty() || c_.out == "-" || pc::descriptor_of(c_.out) == 1) &&
                      ::isatty(STDOUT_FILENO);
};

// The printout exactly as the port gets it.
class escp_writer : public format_writer {
 public:
  using format_writer::format_writer;
  bool add(const std::string&, const label_record& l) override {
    std::string bytes = escp_document(l, c_.print);
    page::blank_text(bytes, layout_.blanked);
    escp_ += bytes;
    return true;
  }
  bool finish() override { return worked_or_said(write_out(c_.out, escp_)); }

 private:
  std::string escp_;
};

// A picture per label, made from the printout as the port gets it.
class picture_writer : public format_writer {
 public:
  picture_writer(const export_options& c, const page::render_settings& layout,
                 page::image_format f)
      : format_writer(c, layout), format_(f) {}
  bool add(const std::string& file, const label_record& l) override {
    std::string bytes = escp_document(l, c_.print);
    page::blank_text(bytes, layout_.blanked);
    std::vector<page::printed_sheet> these = page::escp_sheets(bytes);
    if (!these.empty()) {
      auto card = typeset_card_of(file, l, layout_, c_.cover, !c_.layout.cover.empty());
      if (!card) return false;
      these[0].card = *card;
    }
    page::render_settings s = layout_;
    s.per_page = 1;
    s.dpi = c_.dpi;
    s.card_only = !c_.page;
    s.title = pc::cp437_to_utf8(print_job_title(l));
    std::string out = c_.out;
    for (size_t at; (at = out.find("%n")) != std::string::npos;) out.replace(at, 2, base_name(file));
    pc::result<std::string> page = page::render(these, format_, s);
    if (!page) {
      say(file + ": " + page.message());
      return false;
    }
    return worked_or_said(write_out(out, *page));
  }

 private:
  page::image_format format_;
};

// One PDF of many labels on two cores: one thread loads each label and
// makes its printout, the other sets the pages as they come.
int export_pdf(const export_options& c, const page::render_settings& layout) {
  struct item {
    std::vector<page::printed_sheet> sheets;
    std::string title;
    bool last = false;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::deque<item> queue;
  constexpr size_t most_waiting = 32;
  int status = 0;
  std::thread prepare([&] {
    auto hand_over = [&](item it) {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return queue.size() < most_waiting; });
      queue.push_back(std::move(it));
      changed.notify_all();
    };
    // Stickers and spines: the cards of all the labels, placed in order
    // over as many sheets as they take.
    bool stickers = layout.card.style == page::card_style::shell ||
                    layout.card.style == page::card_style::spine;
    std::vector<std::shared_ptr<const page::typeset_card>> cards;
    for_each_loaded(c.labels, status, [&](const std::string& file, const label_record& l) {
      if (stickers) {
        auto card = typeset_card_of(file, l, layout, c.cover, !c.layout.cover.empty());
        if (!card)
          status = 1;
        else
          cards.push_back(*card);
        return;
      }
      warn_fit(file, l);
      std::string bytes = escp_document(l, c.print);
      page::blank_text(bytes, layout.blanked);
      std::vector<page::printed_sheet> sheets = page::escp_sheets(bytes);
      if (!sheets.empty()) {
        auto card = typeset_card_of(file, l, layout, c.cover, !c.layout.cover.empty());
        if (!card) {
          status = 1;
          return;
        }
        sheets[0].card = *card;
      }
      hand_over({std::move(sheets), pc::cp437_to_utf8(print_job_title(l)), false});
    });
    for (page::printed_sheet& sheet : page::sticker_pages(cards, layout.sheet, layout.start))
      hand_over({{std::move(sheet)}, layout.card.style == page::card_style::shell ? "Shell labels"
                                                                                 : "Spines", false});
    hand_over({{}, {}, true});
  });
  // This thread's first wait is for the first label's cover: fontconfig
  // is read meanwhile (a sixth of one card's time).
  page::warm_up();
  std::unique_ptr<page::pdf_document> doc;
  for (;;) {
    item it;
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return !queue.empty(); });
      it = std::move(queue.front());
      queue.pop_front();
      changed.notify_all();
    }
    if (it.last) break;
    if (!doc) {
      page::render_settings s = layout;
      s.title = c.labels.size() == 1 ? it.title : "Cassette labels";
      doc = std::make_unique<page::pdf_document>(s);
    }
    for (page::printed_sheet& sheet : it.sheets) doc->add(std::move(sheet));
  }
  prepare.join();
  if (doc) {
    pc::result<std::string> pdf = doc->finish();
    if (!pdf) say(pdf.message());
    if (!pdf || !worked_or_said(write_out(c.out, *pdf))) status = 1;
  }
  return status;
}


// One row per format. Either make or whole is set and the other is null; run_export looks at whole
// first and otherwise calls make without a test, so a row with neither would crash.
struct output_format {
  const char* name;
  std::vector<std::string> extensions;  // of an output file that chooses it
  bool one_per_label;                   // a file per label: -o needs %n for several
  bool needs_file;                      // never to standard output
  // The labels one after the other; or, for a format with a way of its own
  // (whole), all of them at once.
  std::unique_ptr<format_writer> (*make)(const export_options&, const page::render_settings&);
  int (*whole)(const export_options&, const page::render_settings&);
};

template <class W>
std::unique_ptr<format_writer> make(const export_options& c, const page::render_settings& p) {
  return std::make_unique<W>(c, p);
}
// The picture format is a template argument because the table holds plain function pointers with
// two parameters, which leave no place to pass a third.
template <page::image_format F>
std::unique_ptr<format_writer> make_picture(const export_options& c,
                                            const page::render_settings& p) {
  return std::make_unique<picture_writer>(c, p, F);
}

// Extensions are written in lower case and without the dot, the form run_export brings the output
// name to before it compares.
const std::vector<output_format>& output_formats() {
  static const std::vector<output_format> formats = {
      {"pdf", {"pdf"}, false, true, nullptr, export_pdf},
      {"svg", {"svg"}, true, true, make_picture<page::image_format::svg>, nullptr},
      {"png", {"png"}, true, true, make_picture<page::image_format::png>, nullptr},
      {"escp", {"prn", "escp"}, false, false, make<escp_writer>, nullptr},
      {"text", {"txt"}, false, false, make<text_writer>, nullptr},
      {"json", {"json"}, false, false, make<json_writer>, nullptr},
      {"csv", {"csv"}, false, false, make<csv_writer>, nullptr},
  };
  return formats;
}

// The separator goes before each name but the first: with ", " the text begins "pdf, svg, png".
std::string format_names(const char* between) {
  std::string out;
  for (const output_format& f : output_formats()) out += (out.empty() ? "" : between) + std::string(f.name);
  return out;
}

int run_export(const settings_file& settings, const export_options& c) {
  const output_format* format = nullptr;
  for (const output_format& f : output_formats())
    if (c.format == f.name) format = &f;
  if (!format && c.format.empty()) {
    std::string ext =
        c.out.substr(c.out.rfind('.') == std::string::npos ? c.out.size() : c.out.rfind('.') + 1);
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const output_format& f : output_formats())
      if (c.out.empty() || c.out == "-" ? std::string(f.name) == "text"
                                        : std::count(f.extensions.begin(), f.extensions.end(), ext))
        format = &f;
    if (!format) {
      say("export: cannot tell the format from \"" + c.out + "\"; give --format");
      return 2;
    }
  }
  if (format->needs_file && (c.out.empty() || c.out == "-")) {
    say("export: " + std::string(format->name) + " needs -o FILE");
    return 2;
  }
  // Printer codes (and a field's raw bytes) are never sent to a terminal.
  bool to_stdout = c.out.empty() || c.out == "-" || pc::descriptor_of(c.out) == STDOUT_FILENO;
  if (std::string(format->name) == "escp" && to_stdout && ::isatty(STDOUT_FILENO)) {
    say("export: escp is the printer's own bytes, not for a terminal: give -o FILE or a pipe");
    return 2;
  }
  if (!format->one_per_label && c.out.find("%n") != std::string::npos) {
    say("export: " + std::string(format->name) + " puts every label into the one file; -o " +
        c.out + ": %n names a file per label (svg, png)");
    return 2;
  }
  if (format->one_per_label && c.labels.size() > 1 && c.out.find("%n") == std::string::npos) {
    say("export: one " + std::string(format->name) +
        " per label: -o needs %n for the label's name");
    return 2;
  }
  pc::result<page::render_settings> page = page_layout(settings, "", c.layout);
  if (!worked_or_said(page)) return 2;
  const page::render_settings& layout = *page;
  if (layout.per_page == 2 && std::string(format->name) != "pdf") {
    say("export: --per-page 2 is for PDF");
    return 2;
  }
  if ((layout.card.style == page::card_style::shell || layout.card.style == page::card_style::spine) &&
      std::string(format->name) != "pdf") {
    say("export: --style shell and spine make sheets of many labels: a PDF (not " +
        std::string(format->name) + ")");
    return 2;
  }
  if (layout.duplex != page::render_settings::sides::one && std::string(format->name) != "pdf") {
    say("export: --duplex: a PDF, a page for each side of the sheet (not " +
        std::string(format->name) + ")");
    return 2;
  }
  if (layout.per_page == 2) {
    if (pc::result<> fits = page::two_up_check(layout.paper); !fits) {
      say("export: " + fits.message());
      return 2;
    }
  }
  export_options given = c;
  // The printout's set-up from the folder's options (double strike).
  given.print.double_strike = options_for_commands().dstrike == 1;
  int cover_status = 0;
  if (!c.layout.cover.empty() && layout.card.style == page::card_style::jcard) {
    pc::result<std::shared_ptr<const page::cover_art>> cover = cover_option(c.layout.cover);
    if (cover) given.cover = *cover;
    if (!worked_or_said(cover)) cover_status = 1;
  }
  if (format->whole) return std::max(cover_status, format->whole(given, layout));

  int status = 0;
  std::unique_ptr<format_writer> writer = format->make(given, layout);
  for_each_loaded(c.labels, status, [&](const std::string& file, const label_record& l) {
    warn_fit(file, l);
    if (!writer->add(file, l)) status = 1;
  });
  if (!writer->finish()) status = 1;
  return std::max(status, cover_status);
}

}  // namespace

command export_command_entry() {
  return {"export", "Write label files as PDF, SVG, PNG, ESC/P, text, JSON or CSV",
          [](CLI::App& app) -> command_run {
            auto c = std::make_shared<export_options>();
            app.add_option("-o", c->out,
                           "Output file (- for standard output); %n is the label's name");
            std::vector<std::string> names;
            for (const output_format& f : output_formats()) names.push_back(f.name);
            app.add_option("--format", c->format, format_names(", "))
                ->check(CLI::IsMember(names));
            add_layout_options(app, c->layout, true);
            app.add_flag("--csv-raw", c->csv_raw,
                         "CSV cells as they are (else a leading ' where a spreadsheet would "
                         "see a formula)");
            app.add_option("--dpi", c->dpi, "PNG resolution")->check(number_between(10, 1200));
            app.add_flag("--page", c->page,
                         "SVG and PNG: the whole sheet (else the card with its marks)");
            app.add_option("labels", c->labels, "Label files")->required();
            return [c](const shared_options& shared) {
              if (c->layout.paper.empty()) c->layout.paper = shared.paper;
              if (c->layout.offset.empty()) c->layout.offset = shared.offset;
              return run_export(shared.settings, *c);
            };
          }};
}
