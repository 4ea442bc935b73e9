// The card on the user's paper: the settings file, two to a sheet, fold
// marks, calibration. Pages are measured: words with pdftotext -bbox, ink
// on a 72 dpi rendering (one pixel a point).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

namespace {

struct outcome {
  int status;
  std::string out, err;
};

// zentrov in box, with a settings folder of the box's own.
outcome zentrov(const sandbox& box, const std::string& args, const std::string& env = "") {
  std::string cmd = "cd '" + box.dir() + "' && env XDG_CONFIG_HOME='" + box.path("config") +
                    "' " + env + " " + ZENTROV_BINARY + " " + args + " >'" + box.path("out.txt") +
                    "' 2>'" + box.path("err.txt") + "' </dev/null";
  int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, box.read("out.txt"), box.read("err.txt")};
}

void settings(const sandbox& box, const std::string& toml) {
  ::mkdir(box.path("config").c_str(), 0700);
  ::mkdir(box.path("config/zentrov").c_str(), 0700);
  box.write("config/zentrov/config.toml", toml);
}

std::string page_size(const sandbox& box, const std::string& pdf) {
  std::string info = command_output("pdfinfo '" + box.path(pdf) + "'");
  std::smatch m;
  std::regex size("Page size: +([0-9.]+ x [0-9.]+)");
  return std::regex_search(info, m, size) ? m[1].str() : info;
}

struct word {
  std::string text;
  double x, y;
};
std::vector<word> words(const sandbox& box, const std::string& pdf) {
  std::string xml = command_output("pdftotext -bbox '" + box.path(pdf) + "' -");
  std::vector<word> out;
  std::regex w("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
  for (std::sregex_iterator i(xml.begin(), xml.end(), w), e; i != e; ++i)
    out.push_back({(*i)[3].str(), std::stod((*i)[1].str()), std::stod((*i)[2].str())});
  return out;
}

// The first page at 72 dpi, grey: ink is any pixel that is not white (a
// mark a quarter of a point wide is a light grey line there).
struct picture {
  int width = 0, height = 0;
  std::string pixels;
  bool ink(int x, int y) const {
    return static_cast<unsigned char>(pixels[static_cast<size_t>(y * width + x)]) < 250;
  }
};
picture render(const sandbox& box, const std::string& pdf) {
  command_output("pdftoppm -gray -r 72 -singlefile '" + box.path(pdf) + "' '" + box.path("pic") +
                 "'");
  std::string data = box.read("pic.pgm");
  picture p;
  std::istringstream in(data);
  std::string magic;
  int most = 0;
  in >> magic >> p.width >> p.height >> most;
  in.get();
  p.pixels = data.substr(static_cast<size_t>(in.tellg()));
  return p;
}

TEST(SettingsFile, DestinationsPaperOffsetAndTheirOrder) {
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  settings(box,
           "# my printer\n"
           "lpt1 = \"pdf:from-settings.pdf\"\n"
           "paper = \"a4\"\n"
           "[destination.\"pdf:legal.pdf\"]\n"
           "paper = \"legal\"\n");
  // The destination: the settings file's, unless the environment or the
  // command line says otherwise.
  EXPECT_EQ(zentrov(box, "print T.LBL").status, 0);
  EXPECT_EQ(page_size(box, "from-settings.pdf"), "595.276 x 841.89");
  EXPECT_EQ(zentrov(box, "print T.LBL", "ZENTROV_LPT1=pdf:from-env.pdf").status, 0);
  EXPECT_TRUE(box.exists("from-env.pdf"));
  EXPECT_EQ(zentrov(box, "--lpt1 pdf:from-option.pdf print T.LBL", "ZENTROV_LPT1=pdf:x.pdf").status,
            0);
  EXPECT_TRUE(box.exists("from-option.pdf"));
  EXPECT_FALSE(box.exists("x.pdf"));
  // The paper: a destination's own, else the file's, and --paper over both;
  // the file's over the system's.
  EXPECT_EQ(zentrov(box, "print --to pdf:legal.pdf T.LBL").status, 0);
  EXPECT_EQ(page_size(box, "legal.pdf"), "612 x 1008");
  EXPECT_EQ(zentrov(box, "print --to pdf:legal.pdf --paper letter T.LBL").status, 0);
  EXPECT_EQ(page_size(box, "legal.pdf"), "612 x 792");
  EXPECT_EQ(zentrov(box, "export T.LBL -o e.pdf", "PAPERSIZE=letter").status, 0);
  EXPECT_EQ(page_size(box, "e.pdf"), "595.276 x 841.89");
}

TEST(SettingsFile, AMalformedFileIsOneLineNamingFileLineAndKey) {
  struct row {
    const char* toml;
    const char* said;  // after "FILE:"
  } rows[] = {
      {"paper = 4\n", "1: paper: a paper's name in quotes (\"a4\")"},
      {"\n\npaper = \"a3x\"\n", "3: paper: \"a3x\" is no paper libpaper knows"},
      {"colour = \"red\"\n", "1: colour: no such setting"},
      {"offset = [1]\n", "1: offset: two numbers of millimetres, [right, down]"},
      {"offset = [100, 0]\n", "1: offset: more than 50 mm is no calibration"},
      {"per_page = 3\n", "1: per_page: 1 or 2"},
      {"lpt1 = 5\n", "1: lpt1: a destination in quotes (\"cups:Office\")"},
      {"[destination.\"cups:x\"]\nsize = 1\n", "2: destination.cups:x.size: no such setting"},
      {"lpt1 = \"nowhere\"\n", "is none of /dev/DEVICE"},
      {"paper = \n", "1: "},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.toml);
    sandbox box;
    settings(box, r.toml);
    box.write("T.LBL", label_file_text(example_label()));
    outcome o = zentrov(box, "print T.LBL");
    EXPECT_EQ(o.status, 2);
    std::string file = box.path("config/zentrov/config.toml");
    if (std::string(r.said).find("none of") == std::string::npos)
      EXPECT_EQ(o.err.rfind("zentrov: " + file + ":" + r.said, 0), 0u) << o.err;
    else
      EXPECT_NE(o.err.find(r.said), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
  }
}

// Two to a sheet: landscape, every mark at least 0.25 in from each edge,
// at least 0.5 in between the blocks, each at its true size.
TEST(TwoToASheet, FitsAPrinterOnLetterAndA4) {
  sandbox box;
  box.write("A.LBL", label_file_text(example_label()));
  box.write("B.LBL", label_file_text(example_label()));
  ASSERT_EQ(zentrov(box, "export A.LBL -o one.pdf --paper letter").status, 0);
  std::vector<word> single = words(box, "one.pdf");
  for (const char* paper : {"letter", "a4"}) {
    SCOPED_TRACE(paper);
    outcome o = zentrov(box, std::string("export A.LBL B.LBL -o two.pdf --per-page 2 --paper ") +
                                 paper);
    ASSERT_EQ(o.status, 0) << o.err;
    picture p = render(box, "two.pdf");
    ASSERT_GT(p.width, p.height);  // landscape
    int left = p.width, right = -1, top = p.height, bottom = -1;
    std::vector<bool> column(static_cast<size_t>(p.width), false);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if (p.ink(x, y)) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
          column[static_cast<size_t>(x)] = true;
        }
    EXPECT_GE(left, 17);
    EXPECT_GE(top, 17);
    EXPECT_LE(right, p.width - 18);
    EXPECT_LE(bottom, p.height - 18);
    // The widest stretch without ink between the two blocks.
    int gap = 0, run = 0;
    for (int x = left; x <= right; ++x) {
      run = column[static_cast<size_t>(x)] ? 0 : run + 1;
      gap = std::max(gap, run);
    }
    EXPECT_GE(gap, 35);
    // True size: the same distances between the words as on one label, in
    // each half of the sheet.
    std::vector<word> two = words(box, "two.pdf");
    ASSERT_EQ(two.size(), 2 * single.size());
    auto by_place = [](std::vector<word> w) {
      std::sort(w.begin(), w.end(), [](const word& a, const word& b) {
        return std::lround(a.y) != std::lround(b.y) ? a.y < b.y : a.x < b.x;
      });
      return w;
    };
    std::vector<word> halves[2];
    for (const word& w : two) halves[w.x < p.width / 2.0 ? 0 : 1].push_back(w);
    std::vector<word> one = by_place(single);
    for (std::vector<word>& half : halves) {
      half = by_place(half);
      ASSERT_EQ(half.size(), one.size());
      for (size_t i = 1; i < one.size(); ++i) {
        EXPECT_NEAR(half[i].x - half[0].x, one[i].x - one[0].x, 0.01) << one[i].text;
        EXPECT_NEAR(half[i].y - half[0].y, one[i].y - one[0].y, 0.01) << one[i].text;
      }
    }
  }
  // A paper that cannot hold two is refused, named.
  outcome small = zentrov(box, "export A.LBL B.LBL -o small.pdf --per-page 2 --paper a5");
  EXPECT_EQ(small.status, 2);
  EXPECT_NE(small.err.find("a5 holds no two labels"), std::string::npos) << small.err;
  // --start 2: the first place of the first sheet left empty.
  ASSERT_EQ(zentrov(box, "export A.LBL -o start.pdf --per-page 2 --start 2").status, 0);
  std::vector<word> started = words(box, "start.pdf"), first = words(box, "two.pdf");
  ASSERT_FALSE(started.empty());
  EXPECT_GT(started[0].x, first[0].x + 200);  // in the right-hand place
}

// Fold marks: in the margin left and right of the frame, level with the
// rules between the insert's panels (and the crop marks at its corners).
TEST(FoldMarks, LevelWithThePanelRules) {
  sandbox box;
  box.write("A.LBL", label_file_text(example_label()));
  std::string text = zentrov(box, "export A.LBL --format text").out;
  std::vector<double> rules;
  std::istringstream lines(text);
  int row = 0;
  for (std::string l; std::getline(lines, l); ++row)
    if (l.rfind("+-", 0) == 0) rules.push_back(row * 9 + 4.5);  // eight lines to the inch
  ASSERT_EQ(rules.size(), 5u);
  for (bool marks : {true, false}) {
    SCOPED_TRACE(marks ? "marks" : "--no-marks");
    ASSERT_EQ(zentrov(box, std::string("export A.LBL -o m.pdf --paper letter") +
                               (marks ? "" : " --no-marks"))
                  .status,
              0);
    picture p = render(box, "m.pdf");
    // Left of the frame (2.0 in plus half a cell) and right of it.
    for (int x : {133, 144 + 69 * 72 / 17 + 11}) {
      std::vector<double> seen;
      for (int y = 0; y < p.height; ++y)
        if (p.ink(x, y) && (seen.empty() || y - seen.back() > 2)) seen.push_back(y);
      if (!marks) {
        EXPECT_TRUE(seen.empty()) << x;
        continue;
      }
      ASSERT_EQ(seen.size(), rules.size()) << x;
      for (size_t i = 0; i < rules.size(); ++i) EXPECT_NEAR(seen[i], rules[i], 1.5) << x;
    }
  }
}

// An offset of 3, -2 mm moves every character 3 mm right and 2 mm up; the
// printer's own bytes never move.
TEST(Calibration, AnOffsetMovesEveryCharacter) {
  sandbox box;
  box.write("A.LBL", label_file_text(example_label()));
  ASSERT_EQ(zentrov(box, "export A.LBL -o plain.pdf").status, 0);
  ASSERT_EQ(zentrov(box, "export A.LBL -o moved.pdf --offset 3,-2").status, 0);
  std::vector<word> plain = words(box, "plain.pdf"), moved = words(box, "moved.pdf");
  ASSERT_EQ(plain.size(), moved.size());
  ASSERT_FALSE(plain.empty());
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_NEAR(moved[i].x - plain[i].x, 3 * 72 / 25.4, 0.02) << plain[i].text;
    EXPECT_NEAR(moved[i].y - plain[i].y, -2 * 72 / 25.4, 0.02) << plain[i].text;
  }
  settings(box, "offset = [3.0, -2.0]\n");
  ASSERT_EQ(zentrov(box, "export A.LBL -o set.pdf").status, 0);
  EXPECT_NEAR(words(box, "set.pdf")[0].x, moved[0].x, 0.01);
  EXPECT_EQ(zentrov(box, "export A.LBL --format escp").out,
            zentrov(box, "export A.LBL --format escp --offset 0,0").out);
  outcome bad = zentrov(box, "export A.LBL -o x.pdf --offset 3");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--offset: \"3\""), std::string::npos) << bad.err;
}

// The test page: the frame and marks, rulers from the block's corner, the
// paper and offset in words.
TEST(Calibration, TheTestPageSaysWhatItUsed) {
  sandbox box;
  outcome o = zentrov(box, "print --test-page --to pdf:test.pdf --paper a4 --offset 3,-2");
  ASSERT_EQ(o.status, 0) << o.err;
  std::string text = command_output("pdftotext '" + box.path("test.pdf") + "' -");
  EXPECT_NE(text.find("zentrov test page: paper a4 (8.27 x 11.69 in), offset 3.0, -2.0 mm"),
            std::string::npos)
      << text;
  std::vector<word> w = words(box, "test.pdf");
  std::map<std::string, double> at;
  for (const word& x : w) at.emplace(x.text, x.x);
  // Inch numbers one inch apart, along the top.
  ASSERT_TRUE(at.count("1") && at.count("2") && at.count("3")) << text;
  EXPECT_NEAR(at["2"] - at["1"], 72, 0.01);
  EXPECT_NEAR(at["3"] - at["2"], 72, 0.01);
  // Millimetre numbers ten millimetres apart, down the side.
  std::map<std::string, double> down;
  for (const word& x : w) down.emplace(x.text, x.y);
  ASSERT_TRUE(down.count("10") && down.count("20")) << text;
  EXPECT_NEAR(down["20"] - down["10"], 10 * 72 / 25.4, 0.01);
  // No ruler number stands on the label's text: every number is left of
  // or above every word of the printout.
  double text_left = 1e9, text_top = 1e9;
  for (const word& x : w)
    if (x.text.find_first_not_of("0123456789") != std::string::npos &&
        x.text.rfind("zentrov", 0) != 0 && x.text != "test" && x.text != "page:") {
      text_left = std::min(text_left, x.x);
      text_top = std::min(text_top, x.y);
    }
  for (const word& x : w) {
    if (x.text.find_first_not_of("0123456789") != std::string::npos || x.y >= 700) continue;
    EXPECT_TRUE(x.x < text_left - 10 || x.y < text_top - 5) << x.text << " at " << x.x << "," << x.y;
  }
  EXPECT_EQ(zentrov(box, "print --test-page ONE.LBL").status, 2);
}

// print puts two on a sheet too, for a PDF (or a CUPS queue); a device's
// own bytes cannot be set two to a sheet.
TEST(TwoToASheet, PrintToo) {
  sandbox box;
  box.write("A.LBL", label_file_text(example_label()));
  box.write("B.LBL", label_file_text(example_label()));
  ASSERT_EQ(zentrov(box, "print --to pdf:two.pdf --per-page 2 --paper letter A.LBL B.LBL").status,
            0);
  EXPECT_EQ(page_size(box, "two.pdf"), "792 x 612");
  EXPECT_NE(command_output("pdfinfo '" + box.path("two.pdf") + "'").find("Pages:           1\n"),
            std::string::npos);
  outcome raw = zentrov(box, "print --to file:x.prn --per-page 2 A.LBL");
  EXPECT_EQ(raw.status, 2);
  EXPECT_NE(raw.err.find("two to a sheet needs cups: or pdf:"), std::string::npos) << raw.err;
  // per_page from the settings file.
  settings(box, "per_page = 2\n");
  ASSERT_EQ(zentrov(box, "print --to pdf:set.pdf A.LBL B.LBL").status, 0);
  EXPECT_EQ(page_size(box, "set.pdf"), "792 x 612");
}

}  // namespace
