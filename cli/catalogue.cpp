// zentrov catalogue: the collection as a booklet to keep beside the shelf:
// a line a tape, then every song A to Z with its tape, side and counter
// reading. The collection is read once, on the list's threads, and its
// rows sorted in bounded memory: never the whole collection in memory.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "collection/sorted_rows.h"
#include "collection/voice.h"
#include "collection/walk.h"
#include "exchange/label_text.h"
#include "exchange/long_form.h"
#include "exchange/search_fold.h"
#include "page/page.h"
#include "page/paper.h"
#include "page/render.h"
#include "platform/card_text.h"
#include "platform/cp437.h"
#include "platform/safe_file.h"
#include "printout/print_layout.h"  // long_form_beside

namespace {

struct catalogue_options {
  std::vector<std::string> paths;
  std::string out, sort = "id", format, paper;
  bool recursive = false;
};

// What each of the two tables' sorts holds in memory at most.
constexpr size_t sort_memory = 1u << 20;

// A row: its sort key, and its cells, each ended by a unit separator.
struct row {
  std::string key, cells;
};

row make_row(std::string key, std::initializer_list<std::string> cells) {
  row r{std::move(key), {}};
  for (const std::string& c : cells) {
    for (char ch : c) r.cells += ch == '\x1f' ? ' ' : ch;
    r.cells += '\x1f';
  }
  return r;
}

std::vector<std::string> cells_of(std::string_view r) {
  std::vector<std::string> cells;
  size_t at = 0;
  for (size_t end; (end = r.find('\x1f', at)) != std::string_view::npos; at = end + 1)
    cells.emplace_back(r.substr(at, end - at));
  return cells;
}

using pc::shown_date;
using pc::title_artist;

// The rows of one label: its tape's line (one) or its songs'.
void tape_rows(const label_record& l, const std::string& sort, std::vector<row>& out) {
  std::string id = field_text(l.tape_id);
  std::string a = title_artist(field_text(l.title_a), field_text(l.artist_a));
  std::string b = title_artist(field_text(l.title_b), field_text(l.artist_b));
  std::string da = field_text(l.date_a), db = field_text(l.date_b);
  std::string recorded;
  for (const std::string& d : {da, db})
    if (!d.empty() && recorded.find(shown_date(d)) == std::string::npos)
      recorded += (recorded.empty() ? "" : ", ") + shown_date(d);
  std::string nr;
  for (const std::string& n : {field_text(l.nr_a), field_text(l.nr_b)})
    if (!n.empty() && nr.find(n) == std::string::npos) nr += (nr.empty() ? "" : ", ") + n;
  std::string key;
  if (sort == "title") key = search_fold(l.title_a);
  else if (sort == "artist") key = search_fold(l.artist_a);
  else if (sort == "date") key = da.size() == 6 ? da.substr(4, 2) + da.substr(0, 4) : "~";
  else key = id.empty() ? "~" : id;
  key += '\x01' + id;
  out.push_back(make_row(key, {id, a, b, recorded, nr}));
}

void song_rows(const std::string& file, const label_record& l, std::vector<row>& out) {
  // Lengths from the long form where it has them.
  pc::result<std::optional<long_form>> whole = long_form_beside(l, file);
  std::string id = field_text(l.tape_id);
  for (int side = 0; side < 2; ++side) {
    const auto& titles = side == 0 ? l.songs_a : l.songs_b;
    const auto& counts = side == 0 ? l.counts_a : l.counts_b;
    for (int k = 0; k < song_lines; ++k) {
      std::string title = field_text(titles[k]);
      if (title.empty()) continue;
      std::string length;
      if (whole && *whole && static_cast<size_t>(k) < (**whole).songs[side].size()) {
        const long_song& s = (**whole).songs[side][static_cast<size_t>(k)];
        if (s.seconds >= 0) length = pc::length_words(s.seconds);
        if (!s.title.empty()) title = s.title;
      }
      out.push_back(make_row(search_fold(titles[k]) + '\x01' + id,
                             {title, id, side == 0 ? "A" : "B", field_text(counts[k]), length}));
    }
  }
}

// Where the catalogue goes: a table at a time, a row at a time.
class catalogue_writer {
 public:
  virtual ~catalogue_writer() = default;
  virtual void table(const std::string& title, const std::vector<std::string>& heads,
                     const std::vector<double>& widths) = 0;
  virtual void add(const std::vector<std::string>& cells) = 0;
  virtual pc::result<> finish() = 0;
};

// HTML and Markdown: written to the new file as they come.
class text_writer : public catalogue_writer {
 public:
  text_writer(pc::file_replacement& r, bool html) : r_(r), html_(html) {
    put(html_ ? "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Tape catalogue</title>"
                "<style>body{font-family:sans-serif}td,th{padding:0 .6em;text-align:left}</style>"
                "</head><body>\n<h1>Tape catalogue</h1>\n"
              : "# Tape catalogue\n");
  }
  void table(const std::string& title, const std::vector<std::string>& heads,
             const std::vector<double>&) override {
    close_table();
    if (html_) {
      put("<h2>" + escaped(title) + "</h2>\n<table>\n<tr>");
      for (const std::string& h : heads) put("<th>" + escaped(h) + "</th>");
      put("</tr>\n");
    } else {
      put("\n## " + escaped(title) + "\n\n|");
      for (const std::string& h : heads) put(" " + escaped(h) + " |");
      put("\n|");
      for (size_t k = 0; k < heads.size(); ++k) put(" --- |");
      put("\n");
    }
    open_ = true;
  }
  void add(const std::vector<std::string>& cells) override {
    put(html_ ? "<tr>" : "|");
    for (const std::string& c : cells) put(html_ ? "<td>" + escaped(c) + "</td>" : " " + escaped(c) + " |");
    put(html_ ? "</tr>\n" : "\n");
  }
  pc::result<> finish() override {
    close_table();
    if (html_) put("</body></html>\n");
    flush();
    if (!ok_) return pc::fail(std::strerror(write_errno_));
    return {};
  }

 private:
  void close_table() {
    if (open_ && html_) put("</table>\n");
    open_ = false;
  }
  // Text as the format shows it, never as markup.
  std::string escaped(const std::string& t) const {
    std::string out;
    for (char c : t) {
      if (html_) {
        switch (c) {
          case '<': out += "&lt;"; continue;
          case '>': out += "&gt;"; continue;
          case '&': out += "&amp;"; continue;
          case '"': out += "&quot;"; continue;
          case '\'': out += "&#39;"; continue;
        }
      } else if (std::string_view("\\`*_{}[]<>()#+-.!|~").find(c) != std::string_view::npos) {
        out += '\\';
      }
      out += c;
    }
    return out;
  }
  void put(const std::string& s) {
    buffer_ += s;
    if (buffer_.size() > (1 << 16)) flush();
  }
  void flush() {
    if (ok_ && !pc::write_all(r_.fd, buffer_.data(), buffer_.size())) {
      ok_ = false;
      write_errno_ = errno;
    }
    buffer_.clear();
  }
  pc::file_replacement& r_;
  bool html_;
  bool open_ = false, ok_ = true;
  int write_errno_ = 0;
  std::string buffer_;
};

// A PDF: pages of lines, each row a line, the columns cut at a word.
class pdf_writer : public catalogue_writer {
 public:
  explicit pdf_writer(const page::render_settings& s) : s_(s), doc_(s) {}
  void table(const std::string& title, const std::vector<std::string>& heads,
             const std::vector<double>& widths) override {
    end_page();
    title_ = title;
    heads_ = heads;
    widths_ = widths;
  }
  void add(const std::vector<std::string>& cells) override {
    if (!open_) begin_page();
    line(cells, false);
    if (y_ > s_.paper.height - margin - 20) end_page();
  }
  pc::result<> finish() override {
    end_page();
    pc::result<std::string> pdf = doc_.finish();
    if (!pdf) return pdf.error();
    return {};
  }

 private:
  static constexpr double margin = 36, size = 8, pitch = 10.5;
  void begin_page() {
    page_ = {};
    open_ = true;
    y_ = margin + 12;
    page_.lines.push_back({margin, y_, 12, s_.paper.width - 2 * margin, true, title_});
    y_ += 18;
    line(heads_, true);
    y_ += 2;
  }
  void line(const std::vector<std::string>& cells, bool bold) {
    double x = margin, usable = s_.paper.width - 2 * margin;
    for (size_t k = 0; k < cells.size() && k < widths_.size(); ++k) {
      double w = widths_[k] * usable;
      page_.lines.push_back({x, y_, size, w - 6, bold, cells[k]});
      x += w;
    }
    y_ += pitch;
  }
  void end_page() {
    if (!open_) return;
    ++number_;
    page_.lines.push_back({s_.paper.width / 2 - 6, s_.paper.height - margin / 2, 7, 60, false,
                           std::to_string(number_)});
    doc_.add(std::move(page_));
    open_ = false;
  }
  page::render_settings s_;
  page::pdf_document doc_;
  page::printed_sheet page_;
  std::string title_;
  std::vector<std::string> heads_;
  std::vector<double> widths_;
  double y_ = 0;
  bool open_ = false;
  int number_ = 0;
};

int run_catalogue(const catalogue_options& o) {
  std::string format = o.format;
  if (format.empty()) {
    std::string ext = o.out.substr(o.out.rfind('.') == std::string::npos ? o.out.size() : o.out.rfind('.') + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    format = ext == "html" || ext == "htm" ? "html" : ext == "md" ? "md" : "pdf";
  }
  page::render_settings s;
  s.paper = page::paper_default();
  if (!o.paper.empty() && !page::paper_parse(o.paper, s.paper)) {
    say("catalogue: --paper: \"" + o.paper + "\" is no paper libpaper knows");
    return 2;
  }
  s.title = "Tape catalogue";
  // "-": standard output, a pipe's or a file's; never a terminal's (a
  // PDF's bytes, or a name's control characters, are no text for one).
  std::string target = o.out == "-" ? "/dev/stdout" : o.out;
  if (pc::descriptor_of(target) == STDOUT_FILENO && ::isatty(STDOUT_FILENO)) {
    say("catalogue: -o " + o.out + " is a terminal: give -o FILE or a pipe");
    return 2;
  }
  // Every label read once, its rows made on the reader's thread and
  // sorted here.
  int status = 0;
  size_t labels = 0;
  struct made {
    std::vector<row> tapes, songs;
  };
  // A smaller window than list's: a label's rows here are a few kilobytes.
  constexpr size_t window = 1024;
  std::vector<made> slots(window);
  sorted_rows tapes(sort_memory), songs(sort_memory);
  pc::result<> sorted;
  auto work = [&](size_t slot, const std::string& file, const label_record& l) {
    made& m = slots[slot];
    m.tapes.clear();
    m.songs.clear();
    tape_rows(l, o.sort, m.tapes);
    song_rows(file, l, m.songs);
  };
  auto emit = [&](size_t slot) {
    ++labels;
    for (const row& r : slots[slot].tapes)
      if (sorted) sorted = tapes.add(r.key, r.cells);
    for (const row& r : slots[slot].songs)
      if (sorted) sorted = songs.add(r.key, r.cells);
  };
  for_each_in_order(o.paths, o.recursive, 0, status, nullptr, work, emit, {}, {}, window);
  slots = {};
  if (!sorted) {
    say("catalogue: " + sorted.message() + "; no catalogue written");
    return 1;
  }
  if (labels == 0) {
    say("catalogue: no label in " + (o.paths.empty() ? std::string("this folder") : o.paths[0]) +
        "; no catalogue written");
    return 1;
  }
  // Written to the new file as it is made, put in place once whole.
  pc::file_replacement r;
  bool to_file = format != "pdf";
  if (pc::result<> written = pc::replacement_open(target, pc::replace_mode::save, r); !written) {
    say(o.out + ": " + written.error().why);
    return 1;
  }
  s.out_fd = r.fd;
  std::unique_ptr<catalogue_writer> w;
  if (to_file)
    w = std::make_unique<text_writer>(r, format == "html");
  else
    w = std::make_unique<pdf_writer>(s);
  auto table = [&](sorted_rows& rows) {
    if (sorted)
      sorted = rows.each([&](std::string_view, std::string_view cells) { w->add(cells_of(cells)); });
  };
  w->table("Tapes", {"Id", "Side A", "Side B", "Recorded", "Noise reduction"},
           {0.06, 0.31, 0.31, 0.17, 0.15});
  table(tapes);
  w->table("Songs", {"Song", "Tape", "Side", "Counter", "Length"}, {0.62, 0.1, 0.08, 0.1, 0.1});
  table(songs);
  if (!sorted) {
    w.reset();
    (void)pc::replacement_finish(r, false);
    say("catalogue: " + sorted.message() + "; no catalogue written");
    return 1;
  }
  pc::result<> done = w->finish();
  w.reset();
  if (!done) {
    (void)pc::replacement_finish(r, false);
    say(o.out + ": " + done.message());
    return 1;
  }
  if (pc::result<> written = pc::replacement_finish(r, true); !written) {
    say(o.out + ": " + written.error().why);
    return 1;
  }
  return status;
}

}  // namespace

command catalogue_command_entry() {
  return {"catalogue", "The collection as a booklet: a line a tape, then every song A to Z",
          [](CLI::App& app) -> command_run {
            auto o = std::make_shared<catalogue_options>();
            app.add_option("paths", o->paths, "Folders or label files (this folder when none)")
                ->option_text("FOLDER ...");
            app.add_flag("-r", o->recursive, "Folders within folders too");
            app.add_option("-o", o->out, "The catalogue's file (.pdf, .html or .md)")
                ->required()
                ->option_text("FILE");
            app.add_option("--format", o->format, "pdf, html or md (else from -o's name)")
                ->check(CLI::IsMember({"pdf", "html", "md"}))
                ->option_text("pdf|html|md");
            app.add_option("--sort", o->sort, "The tapes by id (the default), title, artist or date")
                ->check(CLI::IsMember({"id", "title", "artist", "date"}))
                ->option_text("id|title|artist|date");
            app.add_option("--paper", o->paper, "letter, a4 ... (any paper libpaper knows)");
            return [o](const shared_options&) { return run_catalogue(*o); };
          }};
}
