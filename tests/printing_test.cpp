// Printing beyond the parallel port: destinations, the status of a CUPS
// queue, the rendered page, and a private CUPS server taking real jobs.
#include <cairo.h>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "cups_server.h"
#include "label/label.h"
#include "options/options.h"
#include "page/page.h"
#include "page/render.h"
#include "platform/cp437.h"
#include "platform/printer.h"
#include "print/printer_channel.h"
#include "printers/cups_queue.h"
#include "printers/destination.h"
#include "printout/print_layout.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// The renderer's and the parser's answers as the tests check them: false
// with why.
bool rendered(const std::vector<page::printed_sheet>& sheets, page::image_format format,
              const page::render_settings& s, std::string& out, std::string& why) {
  pc::result<std::string> r = page::render(sheets, format, s);
  why = r.message();
  if (r) out = std::move(*r);
  return bool(r);
}

bool parsed_destination(std::string_view text, printers::destination& d, std::string& why) {
  pc::result<printers::destination> r = printers::destination_parse(text);
  why = r.message();
  if (r) d = *r;
  return bool(r);
}

// ---- the printer's grid, from the set-up codes ----
constexpr double left_margin = 2.0 * 72;  // 20 columns at 10 cpi
constexpr double cell = 72 / 17.14;       // condensed pitch
constexpr double line = 72.0 / 8;         // 1/8 in

std::string run_output(const std::string& cmd) { return command_output(cmd); }

struct pdf_word {
  int page;
  double x0, y0, x1, y1;
  std::string text;
};

std::string unescape(std::string s) {
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                          {"&quot;", "\""}, {"&apos;", "'"},
                                                          {"&#39;", "'"},   {"&amp;", "&"}};
  for (auto [from, to] : entities)
    for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, std::strlen(from), to);
  return s;
}

// Every word poppler finds in a PDF, with its box in points.
std::vector<pdf_word> pdf_words(const std::string& pdf) {
  std::string html = run_output("pdftotext -bbox '" + pdf + "' - 2>&1");
  std::vector<pdf_word> words;
  std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  int page = 0;
  std::istringstream in(html);
  for (std::string l; std::getline(in, l);) {
    if (l.find("<page ") != std::string::npos) ++page;
    std::smatch m;
    if (std::regex_search(l, m, word))
      words.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]),
                       unescape(m[5])});
  }
  return words;
}

std::string utf8_of_cp437(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) pc::append_utf8(out, pc::cp437_to_unicode(c));
  return out;
}

struct grid_word {
  int row, col;
  std::string text;
};

// A word of the ruled frame, which the page draws as lines, not text: "|"
// or "+" and "-" only, three or more.
bool is_rule_word(const std::string& w) {
  return w == "|" || (w.size() >= 3 && w.find_first_not_of("+-") == std::string::npos);
}

// The words of the block that are text, at their rows and columns.
std::vector<grid_word> block_words(const std::vector<std::string>& block) {
  std::vector<grid_word> out;
  for (int r = 0; r < static_cast<int>(block.size()); ++r) {
    const std::string& l = block[static_cast<size_t>(r)];
    for (size_t c = 0; c < l.size();) {
      if (l[c] == ' ') {
        ++c;
        continue;
      }
      size_t e = l.find(' ', c);
      if (e == std::string::npos) e = l.size();
      if (!is_rule_word(l.substr(c, e - c)))
        out.push_back({r, static_cast<int>(c), utf8_of_cp437(l.substr(c, e - c))});
      c = e;
    }
  }
  return out;
}

std::vector<std::string> block_of(const label_record& l) {
  std::vector<std::string> lines;
  for (const print_step& s : label_print_steps(l))
    if (!s.poll) lines.push_back(s.text);
  return lines;
}

// Checks that page `page` of the words holds the block's words, each at its
// column of the printer's grid (±0.5 pt) and its line (one baseline offset
// for every line, lines 9 pt apart), nothing else; x_shift moves the block.
void expect_block_on_grid(const std::vector<pdf_word>& all, int page,
                          const std::vector<std::string>& block, double x_shift = 0) {
  std::vector<pdf_word> words;
  for (const pdf_word& w : all)
    if (w.page == page) words.push_back(w);
  std::sort(words.begin(), words.end(), [](const pdf_word& a, const pdf_word& b) {
    return std::lround(a.y0) != std::lround(b.y0) ? a.y0 < b.y0 : a.x0 < b.x0;
  });
  std::vector<grid_word> want = block_words(block);
  ASSERT_EQ(words.size(), want.size());
  double offset = words.empty() ? 0 : words[0].y0 - want[0].row * line;
  EXPECT_GE(offset, -1.0);
  EXPECT_LE(offset, line);
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(want[i].row) + " col " + std::to_string(want[i].col));
    EXPECT_EQ(words[i].text, want[i].text);
    EXPECT_NEAR(words[i].x0, x_shift + left_margin + want[i].col * cell, 0.5);
    EXPECT_NEAR(words[i].y0, want[i].row * line + offset, 0.5);
    EXPECT_LE(words[i].y1 - words[i].y0, line + 0.5);
  }
}

label_record labels_table(int which) {
  label_record l = example_label();
  switch (which) {
    case 0: label_clear(&l, 1); break;
    case 1: break;
    case 2:
      // Songs on both sides, titles that wrap, counters.
      for (int i = 0; i < 14; ++i) {
        set_field(l.songs_a[i], "Song number " + std::to_string(i + 1) + " of side A, long");
        set_field(l.counts_a[i], "0" + std::to_string(100 + i * 37).substr(0, 3));
      }
      set_field(l.songs_b[0], "Only one");
      break;
    case 3:
      // Code page 437 letters and a control byte that prints as a blank.
      set_field(l.title_a, "Caf\x82 M\x81sica \x1b ok");
      set_field(l.owner, "J\x94rg \xE1");
      break;
  }
  return l;
}

class scratch_file {
 public:
  explicit scratch_file(const std::string& suffix) { path_ = box_.path("out" + suffix); }
  const std::string& path() const { return path_; }
  void write(const std::string& data) const { std::ofstream(path_, std::ios::binary) << data; }

 private:
  sandbox box_;
  std::string path_;
};

// ---- destinations and status ----

TEST(Destinations, ParseEveryKindAndRefuseMalformedOnes) {
  using printers::destination_kind;
  struct row {
    const char* text;
    bool ok;
    destination_kind kind;
    const char* target;
  } rows[] = {
      {"/dev/usb/lp0", true, destination_kind::device, "/dev/usb/lp0"},
      {"cups:", true, destination_kind::cups, ""},
      {"cups:Office_Laser", true, destination_kind::cups, "Office_Laser"},
      {"cups-raw:epson", true, destination_kind::cups_raw, "epson"},
      {"file:out.prn", true, destination_kind::file, "out.prn"},
      {"pdf:/tmp/tape.pdf", true, destination_kind::pdf, "/tmp/tape.pdf"},
      {"", false, {}, ""},
      {"lp0", false, {}, ""},
      {"/dev/", false, {}, ""},
      {"cups:two words", false, {}, ""},
      {"cups:a/b", false, {}, ""},
      {"cups-raw:", false, {}, ""},
      {"file:", false, {}, ""},
      {"pdf:folder/", false, {}, ""},
      {"ipp://host/printers/x", false, {}, ""},
  };
  for (const row& r : rows) {
    printers::destination d;
    std::string why;
    bool ok = parsed_destination(r.text, d, why);
    EXPECT_EQ(ok, r.ok) << r.text;
    if (ok) {
      EXPECT_EQ(d.kind, r.kind) << r.text;
      EXPECT_EQ(d.target, r.target) << r.text;
    } else {
      EXPECT_NE(why.find(std::string("\"") + r.text + "\""), std::string::npos) << why;
    }
  }
}

TEST(PrinterStatus, CupsQueueStateBecomesTheBiosByte) {
  struct row {
    int state;
    bool accepting;
    std::vector<std::string> reasons;
    uint8_t bios;
  } rows[] = {
      {3, true, {"none"}, 0x90},                 // idle
      {4, true, {"none"}, 0x90},                 // processing
      {5, true, {"paused"}, 0x90},               // stopped: the job waits there
      {3, false, {"none"}, 0x08},                // not accepting
      {3, true, {"offline-report"}, 0x08},       // off line
      {3, true, {"media-empty-warning"}, 0xB0},  // paper out, on line
      {5, true, {"media-empty-error", "paused"}, 0xB0},
      {5, false, {"paused"}, 0x08},  // stopped and taking no jobs
      {3, true, {"media-needed"}, 0xB0},
      {3, true, {"toner-low-report"}, 0x90},  // a warning only
      {0, false, {}, 0x08},                   // a state CUPS never gives
  };
  for (const row& r : rows) {
    pc::cups_queue_state q{r.state, r.accepting, r.reasons};
    EXPECT_EQ(pc::bios_status_from_cups(q), r.bios) << r.state << " " << r.reasons.size();
  }
}

// ---- the ESC/P page and the renderer ----

TEST(EscpPage, TheSetUpCodesPutTheBlockOnTheGrid) {
  label_record l = example_label();
  std::vector<page::printed_sheet> sheets = page::escp_sheets(printout_of(l));
  ASSERT_EQ(sheets.size(), 1u);
  page::box b{};
  ASSERT_TRUE(page::ink_box(sheets[0], b));
  EXPECT_NEAR(b.left, left_margin, 1e-6);
  EXPECT_NEAR(b.top, 4 * line, 1e-6);  // four empty lines, then the first rule
  EXPECT_NEAR(b.right - b.left, 69 * cell, 1e-6);
  EXPECT_NEAR(b.bottom - b.top, 50 * line, 1e-6);
  // The text a reader would copy is the block, line for line.
  std::vector<std::string> want;
  for (const std::string& s : block_of(l)) {
    std::string t = utf8_of_cp437(s);
    want.push_back(t.empty() ? t : t.substr(0, t.find_last_not_of(' ') + 1));
  }
  std::vector<std::string> got = page::sheet_lines(sheets[0]);
  for (std::string& g : got) g.erase(g.find_last_not_of(' ') + 1);
  EXPECT_EQ(got, want);
}

TEST(Renderer, PdfTextIsTheBlockOnTheGridOnLetterAndA4) {
  for (int which = 0; which < 4; ++which)
    for (const page::paper_size& paper : {page::letter_paper(), page::a4_paper()}) {
      SCOPED_TRACE("label " + std::to_string(which));
      label_record l = labels_table(which);
      std::string escp = printout_of(l);
      page::render_settings s;
      s.paper = paper;
      s.title = "Title";
      std::string pdf, again, why;
      ASSERT_TRUE(rendered(page::escp_sheets(escp), page::image_format::pdf, s, pdf, why)) << why;
      ASSERT_TRUE(rendered(page::escp_sheets(escp), page::image_format::pdf, s, again, why));
      EXPECT_EQ(pdf, again);  // no time stamp, nothing random
      scratch_file f(".pdf");
      f.write(pdf);
      std::string info = run_output("pdfinfo '" + f.path() + "'");
      EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
      EXPECT_NE(info.find(paper == page::a4_paper() ? "595.276 x 841.89" : "612 x 792"),
                std::string::npos)
          << info;
      expect_block_on_grid(pdf_words(f.path()), 1, block_of(l));
    }
}

TEST(Renderer, MetadataAndDoubleStrikeAsBold) {
  std::string escp = printout_of(example_label(), 1);
  page::render_settings s;
  s.title = "Blue Train";
  std::string pdf, why;
  ASSERT_TRUE(rendered(page::escp_sheets(escp), page::image_format::pdf, s, pdf, why));
  scratch_file f(".pdf");
  f.write(pdf);
  std::string info = run_output("pdfinfo '" + f.path() + "'");
  EXPECT_NE(info.find("Title:           Blue Train"), std::string::npos) << info;
  EXPECT_NE(info.find("Creator:         zentrov 1.00"), std::string::npos) << info;
  EXPECT_EQ(info.find("CreationDate"), std::string::npos) << info;
  std::string fonts = run_output("pdffonts '" + f.path() + "'");
  EXPECT_NE(fonts.find("DejaVuSansMono-Bold"), std::string::npos) << fonts;
  // Without double strike, the regular weight only.
  ASSERT_TRUE(rendered(page::escp_sheets(printout_of(example_label(), 0)), page::image_format::pdf,
                       s, pdf, why));
  f.write(pdf);
  fonts = run_output("pdffonts '" + f.path() + "'");
  EXPECT_NE(fonts.find("DejaVuSansMono "), std::string::npos) << fonts;
  EXPECT_EQ(fonts.find("Bold"), std::string::npos) << fonts;
}

cairo_status_t read_string(void* closure, unsigned char* data, unsigned int length) {
  auto* s = static_cast<std::pair<const std::string*, size_t>*>(closure);
  if (s->second + length > s->first->size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, s->first->data() + s->second, length);
  s->second += length;
  return CAIRO_STATUS_SUCCESS;
}

TEST(Renderer, CropMarksOutsideTheBlockCorners) {
  std::string escp = printout_of(example_label());
  page::render_settings s;
  s.dpi = 72;  // one pixel a point
  std::string png, why;
  ASSERT_TRUE(rendered(page::escp_sheets(escp), page::image_format::png, s, png, why)) << why;
  std::pair<const std::string*, size_t> source{&png, 0};
  cairo_surface_t* img = cairo_image_surface_create_from_png_stream(read_string, &source);
  ASSERT_EQ(cairo_surface_status(img), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(img), 612);
  EXPECT_EQ(cairo_image_surface_get_height(img), 792);
  const unsigned char* px = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  auto dark = [&](double x, double y) {
    // Any pixel of the 3x3 around the point darker than light grey.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        int xi = static_cast<int>(x) + dx, yi = static_cast<int>(y) + dy;
        const unsigned char* p = px + yi * stride + xi * 4;
        if (p[0] < 200 || p[1] < 200 || p[2] < 200) return true;
      }
    return false;
  };
  double left = left_margin + cell / 2, right = left_margin + 68.5 * cell;
  double top = 4.5 * line, bottom = 53.5 * line;
  for (double x : {left, right})
    for (double y : {top, bottom}) {
      double out_x = x == left ? -1 : 1, out_y = y == top ? -1 : 1;
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      // A horizontal mark beyond the side, a vertical one beyond the end,
      // and clear paper at the corner outside the block.
      EXPECT_TRUE(dark(x + out_x * (cell / 2 + 12), y));
      EXPECT_TRUE(dark(x, y + out_y * (line / 2 + 12)));
      EXPECT_FALSE(dark(x + out_x * 12, y + out_y * 12));
    }
  // The frame is continuous lines: dark between any two cells of the top
  // rule and between any two lines of the sides, nothing beyond the corners.
  for (int col = 0; col < 68; ++col) EXPECT_TRUE(dark(left + (col + 0.5) * cell, top)) << col;
  for (int row = 4; row < 53; ++row) {
    EXPECT_TRUE(dark(left, (row + 1) * line)) << row;
    EXPECT_TRUE(dark(right, (row + 1) * line)) << row;
  }
  EXPECT_FALSE(dark(left, top - line / 2 - 2));
  cairo_surface_destroy(img);
}

// ---- printing from the program ----

class PrintTo : public ::testing::Test {
 protected:
  std::unique_ptr<program> start(const std::string& dest, const std::string& keys = "") {
    pc::headless_config cfg;
    std::string why;
    EXPECT_TRUE(parsed_destination(dest, cfg.lpt[0].destination, why)) << why;
    cfg.lpt[0].is_destination = true;
    auto p = std::make_unique<program>(keys, cfg);
    current_label = example_label();
    return p;
  }
  sandbox box_;
};

TEST_F(PrintTo, FileGetsTheEscpStreamAndPdfThePage) {
  std::string want = printout_of(example_label());
  {
    auto p = start("file:" + box_.path("label.prn"));
    EXPECT_TRUE(p->run([] { print_label(); }));
    EXPECT_EQ(box_.read("label.prn"), want);
  }
  {
    auto p = start("pdf:" + box_.path("label.pdf"));
    EXPECT_TRUE(p->run([] { print_label(); }));
    expect_block_on_grid(pdf_words(box_.path("label.pdf")), 1, block_of(example_label()));
    std::string info = run_output("pdfinfo '" + box_.path("label.pdf") + "'");
    EXPECT_NE(info.find("Title:           Blue Train"), std::string::npos) << info;
  }
}

TEST_F(PrintTo, EscOrAFolderThatTakesNoFileLeavesNothing) {
  // Esc as the first key: the old file stays as it was, no temporary left.
  box_.write("label.pdf", "old");
  {
    auto p = start("pdf:" + box_.path("label.pdf"), "Esc");
    EXPECT_TRUE(p->run([] { print_label(); }));
    EXPECT_EQ(box_.read("label.pdf"), "old");
    EXPECT_EQ(run_output("ls -A '" + box_.dir() + "'"), "label.pdf\n");
  }
  // A folder that does not exist: not ready, before anything is sent.
  auto q = start("file:" + box_.path("missing/label.prn"));
  EXPECT_FALSE(q->run([] { print_label(); }));
  EXPECT_EQ(live_text(51, 20, 23), " Printer is not ready. ");
}

TEST(PrintToFullDisk, NotReadyAndNoHalfWrittenFile) {
  // The disk fills up while the page is written: the runner's small disk.
  sandbox box;
  screen_dump d = box.run("Enter Right Right Right Enter Enter",
                          {"--lpt1", "pdf:" + box.path("label.pdf"), "--file-size-limit", "2000"});
  EXPECT_NE(d.text(51, 20, 23).find("Printer is not ready."), std::string::npos) << d.screen();
  EXPECT_EQ(run_output("ls -A '" + box.dir() + "'"), "");
}

// ---- a real CUPS server ----

class Cups : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(server_.failure(), "") << "the private cupsd did not start";
    server_.add_queue("raw");
    server_.add_queue("pages");
    server_.add_queue("stopped");
    ASSERT_EQ(server_.command("cupsdisable stopped"), 0) << server_.log();
    server_.add_queue("rejecting");
    ASSERT_EQ(server_.command("cupsreject rejecting"), 0) << server_.log();
    ASSERT_EQ(server_.command("lpadmin -d pages"), 0) << server_.log();
    cupsSetServer(server_.socket().c_str());
  }
  void TearDown() override { cupsSetServer(nullptr); }

  // Prints the example label from the program to dest; the screen after.
  std::string print_to(const std::string& dest, const std::string& keys = "") {
    pc::headless_config cfg;
    if (!dest.empty()) {
      std::string why;
      EXPECT_TRUE(parsed_destination(dest, cfg.lpt[0].destination, why)) << why;
    }
    cfg.lpt[0].is_destination = true;
    program p(keys, cfg);
    current_label = example_label();
    p.run([] { print_label(); });
    return live_text(51, 20, 23);
  }

  cups_server server_;
};

TEST_F(Cups, RawQueueGetsExactlyTheEscpStream) {
  std::string want = printout_of(example_label());
  EXPECT_NE(print_to("cups-raw:raw"), " Printer is not ready. ");
  EXPECT_EQ(server_.job(1), want) << server_.log();
  EXPECT_EQ(server_.job_count("raw"), 1);
}

TEST_F(Cups, QueueGetsTheRenderedPageOnTheGrid) {
  // Named, as the user's default (cups:), and as the port with nothing
  // configured, which finds the default queue.
  const char* dests[] = {"cups:pages", "cups:", ""};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(dests[i]);
    print_to(dests[i]);
    std::string pdf = server_.job(i + 1);
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-") << server_.log();
    sandbox box;
    box.write("job.pdf", pdf);
    EXPECT_NE(run_output("pdfinfo " + box.path("job.pdf")).find("Pages:           1"),
              std::string::npos);
    expect_block_on_grid(pdf_words(box.path("job.pdf")), 1, block_of(example_label()));
  }
  EXPECT_EQ(server_.job_count("pages"), 3);
}

TEST_F(Cups, NotReadyQueuesTakeNoJob) {
  struct row {
    const char* dest;
    const char* server;  // nullptr: the private one
  } rows[] = {
      {"cups:rejecting", nullptr},
      {"cups-raw:rejecting", nullptr},
      {"cups:no-such-queue", nullptr},
      {"cups-raw:raw", "/nonexistent/cups.sock"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.dest);
    if (r.server) cupsSetServer(r.server);
    EXPECT_EQ(print_to(r.dest), " Printer is not ready. ");
    cupsSetServer(server_.socket().c_str());
  }
  EXPECT_EQ(server_.job_count("rejecting"), 0);
  EXPECT_EQ(server_.job_count("raw"), 0);
  EXPECT_TRUE(server_.job_files().empty());
}

// A stopped queue that still takes jobs holds them until it is started,
// as lp does: the job is sent.
TEST_F(Cups, AStoppedQueueThatTakesJobsHoldsThem) {
  EXPECT_NE(print_to("cups:stopped"), " Printer is not ready. ");
  EXPECT_EQ(server_.job_count("stopped"), 1) << server_.log();
}

TEST_F(Cups, EscDuringAPrintoutSendsNoJob) {
  for (const char* keys : {"Esc", "Pause:0.08 Esc"}) {
    print_to("cups:pages", keys);
    print_to("cups-raw:raw", keys);
  }
  EXPECT_EQ(server_.job_count("pages"), 0);
  EXPECT_EQ(server_.job_count("raw"), 0);
  // A printout after that is the first job.
  print_to("cups-raw:raw");
  EXPECT_EQ(server_.job(1), printout_of(example_label()));
}

TEST(CupsFailing, AServerThatRefusesTheJobIsNotReadyAndKeepsNothing) {
  // The queue answers as ready, but the server takes no request as large as
  // a printout: the job fails while it is sent.
  cups_server server("MaxRequestSize 2048\n");
  ASSERT_EQ(server.failure(), "") << "the private cupsd did not start";
  server.add_queue("small");
  cupsSetServer(server.socket().c_str());
  for (const char* dest : {"cups-raw:small", "cups:small"}) {
    SCOPED_TRACE(dest);
    pc::headless_config cfg;
    std::string why;
    ASSERT_TRUE(parsed_destination(dest, cfg.lpt[0].destination, why));
    cfg.lpt[0].is_destination = true;
    program p("", cfg);
    current_label = example_label();
    EXPECT_EQ(pc::bios_printer_status(0), 0x90);
    EXPECT_FALSE(p.run([] { print_label(); }));
    EXPECT_EQ(live_text(51, 20, 23), " Printer is not ready. ");
  }
  cupsSetServer(nullptr);
  EXPECT_TRUE(server.job_files().empty());
  EXPECT_EQ(server.command("lpstat -W not-completed -o small | grep -q small"), 1)
      << "a job left waiting";
}

// A server that stops answering (SIGSTOP) holds nothing: the command
// line says so after its timeout, the program shows " Printer is not
// ready. ", and no job is left once the server runs again.
TEST(CupsStalled, AServerThatStopsAnsweringNeverHoldsTheProgram) {
  cups_server server;
  ASSERT_EQ(server.failure(), "") << "the private cupsd did not start";
  server.add_queue("q");
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);
  auto start = std::chrono::steady_clock::now();
  std::string out = run_output("cd '" + box.dir() + "' && CUPS_SERVER='" + server.socket() + "' " +
                               ZENTROV_BINARY + " print --to cups:q --timeout 1 T.LBL 2>&1; " +
                               "echo \"status $?\"");
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(out, "zentrov: cups:q: no answer from the CUPS server in 1 s\nstatus 1\n");
  EXPECT_LT(took, 30.0);  // bounded: the answer limit, far from forever

  // The full-screen program: the print box, then " Printer is not ready. ".
  cupsSetServer(server.socket().c_str());
  pc::headless_config cfg;
  cfg.lpt[0].cups.answer_limit = 1;
  std::string why;
  ASSERT_TRUE(parsed_destination("cups:q", cfg.lpt[0].destination, why));
  cfg.lpt[0].is_destination = true;
  {
    program p("", cfg);
    current_label = example_label();
    EXPECT_FALSE(p.run([] { print_label(); }));
    EXPECT_EQ(live_text(51, 20, 23), " Printer is not ready. ");
  }
  cupsSetServer(nullptr);
  ASSERT_EQ(::kill(server.pid(), SIGCONT), 0);
  EXPECT_EQ(server.job_count("q"), 0);
  EXPECT_TRUE(server.job_files().empty());
}

// With no paper chosen, a CUPS queue's own paper; the job says its media
// and that it is not to be scaled.
TEST(CupsPaper, TheQueuesOwnPaperAndTheJobsMedia) {
  cups_server server;
  ASSERT_EQ(server.failure(), "") << "the private cupsd did not start";
  server.add_queue("a4q");
  server.add_queue("letterq");
  ASSERT_EQ(server.command("lpadmin -p a4q -o media-default=iso_a4_210x297mm"), 0);
  ASSERT_EQ(server.command("lpadmin -p letterq -o media-default=na_letter_8.5x11in"), 0);
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  struct row {
    const char* args;
    const char *size, *media;
  } rows[] = {
      {"--to cups:a4q", "595.276 x 841.89", "media=iso_a4_210x297mm"},
      {"--to cups:letterq", "612 x 792", "media=na_letter_8.5x11in"},
      {"--to cups:a4q --paper letter", "612 x 792", "media=na_letter_8.5x11in"},
  };
  int job = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.args);
    std::string out = run_output("cd '" + box.dir() + "' && CUPS_SERVER='" + server.socket() +
                                 "' " + ZENTROV_BINARY + " print " + r.args + " T.LBL 2>&1");
    EXPECT_EQ(out, "");
    ++job;
    std::string pdf = server.job(job);
    ASSERT_FALSE(pdf.empty()) << server.log();
    box.write("job.pdf", pdf);
    EXPECT_NE(run_output("pdfinfo '" + box.path("job.pdf") + "'").find(r.size), std::string::npos);
    std::string options = server.job_options(job);
    EXPECT_NE(options.find(r.media), std::string::npos) << options;
    EXPECT_NE(options.find("print-scaling=none"), std::string::npos) << options;
  }
}

// The bash completion offers the server's queues after cups: and
// cups-raw:, however bash split the word at its colon.
TEST(CupsQueues, CompletionOffersTheQueues) {
  cups_server server;
  ASSERT_EQ(server.failure(), "") << "the private cupsd did not start";
  server.add_queue("Office");
  server.add_queue("Kitchen");
  auto offered = [&](const std::string& words) {
    return run_output("CUPS_SERVER='" + server.socket() + "' bash -c 'source " +
                      std::string(ZENTROV_COMPLETION) + "; COMP_WORDS=(" + words +
                      "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _zentrov; echo \"${COMPREPLY[*]}\"' 2>&1");
  };
  auto sorted = [](std::string s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    std::sort(w.begin(), w.end());
    std::string out;
    for (const std::string& x : w) out += x + " ";
    return out;
  };
  EXPECT_EQ(sorted(offered("zentrov print --to cups :")), "Kitchen Office ");
  EXPECT_EQ(sorted(offered("zentrov print --to cups : Of")), "Office ");
  EXPECT_EQ(sorted(offered("zentrov --lpt1 cups-raw :")), "Kitchen Office ");
  EXPECT_EQ(sorted(offered("zentrov print --to cups:K")), "cups:Kitchen ");
}

// A queue that is not there, or stopped: said with the server's reason.
TEST(CupsReasons, TheQueueAndTheServersReason) {
  cups_server server;
  ASSERT_EQ(server.failure(), "") << "the private cupsd did not start";
  server.add_queue("stopped");
  ASSERT_EQ(server.command("cupsdisable -r 'out of toner' stopped"), 0);
  server.add_queue("rejecting");
  ASSERT_EQ(server.command("cupsreject -r 'being serviced' rejecting"), 0);
  server.add_queue("PDF");
  ASSERT_EQ(server.command("lpadmin -d PDF"), 0);
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  struct row {
    const char *args, *said;
    int status;
  } rows[] = {
      {"--to cups:NoSuchQueue", "zentrov: cups:NoSuchQueue: no such queue on the CUPS server\n", 1},
      {"--to cups:rejecting", "zentrov: cups:rejecting: the queue takes no jobs (being serviced)\n",
       1},
      // Sent, and said to wait: the queue's own reason, not "paused".
      {"--to cups:stopped", "zentrov: cups:stopped is stopped (out of toner); the job waits (job 1)\n",
       0},
      {"--to PDF",
       "zentrov: printer destination \"PDF\": is none of /dev/DEVICE, cups:QUEUE, cups-raw:QUEUE, "
       "file:PATH, pdf:PATH; did you mean cups:PDF?\n",
       2},
      // Nothing configured: LPT1 is the default queue, which takes two to a
      // sheet.
      {"--per-page 2 T.LBL", "", 0},
  };
  for (const row& r : rows) {
    std::string out = run_output("cd '" + box.dir() + "' && CUPS_SERVER='" + server.socket() +
                                 "' " + ZENTROV_BINARY + " print " + r.args +
                                 " T.LBL 2>&1; echo \"status $?\"");
    EXPECT_EQ(out, r.said + ("status " + std::to_string(r.status)) + "\n") << r.args;
  }
  EXPECT_EQ(server.job_count("stopped"), 1);
  EXPECT_EQ(server.job_count("rejecting"), 0);
  // Two labels to one sheet of the default queue: one job of one page.
  ASSERT_EQ(server.job_count("PDF"), 1) << server.log();
}

}  // namespace
