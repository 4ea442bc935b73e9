// The shelf: the cassette's own stickers (shell labels) on sticker sheets
// and plain paper, and spine strips of many labels.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cups_server.h"
#include "page/card.h"
#include "page/page.h"
#include "printout/print_layout.h"
#include "test_support.h"

using namespace testing_support;

namespace {

page::typeset_card sticker_of(const label_record& l, page::card_style style, int side) {
  page::typeset_card c;
  c.text = label_card_text(l, "");
  c.look.style = style;
  c.look.side = side;
  return c;
}

// Every shell label and spine laid out: boxes inside the label's safe
// zone, none under 6 pt, none over the shell's window; the side's letter,
// its title and the tape's id on it.
TEST(ShellLabels, EveryBoxInsideItsLabelAndClearOfTheWindow) {
  label_record crowded = label_of()
                             .owner("Wilhelmina Worthington-Wexley")
                             .tape_id("9999")
                             .title_a("Wonderful Worldwide Whirlwinds")
                             .artist_a("The Magnificent Wandering Ba")
                             .title_b("Mammoth Monuments of Memory Mo")
                             .artist_b("Wolfgang Maximilian Wellingt")
                             .nr_a("Dolby B NR")
                             .nr_b("dbx Type I");
  label_record blank = label_of();
  struct row {
    const char* name;
    label_record label;
  } rows[] = {{"example", example_label()}, {"crowded", crowded}, {"blank", blank}};
  for (const row& r : rows)
    for (int side : {0, 1}) {
      SCOPED_TRACE(std::string(r.name) + (side ? " B" : " A"));
      pc::result<page::card_layout> l =
          page::lay_out_card(sticker_of(r.label, page::card_style::shell, side));
      ASSERT_TRUE(l) << l.message();
      EXPECT_EQ(page::layout_check(*l).message(), "");
      EXPECT_DOUBLE_EQ(l->width, 252);
      ASSERT_GE(l->band_top, 0);
      std::string words;
      for (const page::card_box& b : l->boxes) words += b.words + "|";
      EXPECT_EQ(words.rfind(side ? "B|" : "A|", 0), 0u) << words;
      if (std::string(r.name) == "example") {
        EXPECT_NE(words.find(side ? "Night Songs|" : "Blue Train|"), std::string::npos) << words;
        EXPECT_NE(words.find("Tape 0042"), std::string::npos) << words;
      }
      pc::result<page::card_layout> spine =
          page::lay_out_card(sticker_of(r.label, page::card_style::spine, 0));
      ASSERT_TRUE(spine) << spine.message();
      EXPECT_EQ(page::layout_check(*spine).message(), "");
      EXPECT_EQ(spine->panels.size(), 1u);
    }
  // The window where the settings put it: the text keeps clear of it.
  page::typeset_card low = sticker_of(example_label(), page::card_style::shell, 0);
  low.look.window_top = 30;
  low.look.window_bottom = 100;
  pc::result<page::card_layout> around = page::lay_out_card(low);
  ASSERT_TRUE(around) << around.message();
  EXPECT_EQ(page::layout_check(*around).message(), "");
  EXPECT_DOUBLE_EQ(around->band_top, 30);
  // A label too small for a title at 6 pt: refused, naming it.
  page::typeset_card tiny = sticker_of(example_label(), page::card_style::shell, 0);
  tiny.look.label_width = 40;
  tiny.look.label_height = 30;
  tiny.look.window_top = 20;
  tiny.look.window_bottom = 24;
  pc::result<page::card_layout> refused = page::lay_out_card(tiny);
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.message().find("side A's shell label"), std::string::npos) << refused.message();
}

struct word_at {
  double x, y;
  std::string word;
};
std::vector<word_at> words_of(const std::string& pdf, int page) {
  std::string html = command_output("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                    std::to_string(page) + " '" + pdf + "' -");
  std::vector<word_at> out;
  for (size_t at = 0; (at = html.find("<word ", at)) != std::string::npos;) {
    word_at w{};
    std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\"", &w.x, &w.y);
    size_t gt = html.find('>', at), end = html.find("</word>", at);
    w.word = html.substr(gt + 1, end - gt - 1);
    out.push_back(w);
    at = end;
  }
  return out;
}

// A batch on Avery 5198 to the private CUPS server: two stickers a tape in
// order, twelve a Letter sheet at the sheet's places; the seventh tape's
// on the second sheet's first places; --start 5 moves the first tape's.
TEST(ShellLabels, ABatchFillsTheAverySheetsInOrder) {
  cups_server server;
  ASSERT_EQ(server.failure(), "") << "the private cupsd did not start";
  server.add_queue("q");
  sandbox box;
  std::string names;
  for (int k = 1; k <= 7; ++k) {
    std::string name = "T" + std::to_string(k) + ".LBL";
    box.write(name, label_file_text(label_of()
                                        .title_a("Morning " + std::to_string(k))
                                        .title_b("Evening " + std::to_string(k))
                                        .tape_id("00" + std::to_string(10 + k))));
    names += " " + name;
  }
  std::string run = "cd '" + box.dir() + "' && CUPS_SERVER='" + server.socket() + "' " + ZENTROV_BINARY;
  std::string out = command_output(run + " print --style shell --sheet avery-5198 --to cups:q" + names + " 2>&1");
  EXPECT_EQ(out, "");
  std::string pdf = server.job(1);
  ASSERT_FALSE(pdf.empty()) << server.log();
  box.write("job.pdf", pdf);
  std::string info = command_output("pdfinfo '" + box.path("job.pdf") + "'");
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("612 x 792"), std::string::npos) << info;
  // The side letters: where each sticker's corner is, a safe margin in.
  auto letters = [&](int page) {
    std::vector<std::pair<double, double>> at;
    for (const word_at& w : words_of(box.path("job.pdf"), page))
      if (w.word == "A" || w.word == "B") at.emplace_back(w.x, w.y);
    // In the sheet's order: row by row, left to right.
    std::sort(at.begin(), at.end(), [](const auto& a, const auto& b) {
      return std::abs(a.second - b.second) > 20 ? a.second < b.second : a.first < b.first;
    });
    return at;
  };
  std::vector<std::pair<double, double>> first = letters(1), second = letters(2);
  ASSERT_EQ(first.size(), 12u);
  ASSERT_EQ(second.size(), 2u);
  for (size_t k = 0; k < first.size(); ++k) {
    double left = 36 + static_cast<double>(k % 2) * 288, top = 38.25 + static_cast<double>(k / 2) * 119.25;
    EXPECT_NEAR(first[k].first, left + page::safe_from_trim, 3) << k;
    EXPECT_NEAR(first[k].second, top + page::safe_from_trim, 6) << k;
  }
  EXPECT_NEAR(second[0].first, 36 + page::safe_from_trim, 3);
  EXPECT_NEAR(second[0].second, 38.25 + page::safe_from_trim, 6);
  bool seventh = false;
  for (const word_at& w : words_of(box.path("job.pdf"), 2)) seventh = seventh || w.word == "7";
  EXPECT_TRUE(seventh);
  // A part-used sheet: the first tape's stickers from the fifth place.
  outcome started = zentrov("export --style shell --sheet avery-5198 --start 5 T1.LBL -o s.pdf", "", &box);
  ASSERT_EQ(started.status, 0) << started.err;
  std::vector<word_at> w = words_of(box.path("s.pdf"), 1);
  std::vector<std::pair<double, double>> at;
  for (const word_at& x : w)
    if (x.word == "A" || x.word == "B") at.emplace_back(x.x, x.y);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_NEAR(at[0].first, 36 + page::safe_from_trim, 3);
  EXPECT_NEAR(at[0].second, 38.25 + 2 * 119.25 + page::safe_from_trim, 6);
}

// Sheets that cannot be: a place past the sheet's last, a sheet larger
// than its paper, labels that overlap, a byte destination; said, exit 2,
// nothing written. Spines: one to a strip on plain paper, with marks.
TEST(ShellLabels, BadSheetsAreSaidAndSpinesStackWithMarks) {
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  std::string env = "XDG_CONFIG_HOME='" + box.path("cfg") + "'";
  ASSERT_EQ(std::system(("mkdir -p '" + box.path("cfg/zentrov") + "' && chmod 700 '" + box.path("cfg") +
                         "' '" + box.path("cfg/zentrov") + "'").c_str()),
            0);
  box.write("cfg/zentrov/config.toml",
            "[sheet.huge]\npaper = \"a5\"\nlabel = [4, 2]\ncolumns = 2\nrows = 4\n"
            "[sheet.tight]\npaper = \"letter\"\nlabel = [3, 1]\npitch = [2, 1]\ncolumns = 2\nrows = 2\n");
  outcome tight = zentrov("export --style shell --sheet huge T.LBL -o t.pdf", env, &box);
  EXPECT_EQ(tight.status, 2);
  EXPECT_NE(tight.err.find("sheet.tight: labels that overlap: a pitch smaller than the label"),
            std::string::npos)
      << tight.err;
  box.write("cfg/zentrov/config.toml", "[sheet.huge]\npaper = \"a5\"\nlabel = [4, 2]\ncolumns = 2\nrows = 4\n");
  struct row {
    const char* args;
    const char* said;
  } rows[] = {
      {"export --style shell --sheet huge T.LBL -o t.pdf",
       "--sheet huge: the sheet's labels reach 8.00 x 8.00 in; the paper is 5.83 x 8.27 in"},
      {"export --style shell --sheet avery-5198 --start 13 T.LBL -o t.pdf",
       "--start: 13: the sheet has 12 places"},
      {"export --style shell --sheet nosuch T.LBL -o t.pdf", "--sheet: \"nosuch\" is no sheet"},
      {"export --style shell --format png T.LBL -o t.png", "a PDF (not png)"},
      {"print --style shell --to file:t.prn T.LBL", "gets the printer's own bytes"},
      {"export --start 3 T.LBL -o t.pdf", "--start: 3: 1 or 2 (two to a sheet)"},
  };
  box.write("cfg/zentrov/config.toml",
            "shell_window = [1.2, 1]\n[sheet.huge]\npaper = \"a5\"\nlabel = [4, 2]\ncolumns = 2\nrows = 4\n");
  outcome window = zentrov("export --style shell T.LBL -o t.pdf", env, &box);
  EXPECT_EQ(window.status, 2);
  EXPECT_NE(window.err.find("config.toml:1: shell_window: the window's top and bottom in inches"),
            std::string::npos)
      << window.err;
  box.write("cfg/zentrov/config.toml", "shell_window = [0.2, 1.8]\n");
  outcome tall = zentrov("export --style shell --sheet avery-5198 T.LBL -o t.pdf", env, &box);
  EXPECT_EQ(tall.status, 2);
  EXPECT_NE(tall.err.find("shell_window: reaches past the label"), std::string::npos) << tall.err;
  box.write("cfg/zentrov/config.toml", "[sheet.huge]\npaper = \"a5\"\nlabel = [4, 2]\ncolumns = 2\nrows = 4\n");
  for (const row& r : rows) {
    outcome o = zentrov(r.args, env, &box);
    EXPECT_EQ(o.status, 2) << r.args << o.err;
    EXPECT_NE(o.err.find(r.said), std::string::npos) << r.args << ": " << o.err;
    EXPECT_FALSE(box.exists("t.pdf") || box.exists("t.png") || box.exists("t.prn")) << r.args;
  }
  // Spines of three labels: three strips on one sheet, the tape id on each.
  box.write("U.LBL", label_file_text(label_of(example_label()).tape_id("0043")));
  box.write("V.LBL", label_file_text(label_of(example_label()).tape_id("0044")));
  // A cover beside one is never read: a spine shows none (a shelf's
  // batch would otherwise hold every decoded cover until it is placed).
  box.write("U.JPG", "not a picture");
  outcome spines = zentrov("export --style spine --paper letter T.LBL U.LBL V.LBL -o sp.pdf", "", &box);
  ASSERT_EQ(spines.status, 0) << spines.err;
  EXPECT_EQ(spines.err.find("U.JPG"), std::string::npos) << spines.err;
  std::vector<word_at> w = words_of(box.path("sp.pdf"), 1);
  std::vector<double> ids;
  for (const word_at& x : w)
    if (x.word.rfind("004", 0) == 0) ids.push_back(x.y);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_NEAR(ids[1] - ids[0], page::spine_height + 18, 1);
}

}  // namespace

namespace {

// The catalogue: a line a tape (by id, or --sort title), then every song
// A to Z as find folds it (Ärger among the a's), each with its tape, side
// and counter; HTML escaped; an empty folder refused; a broken label said
// and the catalogue made of the rest.
TEST(ShelfCatalogue, TapesThenEverySongFoldedWithItsTapeAndCounter) {
  sandbox box;
  ::mkdir(box.path("shelf").c_str(), 0755);
  label_record one = label_of().tape_id("0002").title_a("Zebra Crossing").title_b("<script>alert(1)</script>");
  set_field(one.songs_a[0], "Zebra");
  set_field(one.counts_a[0], "0100");
  set_field(one.songs_a[1], "\x8e" "rger im Paradies");  // Ä in code page 437
  set_field(one.counts_a[1], "0420");
  label_record two = label_of().tape_id("0001").title_a("Morning Light");
  set_field(two.songs_b[0], "Apfel");
  set_field(two.counts_b[0], "0033");
  box.write("shelf/ONE.LBL", label_file_text(one));
  box.write("shelf/TWO.LBL", label_file_text(two));
  outcome o = zentrov("catalogue shelf -o cat.pdf", "", &box);
  ASSERT_EQ(o.status, 0) << o.err;
  std::string text = command_output("pdftotext -layout '" + box.path("cat.pdf") + "' -");
  size_t tapes = text.find("Tapes"), songs = text.find("Songs");
  ASSERT_NE(tapes, std::string::npos) << text;
  ASSERT_NE(songs, std::string::npos) << text;
  // By id: 0001 before 0002.
  EXPECT_LT(text.find("0001"), text.find("0002"));
  size_t apfel = text.find("Apfel", songs), aerger = text.find("\u00c4rger im Paradies", songs),
         zebra = text.find("Zebra", songs);
  ASSERT_NE(aerger, std::string::npos) << text;
  EXPECT_LT(apfel, aerger);
  EXPECT_LT(aerger, zebra);
  // Its tape, side and counter on its line.
  std::string line = text.substr(aerger, text.find('\n', aerger) - aerger);
  EXPECT_NE(line.find("0002"), std::string::npos) << line;
  EXPECT_NE(line.find(" A "), std::string::npos) << line;
  EXPECT_NE(line.find("0420"), std::string::npos) << line;
  // By title: Morning before Zebra, whatever the ids.
  outcome by_title = zentrov("catalogue shelf --sort title -o title.md", "", &box);
  ASSERT_EQ(by_title.status, 0) << by_title.err;
  std::string md = box.read("title.md");
  EXPECT_LT(md.find("Morning Light"), md.find("Zebra Crossing"));
  // HTML: markup in a title is text.
  outcome html = zentrov("catalogue shelf -o cat.html", "", &box);
  ASSERT_EQ(html.status, 0) << html.err;
  std::string page = box.read("cat.html");
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  // To standard output (a pipe here), never to a file named "-".
  outcome piped = zentrov("catalogue shelf --format md -o -", "", &box);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out.rfind("# Tape catalogue", 0), 0u) << piped.out;
  EXPECT_FALSE(box.exists("-"));
  // An empty folder: nothing written.
  ::mkdir(box.path("empty").c_str(), 0755);
  outcome empty = zentrov("catalogue empty -o e.pdf", "", &box);
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("catalogue: no label in empty; no catalogue written"), std::string::npos) << empty.err;
  EXPECT_FALSE(box.exists("e.pdf"));
  // A broken label: said once, as list says it; the catalogue of the rest.
  box.write("shelf/BROKEN.LBL", "not a label\n");
  outcome broken = zentrov("catalogue shelf -o b.pdf", "", &box);
  EXPECT_EQ(broken.status, 1);
  outcome listed = zentrov("list shelf", "", &box);
  EXPECT_EQ(broken.err, listed.err);
  EXPECT_TRUE(box.exists("b.pdf"));
}

}  // namespace
