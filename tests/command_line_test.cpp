// The zentrov command's own arguments, through the real binary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "files/label_file.h"
#include "label/fields.h"
#include "label/label.h"
#include "label/text.h"
#include "platform/cp437.h"
#include "printout/print_layout.h"
#include "test_support.h"
#include "timing/tape_fit.h"
#include "timing/track_list.h"

using namespace testing_support;

namespace {

TEST(CommandLine, VersionHelpAndRefusedArguments) {
  outcome v = zentrov("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "zentrov 1.00\n");
  outcome h = zentrov("--help");
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("--lpt1"), std::string::npos) << h.out;
  EXPECT_NE(h.out.find("--paper"), std::string::npos) << h.out;

  struct row {
    const char* args;
    const char* env;
    const char* names;  // what the one-line message must name
  } rows[] = {
      {"--lpt1 lp0", "", "\"lp0\""},
      {"--lpt2 cups:'two words'", "", "\"cups:two words\""},
      {"--lpt1 file:", "", "\"file:\""},
      {"", "ZENTROV_LPT1=pdf:", "ZENTROV_LPT1"},
      {"", "ZENTROV_LPT2=/dev/", "ZENTROV_LPT2"},
      {"--paper nosuchpaper", "", "nosuchpaper"},
      {"--no-such-option", "", "--no-such-option"},
      {"--lpt1", "", "--lpt1"},
  };
  for (const row& r : rows) {
    outcome o = zentrov(r.args, r.env);
    EXPECT_EQ(o.status, 2) << r.args << r.env;
    EXPECT_NE(o.err.find(r.names), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
  }
  // Well-formed destinations get as far as wanting a terminal.
  outcome fine = zentrov("--lpt1 cups: --lpt2 pdf:x.pdf --paper A4", "ZENTROV_LPT1=/dev/bad/");
  EXPECT_EQ(fine.status, 1);
  EXPECT_EQ(fine.err, "zentrov: needs a terminal\n");
}

TEST(CommandLine, AMistypedCommandGetsTheOneItWasMeantToBe) {
  struct row {
    const char* args;
    const char* meant;
  } rows[] = {
      {"lsit", "list"},
      {"exprot a.lbl -o x.pdf", "export"},
      {"fnid -r dreams", "find"},
      {"--paper a4 prnit X.LBL", "print"},
      {"imprt --force", "import"},
  };
  for (const row& r : rows) {
    outcome o = zentrov(r.args);
    EXPECT_EQ(o.status, 2) << r.args;
    std::string word = std::string(r.args).substr(0, std::string(r.args).find(' '));
    if (word == "--paper") word = "prnit";
    EXPECT_EQ(o.err, "zentrov: no command '" + word + "'; did you mean '" + r.meant + "'?\n");
  }
  // A label file of such a name is opened (here: the full-screen program
  // wants a terminal); so is a name near no command.
  sandbox box;
  box.write("LST", label_file_text(example_label()));
  for (const char* args : {"lst", "LST", "faraway.lbl"}) {
    outcome o = zentrov(args, "", &box);
    EXPECT_EQ(o.err, "zentrov: needs a terminal\n") << args;
  }
  sandbox elsewhere;
  EXPECT_EQ(zentrov("-C '" + box.dir() + "' lst", "", &elsewhere).err, "zentrov: needs a terminal\n");
}

TEST(CommandLine, EveryMessageNamesTheProgramAndShowsNamesSafely) {
  sandbox box;
  box.write("\x1b[2J\x1b]0;x\a.LBL", "half a label\r\n");
  outcome o = zentrov("list", "", &box);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "zentrov: \\033[2J\\033]0;x\\a.LBL: Unexpected eof encountered.\n");
  outcome usage = zentrov("print --port 3 X.LBL");
  EXPECT_EQ(usage.err.rfind("zentrov: ", 0), 0u) << usage.err;
}

TEST(CommandLine, SubcommandsHelpAndUsageErrors) {
  for (const char* sub : {"print", "export", "import", "list", "find"}) {
    outcome h = zentrov(std::string(sub) + " --help");
    EXPECT_EQ(h.status, 0) << sub;
    EXPECT_NE(h.out.find(sub), std::string::npos) << h.out;
  }
  struct row {
    const char* args;
    const char* names;
  } rows[] = {
      {"export", "labels"},                      // a required argument missing
      {"export --format doc X.LBL", "doc"},      // not a format
      {"export -o tape.doc X.LBL", "tape.doc"},  // no format from the name
      {"export -o tape.svg A.LBL B.LBL", "%n"},
      {"export --format pdf X.LBL", "-o"},
      {"print --port 3 X.LBL", "--port"},
      {"print --to lp0 X.LBL", "\"lp0\""},
      {"list --sort size", "size"},
      {"list --json --csv", "--csv"},
      {"import -o X.LBL", "--side-a"},
      {"find", "text"},
      {"-C /nonexistent/folder", "/nonexistent/folder"},
      {"BAD*NAME.LBL", "BAD*NAME.LBL"},
  };
  for (const row& r : rows) {
    outcome o = zentrov(r.args);
    EXPECT_EQ(o.status, 2) << r.args << "\n" << o.err;
    EXPECT_NE(o.err.find(r.names), std::string::npos) << r.args << ": " << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
  }
}

// ---- labels on disk ----

label_record with_songs(int n_a, int n_b, bool long_titles) {
  label_record l = example_label();
  for (int i = 0; i < n_a; ++i) {
    // Words of 5, 16 and 4 letters take three printed lines.
    set_field(l.songs_a[i],
              (long_titles ? "abcde abcdefghijklmnop abcd" : "Song ") + std::to_string(i + 1));
    set_field(l.counts_a[i], std::to_string(1000 + i * 37));
  }
  for (int i = 0; i < n_b; ++i) set_field(l.songs_b[i], "B side " + std::to_string(i + 1));
  return l;
}

std::vector<label_record> test_labels() {
  label_record blank;
  label_clear(&blank, 1);
  label_record accents = example_label();
  set_field(accents.title_a, "Caf\x82 M\x81sica \x14 ok");
  set_field(accents.owner, "J\x94rg \xE1");
  return {blank, example_label(), with_songs(5, 3, false), with_songs(14, 14, true), accents};
}

std::string block_text(const label_record& l) {
  std::string out;
  for (const print_step& s : label_print_steps(l))
    if (!s.poll) out += pc::cp437_to_utf8(s.text) + "\n";
  return out;
}

TEST(Export, TextIsTheBlockEscpThePortBytesJsonComesBackByteForByte) {
  std::vector<label_record> labels = test_labels();
  for (size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE("label " + std::to_string(i));
    sandbox box;
    box.write("TAPE.LBL", label_file_text(labels[i]));
    outcome text = zentrov("export TAPE.LBL", "", &box);
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, block_text(labels[i]));
    outcome escp = zentrov("export --format escp -o - TAPE.LBL", "", &box);
    EXPECT_EQ(escp.out, printout_of(labels[i]));
    // Double strike from the folder's options, as View > Print.
    box.write("zentrov.opt", options_file_bytes(1, 1, 0, "", 0));
    EXPECT_EQ(zentrov("export -o label.prn TAPE.LBL", "", &box).status, 0);
    EXPECT_EQ(box.read("label.prn"), printout_of(labels[i], 1));
    EXPECT_EQ(zentrov("export -o tape.json TAPE.LBL", "", &box).status, 0);
    outcome back = zentrov("import --from-json tape.json -o BACK.LBL", "", &box);
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.err, "");
    EXPECT_EQ(box.read("BACK.LBL"), box.read("TAPE.LBL"));
  }
}

TEST(Export, JsonHoldsEveryFieldInUtf8) {
  sandbox box;
  label_record l = with_songs(2, 1, false);
  blank_field(l.title_b, sizeof l.title_b);
  set_field(l.title_b, "Caf\x82");
  box.write("T.LBL", label_file_text(l));
  outcome o = zentrov("export --format json T.LBL", "", &box);
  for (const char* piece :
       {"\"owner\": \"Pat Doe\"", "\"tape_id\": \"0042\"", "\"equalisation\": \"70 uSec\"",
        "\"title\": \"Blue Train\"", "\"artist\": \"The Quartet\"", "\"date\": \"031588\"",
        "\"noise_reduction\": \"Dolby B\"", "\"title\": \"Song 2\"", "\"count\": \"1037\"",
        "\"title\": \"Café\""})
    EXPECT_NE(o.out.find(piece), std::string::npos) << piece << "\n" << o.out;
}

TEST(Export, PdfPagesPerLabelOrTwoToAPageAndPictures) {
  sandbox box;
  box.write("ONE.LBL", label_file_text(example_label()));
  box.write("TWO.LBL", label_file_text(with_songs(3, 3, false)));
  struct row {
    const char* args;
    const char* pages;
  } rows[] = {{"export ONE.LBL TWO.LBL -o tapes.pdf", "Pages:           2"},
              {"export ONE.LBL TWO.LBL -o tapes.pdf --per-page 2 --paper a4", "Pages:           1"},
              {"export ONE.LBL -o tapes.pdf", "Pages:           1"}};
  for (const row& r : rows) {
    outcome o = zentrov(r.args, "", &box);
    EXPECT_EQ(o.status, 0) << o.err;
    std::string info = command_output("pdfinfo " + box.path("tapes.pdf"));
    EXPECT_NE(info.find(r.pages), std::string::npos) << r.args << "\n" << info;
    // Both blocks' words are there, side by side or one a page.
    std::string words = command_output("pdftotext " + box.path("tapes.pdf") + " -");
    EXPECT_NE(words.find("Blue"), std::string::npos);
  }
  EXPECT_EQ(zentrov("export ONE.LBL TWO.LBL -o %n.svg", "", &box).status, 0);
  EXPECT_NE(box.read("ONE.svg").find("<svg"), std::string::npos);
  EXPECT_NE(box.read("TWO.svg").find("<svg"), std::string::npos);
  EXPECT_EQ(zentrov("export ONE.LBL -o one.png --dpi 72 --page", "", &box).status, 0);
  std::string png = box.read("one.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // 612 x 792 pixels: a Letter page at one pixel a point.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x64\0\0\x03\x18", 8));
  // Its resolution stored right after the header (pHYs: 72 dpi is 2835
  // pixels a metre, each way), its checksum its own, so that a viewer
  // prints it at its true size; 300 dpi is 11811.
  for (const char* dpi : {"72", "300"}) {
    SCOPED_TRACE(dpi);
    ASSERT_EQ(zentrov(std::string("export ONE.LBL -o r.png --dpi ") + dpi, "", &box).status, 0);
    std::string r = box.read("r.png");
    ASSERT_GT(r.size(), 54u);
    std::string ppm = std::string(dpi) == "72" ? std::string("\0\0\x0b\x13", 4)
                                                : std::string("\0\0\x2e\x23", 4);
    EXPECT_EQ(r.substr(33, 17), std::string("\0\0\0\x09pHYs", 8) + ppm + ppm + "\x01");
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(r.data() + 37), 13);
    std::string want_crc;
    for (int shift = 24; shift >= 0; shift -= 8) want_crc += static_cast<char>(crc >> shift & 0xff);
    EXPECT_EQ(r.substr(50, 4), want_crc);
  }
  // Without --page, the card: its 4-inch block, the marks a quarter inch
  // beyond it and an eighth around them; a card taller than wide.
  EXPECT_EQ(zentrov("export ONE.LBL -o card.png --dpi 72", "", &box).status, 0);
  std::string card = box.read("card.png");
  ASSERT_GT(card.size(), 24u);
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned char>(card[at]) << 24) | (static_cast<unsigned char>(card[at + 1]) << 16) |
           (static_cast<unsigned char>(card[at + 2]) << 8) | static_cast<unsigned char>(card[at + 3]);
  };
  unsigned width = be32(16), height = be32(20);
  EXPECT_GE(width, 4 * 72 + 54u) << width;
  EXPECT_LE(width, 4.25 * 72 + 54) << width;
  EXPECT_GT(height, width);
  EXPECT_LT(height, 792u);
}

TEST(Export, SongsThatDoNotFitAreNamedAndTheRestStillPrinted) {
  sandbox box;
  box.write("FULL.LBL", label_file_text(with_songs(14, 14, true)));
  box.write("FITS.LBL", label_file_text(with_songs(5, 3, false)));
  box.write("BROKEN.LBL", "not a label\r\n");
  outcome o = zentrov("export FULL.LBL BROKEN.LBL FITS.LBL", "", &box);
  EXPECT_EQ(o.status, 1);
  // 14 titles of three printed lines each: 42 lines for side A's 34; the
  // layout decides where it stops, the message names the rest.
  print_fit fit;
  label_print_steps(with_songs(14, 14, true), &fit);
  ASSERT_FALSE(fit.left_out_a.empty());
  std::string want = "FULL.LBL: side A songs " + std::to_string(fit.left_out_a.front()) + "\u2013" +
                     "14 do not fit on the label\n";
  EXPECT_NE(o.err.find(want), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("BROKEN.LBL: Unexpected eof encountered.\n"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("FITS.LBL"), std::string::npos) << o.err;
  EXPECT_EQ(o.out, block_text(with_songs(14, 14, true)) + block_text(with_songs(5, 3, false)));
}

TEST(Import, TrackListsWithTransliterationCutsAndForce) {
  sandbox box;
  box.write("a.txt",
            "1. Moment\xE2\x80\x99s Notice \xE2\x80\x93 live 9:10\n"
            "\n"
            "02 - Locomotion 0112\n"
            "A title far too long to fit into thirty characters\n");
  box.write("b.txt",
            "\xC5\x90szi dal (3:00)\n"
            "\u041A\u0438\u043D\u043E - \u0413\u0440\u0443\u043F\u043F\u0430 \u043A\u0440\u043E\u0432\u0438 4:45\n"
            "Supercalifragilisticexpialidociousness 3:00\n");
  outcome o = zentrov("import --side-a a.txt --side-b b.txt -o NEW.LBL", "", &box);
  EXPECT_EQ(o.status, 0) << o.err;
  // Each change said; a name cut where a word ends (a word longer than
  // the field with a "~"); a script the code page lacks spelt in Latin
  // letters, not as question marks.
  for (const char* note :
       {"a.txt:1: \u201C\u2019\u201D \u2192 \u201C'\u201D",
        "a.txt:1: \u201C\u2013\u201D \u2192 \u201C-\u201D",
        "b.txt:1: \u201C\u0150\u201D \u2192 \u201CO\u201D",
        "a.txt: 1 song line cut to 30 characters where a word ends: 4 \u201CA title far too long "
        "to fit\u201D",
        "b.txt:2: \u201C\u041A\u0438\u043D\u043E - \u0413\u0440\u0443\u043F\u043F\u0430 "
        "\u043A\u0440\u043E\u0432\u0438\u201D spelt in Latin letters: \u201CKino - Gruppa krovi\u201D",
        "b.txt: 1 song line cut to 30 characters where a word ends: 3 "
        "\u201CSupercalifragilisticexpialido~\u201D"})
    EXPECT_NE(o.err.find(note), std::string::npos) << note << "\n" << o.err;
  label_record want = label_of()
                          .song_a(0, "Moment's Notice - live")
                          .song_a(1, "Locomotion", "0112")
                          .song_a(2, "A title far too long to fit")
                          .song_b(0, "Oszi dal")
                          .song_b(1, "Kino - Gruppa krovi")
                          .song_b(2, "Supercalifragilisticexpialido~");
  EXPECT_EQ(box.read("NEW.LBL"), label_file_text(want));
  // Not replaced without --force; replaced with it.
  box.write("b.txt", "Other\n");
  EXPECT_EQ(zentrov("import --side-b b.txt -o NEW.LBL", "", &box).status, 1);
  EXPECT_EQ(box.read("NEW.LBL"), label_file_text(want));
  EXPECT_EQ(zentrov("import --side-b b.txt -o NEW.LBL --force", "", &box).status, 0);
  EXPECT_NE(box.read("NEW.LBL"), label_file_text(want));
  // Fifteen songs: nothing written, the line named.
  std::string fifteen;
  for (int i = 1; i <= 15; ++i) fifteen += "Song " + std::to_string(i) + "\n";
  box.write("c.txt", fifteen);
  outcome many = zentrov("import --side-a c.txt -o MANY.LBL", "", &box);
  EXPECT_EQ(many.status, 1);
  EXPECT_NE(many.err.find("c.txt:15: more than 14 songs"), std::string::npos) << many.err;
  EXPECT_FALSE(box.exists("MANY.LBL"));
}

TEST(TrackList, ParsesNumberingCountersAndTimes) {
  struct row {
    const char* line;
    const char* title;
    const char* count;
    int seconds;
  } rows[] = {
      {"Blue Train", "Blue Train", "", -1},
      {"1. Blue Train", "Blue Train", "", -1},
      {"01 - Blue Train", "Blue Train", "", -1},
      {"3) Blue Train", "Blue Train", "", -1},
      {"12: Blue Train", "Blue Train", "", -1},
      {"99 Luftballons", "99 Luftballons", "", -1},
      {"1. 99 Luftballons", "99 Luftballons", "", -1},
      {"Blue Train 0125", "Blue Train", "0125", -1},
      {"Blue Train 10:43", "Blue Train", "", 643},
      {"Blue Train (10:43)", "Blue Train", "", 643},
      {"Blue Train [1:02:03]", "Blue Train", "", 3723},
      {"Blue Train - 10:43", "Blue Train", "", 643},
      {"Blue Train\t0125\t3:45", "Blue Train", "0125", 225},
      {"Blue Train 3:45 0125", "Blue Train", "0125", 225},
      {"1999", "1999", "", -1},
      {"Train 12345", "Train 12345", "", -1},
      {"Take 5:7", "Take 5:7", "", -1},
  };
  for (const row& r : rows) {
    track_list t = parse_track_list(r.line);
    ASSERT_EQ(t.tracks.size(), 1u) << r.line;
    EXPECT_EQ(t.tracks[0].title, r.title) << r.line;
    EXPECT_EQ(t.tracks[0].count, r.count) << r.line;
    EXPECT_EQ(t.tracks[0].seconds, r.seconds) << r.line;
  }
  // Blank lines skipped, lines counted as they stand.
  track_list gaps = parse_track_list("\n  \nOne\n\nTwo\n");
  ASSERT_EQ(gaps.tracks.size(), 2u);
  EXPECT_EQ(gaps.tracks[1].where, "5");
}

class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    label_record a = with_songs(3, 2, false);
    set_field(a.tape_id, "0007");
    blank_field(a.title_a, sizeof a.title_a);
    set_field(a.title_a, "Zebra");
    set_field(a.songs_b[1], "Caf\x90 Society");  // É
    label_record b = example_label();
    set_field(b.tape_id, "0003");
    blank_field(b.title_a, sizeof b.title_a);
    set_field(b.title_a, "apple");
    box_.write("ALPHA.LBL", label_file_text(a));
    box_.write("beta.lbl", label_file_text(b));
    box_.write("BROKEN.LBL", "Header only\r\n");
    box_.write("notes.txt", "not a label");
    ::mkdir(box_.path("old").c_str(), 0755);
    box_.write("old/GAMMA.LBL", label_file_text(example_label()));
  }
  sandbox box_;
};

TEST_F(Catalogue, ListGoesOnPastABrokenFile) {
  outcome o = zentrov("list", "", &box_);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "zentrov: BROKEN.LBL: Unexpected eof encountered.\n");
  EXPECT_EQ(o.out,
            "ALPHA.LBL\t0007\tPat Doe\tZebra\tThe Quartet\tNight Songs\tVarious Artists\t3\t2\n"
            "beta.lbl\t0003\tPat Doe\tapple\tThe Quartet\tNight Songs\tVarious Artists\t0\t0\n");
  struct row {
    const char* args;
    std::vector<std::string> order;
  } rows[] = {
      {"list -r --sort id", {"beta.lbl", "ALPHA.LBL", "old/GAMMA.LBL"}},
      {"list -r --sort title", {"beta.lbl", "old/GAMMA.LBL", "ALPHA.LBL"}},
      {"list -r --sort name", {"ALPHA.LBL", "beta.lbl", "old/GAMMA.LBL"}},
      {"list old", {"old/GAMMA.LBL"}},
  };
  for (const row& r : rows) {
    outcome l = zentrov(r.args, "", &box_);
    std::vector<std::string> files;
    std::istringstream in(l.out);
    for (std::string line; std::getline(in, line);)
      files.push_back(line.substr(0, line.find('\t')));
    EXPECT_EQ(files, r.order) << r.args << "\n" << l.out;
  }
  // notes.txt given by name is taken, and fails as a label file.
  EXPECT_NE(zentrov("list notes.txt", "", &box_).err.find("notes.txt: Unexpected eof"),
            std::string::npos);
  outcome csv = zentrov("list --csv beta.lbl", "", &box_);
  EXPECT_EQ(csv.out,
            "file,tape_id,owner,side_a_title,side_a_artist,side_b_title,side_b_artist,"
            "side_a_song_count,side_b_song_count\r\nbeta.lbl,0003,Pat Doe,apple,The Quartet,Night Songs,Various "
            "Artists,0,0\r\n");
  outcome json = zentrov("list --json beta.lbl", "", &box_);
  // A label a line, each object whole on its line.
  EXPECT_NE(json.out.find("\n{\"file\":\"beta.lbl\",\"label\":{"), std::string::npos) << json.out;
}

// The cells of a CSV record (RFC 4180, CRLF ends), as a spreadsheet reads them.
std::vector<std::vector<std::string>> csv_records(const std::string& text) {
  std::vector<std::vector<std::string>> out(1);
  std::string cell;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') cell += text[++i];
      else if (c == '"') quoted = false;
      else cell += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.back().push_back(cell);
      cell.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out.back().push_back(cell);
      cell.clear();
      out.emplace_back();
      ++i;
    } else {
      cell += c;
    }
  }
  out.pop_back();
  return out;
}

TEST_F(Catalogue, ListAndExportCsvAgreeOnEveryColumnTheyShare) {
  auto list = csv_records(zentrov("list --csv ALPHA.LBL", "", &box_).out);
  auto catalogue = csv_records(zentrov("export ALPHA.LBL --format csv", "", &box_).out);
  ASSERT_EQ(list.size(), 2u);
  ASSERT_EQ(catalogue.size(), 2u);
  int shared = 0;
  for (size_t i = 0; i < list[0].size(); ++i)
    for (size_t k = 0; k < catalogue[0].size(); ++k)
      if (list[0][i] == catalogue[0][k]) {
        ++shared;
        EXPECT_EQ(list[1][i], catalogue[1][k]) << list[0][i];
      }
  EXPECT_EQ(shared, 7);  // file, tape id, owner, both sides' titles and artists
}

TEST_F(Catalogue, FindIgnoresCaseTheCodePagesWayToo) {
  outcome o = zentrov("find -r QUARTET", "", &box_);
  EXPECT_EQ(o.status, 2);  // the broken file, as grep says an error
  EXPECT_EQ(o.out,
            "ALPHA.LBL: side A artist: The Quartet\n"
            "beta.lbl: side A artist: The Quartet\n"
            "old/GAMMA.LBL: side A artist: The Quartet\n");
  EXPECT_EQ(zentrov("find --exact \u00E9 ALPHA.LBL", "", &box_).out,
            "ALPHA.LBL: side B song 2: Caf\u00C9 Society\n");
  EXPECT_EQ(zentrov("find 'song 3' ALPHA.LBL", "", &box_).out,
            "ALPHA.LBL: side A song 3: Song 3\n");
  outcome json = zentrov("find --json zebra ALPHA.LBL", "", &box_);
  EXPECT_NE(json.out.find("\"where\": \"side A title\""), std::string::npos) << json.out;
  EXPECT_EQ(zentrov("find nothing-like-this ALPHA.LBL", "", &box_).out, "");
}

// find as people search: neither case nor accents matter (--exact: accents
// do); exit 0 when something matched, 1 when nothing did, 2 on an error.
TEST(Find, CaseAndAccentsAndTheExitStatus) {
  sandbox box;
  label_record l = label_of()
                       .artist_a("Mot\x94rhead")       // ö
                       .title_a("Beyonc\x82 Live")     // é
                       .song_a(0, "Stra\xE1" "e")      // ß
                       .song_b(0, "\xC6" "ON FLUX")    // not a letter of 437: stays
                       .title_b("St\x84" "dte")        // ä
                       .artist_b("Queen");
  box.write("M.LBL", label_file_text(l));
  struct row {
    const char* args;
    int status;
    const char* where;  // "" for no match
  } rows[] = {
      {"find motorhead", 0, "side A artist"},
      {"find MOTÖRHEAD", 0, "side A artist"},
      {"find beyonce", 0, "side A title"},
      {"find BEYONCÉ", 0, "side A title"},
      {"find strasse", 0, "side A song 1"},
      {"find --exact motorhead", 1, ""},
      {"find --exact MOTÖRHEAD", 0, "side A artist"},
      // ä, ö, ü as people write them without umlauts, and as plain vowels.
      {"find staedte", 0, "side B title"},
      {"find stadte", 0, "side B title"},
      {"find STAEDTE", 0, "side B title"},
      {"find motoerhead", 0, "side A artist"},
      {"find --exact staedte", 1, ""},
      // The plain letters still match as written ("een" in Queen).
      {"find een", 0, "side B artist"},
      {"find zeppelin", 1, ""},
      {"find motorhead MISSING.LBL", 2, ""},
  };
  for (const row& r : rows) {
    outcome o = zentrov(r.args, "", &box);
    EXPECT_EQ(o.status, r.status) << r.args << "\n" << o.err;
    if (*r.where)
      EXPECT_NE(o.out.find(std::string("M.LBL: ") + r.where), std::string::npos) << r.args;
    else
      EXPECT_EQ(o.out, "") << r.args;
  }
}

TEST(Print, LabelsGoThroughTheDestinationAndNotReadyIsSaid) {
  sandbox box;
  box.write("ONE.LBL", label_file_text(example_label()));
  outcome o = zentrov("print --to file:out.prn ONE.LBL", "", &box);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(box.read("out.prn"), printout_of(example_label()));
  // LPT2 by --port, its destination from the environment.
  o = zentrov("print --port 2 ONE.LBL", "ZENTROV_LPT2=file:two.prn", &box);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(box.read("two.prn"), printout_of(example_label()));
  // No CUPS server (the tests point at none): not ready, said, exit 1.
  o = zentrov("print --to cups-raw:dotmatrix ONE.LBL MISSING.LBL", "", &box);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("zentrov: cups-raw:dotmatrix: no CUPS server answers (is cupsd running?)"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("MISSING.LBL: Can't open label file."), std::string::npos) << o.err;
}

// Every failure names its cause and its place, one line, exit 1.
TEST(Print, EveryFailureSaysWhy) {
  sandbox box;
  box.write("ONE.LBL", label_file_text(example_label()));
  ASSERT_EQ(::mkdir(box.path("ro").c_str(), 0555), 0);
  struct row {
    std::string to, said;
  } rows[] = {
      {"cups:PDF", "cups:PDF: no CUPS server answers (is cupsd running?)"},
      {"pdf:/no/such/dir/x.pdf", "pdf:/no/such/dir/x.pdf: No such file or directory"},
      {"file:" + box.path("ro") + "/x.prn", "file:" + box.path("ro") + "/x.prn: Permission denied"},
      {"file:" + box.path("ro"), "file:" + box.path("ro") + ": Is a directory"},
  };
  std::string as_user;
  if (::geteuid() == 0) {
    ::chmod(box.dir().c_str(), 0777);
    as_user = as_ordinary_user(box);
  }
  for (const row& r : rows) {
    std::string out = command_output("cd '" + box.dir() + "' && " + as_user + program_for_ordinary_user() +
                                     " print --to '" + r.to + "' ONE.LBL 2>&1; echo \"status $?\"");
    EXPECT_EQ(out, "zentrov: " + r.said + "\nstatus 1\n");
  }
  ::chmod(box.path("ro").c_str(), 0755);
}

}  // namespace

namespace {

// What the installed completion offers after the words typed.
std::string completion(const std::string& words) {
  return command_output("bash -c 'source " + std::string(ZENTROV_COMPLETION) + "; COMP_WORDS=(" +
                        words +
                        " \"\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));"
                        " _zentrov; echo \"${COMPREPLY[*]}\"' 2>&1");
}

// The commands as --help lists them.
std::vector<std::string> listed_commands() {
  std::istringstream help(zentrov("--help").out);
  std::vector<std::string> out;
  bool in = false;
  for (std::string line; std::getline(help, line);) {
    if (line.rfind("Subcommands:", 0) == 0) in = true;
    else if (in && line.rfind("  ", 0) == 0) out.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return out;
}

TEST(Completion, OffersEveryOptionTheHelpLists) {
  std::vector<std::string> subs = listed_commands();
  ASSERT_GE(subs.size(), 5u);
  std::string top = " " + completion("zentrov");
  top.back() = ' ';
  for (const std::string& sub : subs)
    EXPECT_NE(top.find(" " + sub + " "), std::string::npos) << sub << " in" << top;
  subs.insert(subs.begin(), "");
  for (std::string sub : subs) {
    SCOPED_TRACE(sub);
    std::string offered = " " + completion("zentrov " + sub);
    offered.pop_back();
    offered += " ";
    // The option lines of the help: "  -h,--help   ...", "  --format TEXT ...".
    std::istringstream help(zentrov(sub + " --help").out);
    for (std::string line; std::getline(help, line);) {
      if (line.rfind("  -", 0) != 0) continue;
      std::istringstream names(line.substr(2, line.find(' ', 2) - 2));
      for (std::string word; std::getline(names, word, ',');) {
        if (word == "-h") continue;
        EXPECT_NE(offered.find(" " + word + " "), std::string::npos) << word << " in" << offered;
      }
    }
  }
  EXPECT_EQ(completion("zentrov export --format"), "pdf svg png escp text json csv\n");
  EXPECT_EQ(completion("zentrov catalogue --format"), "pdf html md\n");
  // A file name with a blank is one entry, not two.
  sandbox box;
  box.write("my tape.lbl", "");
  std::string offered = command_output(
      "cd '" + box.dir() + "' && bash -c 'source " + std::string(ZENTROV_COMPLETION) +
      "; COMP_WORDS=(zentrov export my); COMP_CWORD=2; _zentrov; printf \"[%s]\" \"${COMPREPLY[@]}\"' 2>&1");
  EXPECT_EQ(offered, "[my tape.lbl]");
  EXPECT_EQ(completion("zentrov print --paper"), "letter a4\n");
}

}  // namespace

namespace {

TEST(Progress, NeverWhenStandardErrorIsNoTerminal) {
  sandbox box;
  for (int i = 0; i < 80; ++i)
    box.write("T" + std::to_string(i) + ".LBL", label_file_text(example_label()));
  outcome o = zentrov("list", "", &box);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 80);
  outcome f = zentrov("export -o all.pdf .", "", &box);  // a folder is no label file
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.err.find("files"), std::string::npos) << f.err;
}

}  // namespace

namespace {

TEST(Paper, FromTheOptionElseTheLocalesElseLetter) {
  // Locales of the test's own (localedef from Debian's locales sources).
  sandbox locales;
  for (const char* l : {"de_DE", "en_US"})
    ASSERT_EQ(std::system(("localedef -i " + std::string(l) + " -f UTF-8 " + locales.path(l) +
                           ".UTF-8 >/dev/null 2>&1")
                              .c_str()),
              0)
        << "localedef " << l << " (Debian package locales)";
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  box.write("papersize", "a4\n");
  std::string conf = "PAPERCONF=" + box.path("papersize");
  struct row {
    std::string args, env;
    const char* size;
  } rows[] = {
      // The system's paper (libpaper) before the locale's.
      {"", "PAPERSIZE=a4 LC_PAPER=en_US.UTF-8", "595.276 x 841.89"},
      {"", conf + " LC_PAPER=en_US.UTF-8", "595.276 x 841.89"},
      {"", "PAPERSIZE=legal", "612 x 1008"},
      {"--paper letter", "PAPERSIZE=a4", "612 x 792"},
      {"--paper Legal", "", "612 x 1008"},
      {"--paper a5", "", "419.528 x 595.276"},
      {"", "LC_PAPER=de_DE.UTF-8", "595.276 x 841.89"},
      {"", "LANG=de_DE.UTF-8", "595.276 x 841.89"},
      {"", "LC_PAPER=en_US.UTF-8", "612 x 792"},
      {"", "LC_PAPER=C", "612 x 792"},
      {"", "", "612 x 792"},
      {"--paper letter", "LC_PAPER=de_DE.UTF-8", "612 x 792"},
      {"--paper A4", "LC_PAPER=en_US.UTF-8", "595.276 x 841.89"},
  };
  for (const row& r : rows) {
    std::string env = "-u LC_ALL -u LANG -u LC_PAPER LOCPATH=" + locales.dir() + " " + r.env;
    outcome o = zentrov("export T.LBL -o p.pdf " + r.args, env, &box);
    ASSERT_EQ(o.status, 0) << o.err;
    std::string info = command_output("pdfinfo " + box.path("p.pdf"));
    EXPECT_NE(info.find(std::string("Page size:       ") + r.size), std::string::npos)
        << r.args << " " << r.env << "\n"
        << info;
  }
}

}  // namespace

namespace {

struct file_info {
  bool exists = false, regular = false, link = false;
  mode_t mode = 0;
  nlink_t links = 0;
};

file_info info(const std::string& path) {
  file_info i;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return i;
  i.exists = true;
  i.link = S_ISLNK(st.st_mode);
  if (::stat(path.c_str(), &st) == 0) {
    i.regular = S_ISREG(st.st_mode);
    i.mode = st.st_mode & 07777;
    i.links = st.st_nlink;
  }
  return i;
}

// An export over what is already there goes through the program's one safe
// write: a file keeps its mode and its links, a link keeps pointing where it
// did, a device is written into and never replaced, a folder is refused.
TEST(Export, OverWhatIsThereKeepsItWhatItWas) {
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  std::string json = zentrov("export T.LBL --format json", "", &box).out;
  ASSERT_FALSE(json.empty());

  // 0600, kept.
  box.write("priv.json", "old");
  ::chmod(box.path("priv.json").c_str(), 0600);
  EXPECT_EQ(zentrov("export T.LBL -o priv.json", "", &box).status, 0);
  EXPECT_EQ(box.read("priv.json"), json);
  EXPECT_EQ(info(box.path("priv.json")).mode, 0600u);

  // A symbolic link: its target gets the text, the link stays.
  box.write("target.json", "old");
  ASSERT_EQ(::symlink("target.json", box.path("link.json").c_str()), 0);
  EXPECT_EQ(zentrov("export T.LBL -o link.json", "", &box).status, 0);
  EXPECT_TRUE(info(box.path("link.json")).link);
  EXPECT_EQ(box.read("target.json"), json);

  // A hard link: both names see the new text.
  box.write("one.json", "old");
  ASSERT_EQ(::link(box.path("one.json").c_str(), box.path("two.json").c_str()), 0);
  EXPECT_EQ(zentrov("export T.LBL -o one.json", "", &box).status, 0);
  EXPECT_EQ(box.read("two.json"), json);
  EXPECT_EQ(info(box.path("one.json")).links, 2u);

  // A character device: written into, still a device (as root, a null
  // device of the test's own; otherwise the system's).
  std::string device = "/dev/null";
  if (::geteuid() == 0 &&
      ::mknod(box.path("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
    device = box.path("null");
  EXPECT_EQ(zentrov("export T.LBL --format json -o '" + device + "'", "", &box).status, 0);
  EXPECT_FALSE(info(device).regular);

  // A FIFO: written into, for the program reading at its other end.
  ASSERT_EQ(::mkfifo(box.path("pipe.json").c_str(), 0600), 0);
  std::string through = command_output("cd '" + box.dir() + "' && (cat pipe.json > got.json & " +
                                       ZENTROV_BINARY + " export T.LBL -o pipe.json; wait; echo $?)");
  EXPECT_EQ(through, "0\n");
  EXPECT_EQ(box.read("got.json"), json);
  EXPECT_FALSE(info(box.path("pipe.json")).regular);

  // A folder: refused, named, left alone.
  ::mkdir(box.path("out.json").c_str(), 0755);
  outcome dir = zentrov("export T.LBL -o out.json", "", &box);
  EXPECT_EQ(dir.status, 1);
  EXPECT_NE(dir.err.find("out.json: Is a directory"), std::string::npos) << dir.err;

  // A name as long as a file name may be: the temporary file's own name
  // stays short.
  std::string longest = std::string(250, 'n') + ".json";
  EXPECT_EQ(zentrov("export T.LBL -o " + longest, "", &box).status, 0);
  EXPECT_EQ(box.read(longest), json);

  // A file the user may not write: refused with the reason, left alone.
  box.write("ro.json", "old");
  ::chmod(box.path("ro.json").c_str(), 0444);
  std::string as_user;
  if (::geteuid() == 0) {
    ::chmod(box.dir().c_str(), 0777);
    as_user = as_ordinary_user(box);
  }
  std::string said = command_output("cd '" + box.dir() + "' && " + as_user + program_for_ordinary_user() +
                                    " export T.LBL -o ro.json 2>&1; echo \"status $?\"");
  EXPECT_NE(said.find("zentrov: ro.json: Permission denied"), std::string::npos) << said;
  EXPECT_NE(said.find("status 1"), std::string::npos) << said;
  EXPECT_EQ(box.read("ro.json"), "old");

  // No temporary file is left anywhere.
  EXPECT_EQ(command_output("ls -A '" + box.dir() + "' | grep -c zentrov-"), "0\n");
}

}  // namespace

namespace {

// JSON of every wrong shape: an error naming its place, exit 1, no file.
// Names the commands derive or are given that would go wrong: a device's
// name from a title, %n where every label goes into one file.
TEST(Import, NamesThatWouldGoWrong) {
  sandbox box;
  box.write("t.txt", "One 3:00\n");
  outcome con = zentrov("import --tracks t.txt --set side_a.title=CON", "", &box);
  EXPECT_EQ(con.status, 0) << con.err;
  EXPECT_TRUE(box.exists("CON_.LBL"));
  box.write("A.LBL", label_file_text(example_label()));
  box.write("B.LBL", label_file_text(example_label()));
  outcome many = zentrov("export A.LBL B.LBL -o '%n.json'", "", &box);
  EXPECT_EQ(many.status, 2);
  EXPECT_NE(many.err.find("json puts every label into the one file; -o %n.json: %n names a file "
                          "per label"),
            std::string::npos)
      << many.err;
  EXPECT_FALSE(box.exists("%n.json"));
}

TEST(Import, JsonOfTheWrongShapeIsAnErrorNamingItsPlace) {
  std::string deep(100, '[');
  struct row {
    std::string json, said;
  } rows[] = {
      {R"({"side_a":{"songs":[{"title":"x","count":1234}]}})",
       "side_a.songs[0].count: a text, not a number"},
      {R"({"side_a":{"songs":[{"title":5}]}})", "side_a.songs[0].title: a text, not a number"},
      {R"({"side_b":{"songs":[{"count":null}]}})", "side_b.songs[0].count: a text, not null"},
      {R"({"tape_id":42})", "tape_id: a text, not a number"},
      {R"({"owner":true})", "owner: a text, not true or false"},
      {R"({"side_a":[]})", "side_a: an object, not a list"},
      {R"({"side_a":{"title":{}}})", "side_a.title: a text, not an object"},
      {R"({"side_a":{"songs":{}}})", "side_a.songs: a list, not an object"},
      {R"({"side_b":{"songs":["x"]}})", "side_b.songs[0]: an object, not a text"},
      {"\"just text\"", "not a label (a JSON object)"},
      {"{\"owner\": ", "not JSON: line 1, column 11"},
      {"{\"owner\": 88888888888e488888888}", "not JSON: a number out of range"},
      {"{\"owner\": \"x\",\n  \"side_a\": {\"title\": \"y\",}}", "not JSON: line 2, column 27"},
      // A key the program does not know is never dropped without a word.
      {R"({"sidea":{"title":"x"}})", "sidea: no such key (did you mean side_a?)"},
      {R"({"side_b":{"titel":"x"}})", "side_b.titel: no such key (did you mean title?)"},
      {R"({"side_a":{"songs":[{"title":"x","lenght":"3:00"}]}})",
       "side_a.songs[0].lenght: no such key (did you mean length?)"},
      {R"({"side_a":{"songs":[{"title":"x","length":"three"}]}})",
       "side_a.songs[0].length: a length as M:SS"},
      {R"({"album":7})", "album: a text, not a number"},
      {deep, "nested deeper than 64 levels"},
  };
  for (const row& r : rows) {
    sandbox box;
    box.write("in.json", r.json);
    outcome o = zentrov("import --from-json in.json -o NEW.LBL", "", &box);
    EXPECT_EQ(o.status, 1) << r.said;
    EXPECT_EQ(o.err, "zentrov: in.json: " + r.said + "\n");
    EXPECT_FALSE(box.exists("NEW.LBL")) << r.said;
  }
  // A million brackets: refused, not a crash.
  sandbox box;
  box.write("deep.json", std::string(1000000, '['));
  outcome o = zentrov("import --from-json deep.json -o NEW.LBL", "", &box);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("nested deeper than 64"), std::string::npos) << o.err;
}

// What a label file cannot hold never reaches one: control bytes become
// blanks, the file written loads, and large inputs are refused.
TEST(Import, NeverWritesWhatTheLoaderRefuses) {
  sandbox box;
  box.write("in.json", "{\"owner\":\"A\u25D9B\",\"side_a\":{\"title\":\"x\u266Ay\"}}");
  outcome o = zentrov("import --from-json in.json -o NEW.LBL", "", &box);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("owner: 1 control character made blank"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("side A title: 1 control character made blank"), std::string::npos);
  label_record want = label_of().owner("A B").title_a("x y");
  EXPECT_EQ(box.read("NEW.LBL"), label_file_text(want));
  EXPECT_EQ(zentrov("list NEW.LBL", "", &box).status, 0);

  // Many changes to one field: one note.
  box.write("many.txt", "A \u2013 B \u2014 C \u201CD\u201D \u2026\n");
  outcome many = zentrov("import --side-a many.txt -o MANY.LBL", "", &box);
  EXPECT_EQ(many.status, 0) << many.err;
  EXPECT_EQ(std::count(many.err.begin(), many.err.end(), '\n'), 1) << many.err;
  EXPECT_NE(many.err.find("5 characters changed"), std::string::npos) << many.err;

  // Past the bound: refused before it is read whole.
  box.write("big.txt", std::string(2 << 20, 'x'));
  outcome big = zentrov("import --side-a big.txt -o BIG.LBL", "", &box);
  EXPECT_EQ(big.status, 1);
  EXPECT_NE(big.err.find("big.txt: longer than 1024 KB"), std::string::npos) << big.err;
  EXPECT_FALSE(box.exists("BIG.LBL"));
}

}  // namespace

namespace {

TEST(Collection, AHugeFileUnderALabelsNameIsNotReadWhole) {
  sandbox box;
  box.write("SPARSE.LBL", "");
  ASSERT_EQ(::truncate(box.path("SPARSE.LBL").c_str(), 2LL << 30), 0);
  box.write("GOOD.LBL", label_file_text(example_label()));
  outcome o = zentrov("list", "", &box);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "zentrov: SPARSE.LBL: Can't read label file.\n");
  EXPECT_NE(o.out.find("GOOD.LBL"), std::string::npos);
}

}  // namespace

namespace {

// Names from outside with control bytes, tabs, newlines and broken UTF-8:
// each shown the one safe way in list, find and messages; JSON carries a
// name that is no UTF-8 without failing.
TEST(Names, AreShownSafelyEverywhere) {
  struct row {
    std::string name, shown;
  } rows[] = {
      {"A\tB.LBL", "A\\tB.LBL"},
      {"A\nB.LBL", "A\\nB.LBL"},
      {"A\\B.LBL", "A\\\\B.LBL"},
      {"\x1b]52;c;aGk=\aE.LBL", "\\033]52;c;aGk=\\aE.LBL"},
      {"Bad\xff.LBL", "Bad\\xff.LBL"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.shown);
    sandbox box;
    label_record l = example_label();
    set_field(l.title_a, "Needle Hay");
    box.write(r.name, label_file_text(l));
    outcome tsv = zentrov("list", "", &box);
    EXPECT_EQ(tsv.status, 0) << tsv.err;
    EXPECT_EQ(tsv.out.substr(0, tsv.out.find('\t')), r.shown);
    EXPECT_EQ(std::count(tsv.out.begin(), tsv.out.end(), '\n'), 1);  // one file, one row
    outcome found = zentrov("find needle", "", &box);
    EXPECT_EQ(found.out, r.shown + ": side A title: Needle Hay\n");
    outcome json = zentrov("list --json", "", &box);
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"label\""), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
    // CSV on a terminal shows the name as list does; to a pipe it is as it is.
    for (const char* csv : {" list --csv", " export --format csv -- *"}) {
      std::string on_pty = command_output("cd '" + box.dir() + "' && script -qec \"" +
                                      std::string(ZENTROV_BINARY) + csv + "\" /dev/null");
      EXPECT_EQ(on_pty.find_first_of("\x1b\a"), std::string::npos) << csv << ": " << on_pty;
      EXPECT_NE(on_pty.find(r.shown), std::string::npos) << csv << ": " << on_pty;
    }
    box.write(r.name, "broken");
    outcome said = zentrov("list", "", &box);
    // A message leaves a backslash as it is (nothing to read back there).
    std::string in_words = r.name == "A\\B.LBL" ? r.name : r.shown;
    EXPECT_EQ(said.err, "zentrov: " + in_words + ": Unexpected eof encountered.\n");
  }
}

// Dates in CSV as people read them (a spreadsheet drops the leading zero
// of 031588); JSON keeps the field as it is.
TEST(Csv, DatesAsMonthDayYear) {
  sandbox box;
  box.write("D.LBL", label_file_text(example_label()));
  auto rows = csv_records(zentrov("export D.LBL --format csv", "", &box).out);
  ASSERT_EQ(rows.size(), 2u);
  for (size_t k = 0; k < rows[0].size(); ++k) {
    if (rows[0][k] == "side_a_date") {
      EXPECT_EQ(rows[1][k], "03/15/88");
    }
    if (rows[0][k] == "side_b_date") {
      EXPECT_EQ(rows[1][k], "");
    }
  }
  EXPECT_NE(zentrov("export D.LBL --format json", "", &box).out.find("\"date\": \"031588\""),
            std::string::npos);
}

// A cell a spreadsheet would run as a formula is written as text.
TEST(Csv, FormulasAreWrittenAsText) {
  sandbox box;
  label_record l =
      label_of().title_a("=HYPERLINK(\"x\")").artist_a("+1").owner("@me").title_b("-2");
  box.write("F.LBL", label_file_text(l));
  for (const char* args : {"list --csv", "export F.LBL --format csv"}) {
    SCOPED_TRACE(args);
    std::string out = zentrov(args, "", &box).out;
    EXPECT_NE(out.find(",\"'=HYPERLINK(\"\"x\"\")\","), std::string::npos) << out;
    EXPECT_NE(out.find(",'+1,"), std::string::npos) << out;
    EXPECT_NE(out.find(",'@me,"), std::string::npos) << out;
    EXPECT_NE(out.find(",'-2,"), std::string::npos) << out;
    std::string raw = zentrov(std::string(args) + " --csv-raw", "", &box).out;
    EXPECT_NE(raw.find(",+1,"), std::string::npos) << raw;
    EXPECT_EQ(raw.find("'"), std::string::npos) << raw;
  }
}

}  // namespace

namespace {

// A folder that cannot be read, and one past PATH_MAX, are named; the rest
// is still listed, and the status says something failed.
TEST(Collection, WhatCouldNotBeReadIsSaid) {
  sandbox box;
  box.write("TOP.LBL", label_file_text(example_label()));
  ::mkdir(box.path("locked").c_str(), 0700);
  box.write("locked/IN.LBL", label_file_text(example_label()));
  // Deeper than PATH_MAX, made a step at a time.
  std::string deep = "d" + std::string(200, 'x');
  command_output("cd '" + box.dir() + "' && for i in $(seq 25); do mkdir " + deep + " && cd " +
                 deep + "; done && printf x > DEEP.LBL");
  std::string run = as_ordinary_user(box) + program_for_ordinary_user() + " list -r";
  if (::geteuid() == 0) {
    ::chmod(box.dir().c_str(), 0777);
    ::chown(box.path("locked").c_str(), 0, 0);
  }
  std::string out = command_output("cd '" + box.dir() + "' && " + run + " 2>&1; echo \"status $?\"");
  EXPECT_NE(out.find("zentrov: locked: Permission denied"), std::string::npos) << out;
  EXPECT_NE(out.find(": File name too long"), std::string::npos) << out.substr(0, 300);
  EXPECT_NE(out.find("TOP.LBL"), std::string::npos) << out.substr(0, 300);
  EXPECT_NE(out.find("status 1"), std::string::npos) << out.substr(0, 300);
  command_output("cd '" + box.dir() + "' && rm -rf " + deep + " 2>/dev/null");
}

}  // namespace

namespace {

// Several labels printed to one file destination: all of them in it.
TEST(Print, SeveralLabelsToOneFileGetAllOfThem) {
  sandbox box;
  label_record a = example_label(), b = example_label();
  set_field(b.title_a, "Second Tape");
  box.write("A.LBL", label_file_text(a));
  box.write("B.LBL", label_file_text(b));
  outcome pdf = zentrov("print --to pdf:two.pdf A.LBL B.LBL", "", &box);
  EXPECT_EQ(pdf.status, 0) << pdf.err;
  std::string info = command_output("pdfinfo '" + box.path("two.pdf") + "'");
  EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
  std::string text = command_output("pdftotext '" + box.path("two.pdf") + "' -");
  EXPECT_LT(text.find("Blue Train"), text.find("Second Tape")) << text;

  outcome escp = zentrov("print --to file:two.prn A.LBL B.LBL", "", &box);
  EXPECT_EQ(escp.status, 0) << escp.err;
  EXPECT_EQ(box.read("two.prn"), zentrov("export A.LBL B.LBL --format escp", "", &box).out);
  EXPECT_EQ(command_output("ls -A '" + box.dir() + "' | grep -c zentrov-"), "0\n");
}

// Ended by a signal while printing many labels to a file: no temporary
// file is left behind, and the old file is as it was.
TEST(Print, ASignalDuringAPrintoutLeavesNoTemporaryFile) {
  sandbox box;
  for (int i = 0; i < 3000; ++i)
    box.write("T" + std::to_string(i) + ".LBL", label_file_text(example_label()));
  box.write("out.pdf", "old");
  // Any signal, SIGKILL too: the new file has no name until it takes the
  // old one's place.
  for (const char* sig : {"TERM", "INT", "KILL"}) {
    // A PDF is set at the end: its new file stands open the whole run
    // (nameless, so seen as a deleted file among the program's own).
    std::string out = command_output(
        "cd '" + box.dir() + "' && (" + ZENTROV_BINARY +
        " print --to pdf:out.pdf T*.LBL & p=$!; "
        "for i in $(seq 400); do ls -l /proc/$p/fd 2>/dev/null | grep -q '(deleted)' && break; "
        "ls -A | grep -q zentrov- && break; sleep 0.01; done; "
        "kill -" + sig + " $p; wait $p; echo \"status $?\") 2>&1");
    EXPECT_EQ(out.find("status 0"), std::string::npos) << out;  // killed, not done
    EXPECT_EQ(command_output("ls -A '" + box.dir() + "' | grep -c zentrov-"), "0\n") << sig;
    EXPECT_EQ(box.read("out.pdf"), "old");
  }
}

}  // namespace

namespace {

// Names the program can open: derived from side A's title when -o is not
// given (never replacing a file), refused with the rule in words when -o
// names one the program could not open.
TEST(Import, NamesTheProgramCanOpen) {
  sandbox box;
  box.write("a.txt", "Dreams\n");
  box.write("in.json", "{\"side_a\":{\"title\":\"Rumours (Deluxe)\"}}");
  outcome first = zentrov("import --from-json in.json", "", &box);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "RUMOURSD.LBL\n");
  outcome second = zentrov("import --from-json in.json", "", &box);
  EXPECT_EQ(second.out, "RUMOUR~1.LBL\n");
  EXPECT_TRUE(box.exists("RUMOURSD.LBL") && box.exists("RUMOUR~1.LBL"));
  EXPECT_EQ(zentrov("import --side-a a.txt", "", &box).out, "LABEL.LBL\n");
  const std::string rule =
      "not a name the program can open (1 to 8 characters, optionally a period and 1 to 3 more, "
      "no blanks and none of \"*+,/:;<=>?[\\]|)\n";
  for (const char* bad : {"'my tape.lbl'", "LONGFILENAME.LBL", "A.LABEL", "X+Y.LBL"}) {
    outcome o = zentrov(std::string("import --side-a a.txt -o ") + bad, "", &box);
    EXPECT_EQ(o.status, 2) << bad;
    std::string shown = std::string(bad);
    if (shown[0] == '\'') shown = shown.substr(1, shown.size() - 2);
    EXPECT_EQ(o.err, "zentrov: " + shown + ": " + rule) << bad;
  }
  // The program itself says the same words of such a name.
  EXPECT_EQ(zentrov("'my tape.lbl'", "", &box).err, "zentrov: my tape.lbl: " + rule);
}

// A JSON list of several labels: a file each; standard input as "-".
TEST(Import, JsonListsAndStandardInput) {
  sandbox box;
  label_record a = example_label(), b = example_label();
  set_field(b.title_a, "Tusk      ");
  box.write("A.LBL", label_file_text(a));
  box.write("B.LBL", label_file_text(b));
  box.write("all.json", zentrov("export A.LBL B.LBL --format json", "", &box).out);
  ASSERT_EQ(zentrov("import --from-json all.json -o out", "", &box).status, 2);  // no %n
  ::mkdir(box.path("out").c_str(), 0755);
  outcome o = zentrov("import --from-json all.json -o out/%n.LBL", "", &box);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "out/BLUETRAI.LBL\nout/TUSK.LBL\n");
  EXPECT_EQ(box.read("out/BLUETRAI.LBL"), label_file_text(a));
  EXPECT_EQ(box.read("out/TUSK.LBL"), label_file_text(b));
  // Standard input, for JSON and for a track list.
  std::string cmd = "cd '" + box.dir() + "' && " + ZENTROV_BINARY +
                    " export A.LBL --format json | " + ZENTROV_BINARY +
                    " import --from-json - -o PIPED.LBL";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(box.read("PIPED.LBL"), label_file_text(a));
  cmd = "cd '" + box.dir() + "' && printf 'One\\nTwo\\n' | " + ZENTROV_BINARY +
        " import --side-b - -o SIDEB.LBL";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_NE(box.read("SIDEB.LBL").find("Two"), std::string::npos);
}

}  // namespace

namespace {

// --set fills any field by its JSON key, checked as the editor checks it;
// a new label starts with the owner fill, as the program starts one.
TEST(Import, SetFieldsAsTheEditorChecksThem) {
  sandbox box;
  box.write("a.txt", "Dreams\n");
  outcome o = zentrov(
      "import --side-a a.txt -o S.LBL --set owner=Kim --set tape_id=7 --set side_a.title=Rumours "
      "--set 'side_a.artist=Fleetwood Mac' --set side_a.date=02/04/77 "
      "--set 'side_a.noise_reduction=dolby b' --set 'equalisation=70 USEC' "
      "--set side_b.noise_reduction=",
      "", &box);
  ASSERT_EQ(o.status, 0) << o.err;
  label_record want = label_of()
                          .owner("Kim")
                          .tape_id("0007")
                          .title_a("Rumours")
                          .artist_a("Fleetwood Mac")
                          .date_a("020477")
                          .nr_a("Dolby B")
                          .eq("70 uSec")
                          .song_a(0, "Dreams");
  EXPECT_EQ(box.read("S.LBL"), label_file_text(want));

  // --set and JSON take the same values for each field, check them the
  // same way, and store them alike: a date as it is shown or as it is
  // stored, a number padded as the form pads it. A refused value is an
  // error naming the key (and the file), exit 2, and no label.
  struct row {
    const char *key, *value;
    const char* stored;  // the field's bytes, trailing blanks dropped; nullptr: refused
    const char* said;    // what a refusal says after the key
  } rows[] = {
      {"tape_id", "7", "0007", ""},
      {"tape_id", "0042", "0042", ""},
      {"tape_id", "", "", ""},
      {"tape_id", "12345", nullptr, "up to 4 digits (or nothing)"},
      {"tape_id", "x1", nullptr, "up to 4 digits (or nothing)"},
      {"side_a.date", "02/04/77", "020477", ""},
      {"side_b.date", "020477", "020477", ""},
      {"side_a.date", "02/29/76", "022976", ""},
      {"side_a.date", "", "", ""},
      {"side_a.date", "03/15/8", nullptr, "a date as MM/DD/YY or MMDDYY (or nothing)"},
      {"side_a.date", "3/15/88", nullptr, "a date as MM/DD/YY or MMDDYY (or nothing)"},
      {"side_a.date", "02/30/77", nullptr, "a date as MM/DD/YY or MMDDYY (or nothing)"},
      {"side_b.date", "0315", nullptr, "a date as MM/DD/YY or MMDDYY (or nothing)"},
      {"side_b.date", "03-15-88", nullptr, "a date as MM/DD/YY or MMDDYY (or nothing)"},
      {"side_a.songs[0].count", "125", "0125", ""},
      {"side_b.songs[2].count", "0410", "0410", ""},
      {"side_a.songs[1].count", "12a", nullptr, "up to 4 digits (or nothing)"},
      {"side_a.songs[1].count", "12345", nullptr, "up to 4 digits (or nothing)"},
      {"side_a.noise_reduction", "dolby b", "Dolby B", ""},
      {"equalisation", "70 USEC", "70 uSec", ""},
      {"owner", "Kim", "Kim", ""},
  };
  // The JSON of one field: {"side_a":{"songs":[{},{"count":"12a"}]}}.
  auto json_of = [](const std::string& key, const std::string& value) {
    std::string quoted = "\"" + value + "\"";
    size_t dot = key.find('.');
    if (dot == std::string::npos) return "{\"" + key + "\":" + quoted + "}";
    std::string side = key.substr(0, dot), rest = key.substr(dot + 1);
    if (rest.rfind("songs[", 0) != 0) return "{\"" + side + "\":{\"" + rest + "\":" + quoted + "}}";
    int n = std::stoi(rest.substr(6));
    std::string songs;
    for (int i = 0; i < n; ++i) songs += "{},";
    return "{\"" + side + "\":{\"songs\":[" + songs + "{\"" + rest.substr(rest.find('.') + 1) +
           "\":" + quoted + "}]}}";
  };
  for (const row& r : rows) {
    for (bool json : {false, true}) {
      std::string how = std::string(json ? "JSON " : "--set ") + r.key + "=" + r.value;
      SCOPED_TRACE(how);
      box.write("f.json", json_of(r.key, r.value));
      outcome imported = zentrov(json ? std::string("import --from-json f.json -o F.LBL --force")
                               : std::string("import --side-a a.txt -o F.LBL --force --set '") +
                                     r.key + "=" + r.value + "'",
                          "", &box);
      if (!r.stored) {
        EXPECT_EQ(imported.status, 2) << imported.err;
        std::string said = json ? std::string("zentrov: f.json: ") + r.key + ": " + r.said
                                : std::string("zentrov: import: --set ") + r.key + ": " + r.said;
        EXPECT_EQ(imported.err, said + "\n");
        EXPECT_FALSE(box.exists("F.LBL"));
        continue;
      }
      ASSERT_EQ(imported.status, 0) << imported.err;
      label_record got;
      ASSERT_EQ(label_decode(box.read("F.LBL"), got).message(), "");
      const label_field* field = nullptr;
      for (const label_field& f : label_fields())
        if (f.json_path() == r.key) field = &f;
      ASSERT_NE(field, nullptr);
      std::string bytes = field->in(got);
      bytes.erase(bytes.find_last_not_of(' ') + 1);
      EXPECT_EQ(bytes, r.stored);
      std::remove(box.path("F.LBL").c_str());
    }
  }
  // The choices of a pick-list: --set takes only those; JSON keeps any
  // other text as it is, as the label file holds it.
  struct refused {
    const char *set, *said;
  } refusals[] = {
      {"side_a.noise_reduction=dolby z",
       "--set side_a.noise_reduction: one of Dolby A, Dolby B, Dolby C, Dolby HX, DBX, None, "
       "Unknown"},
      {"equalisation=50 uSec", "--set equalisation: one of 70 uSec, 120 uSec, Unknown"},
      {"colour=red", "--set colour: no such field"},
      {"owner", "--set owner: KEY=VALUE"},
  };
  for (const refused& r : refusals) {
    outcome bad = zentrov(std::string("import --side-a a.txt -o BAD.LBL --set '") + r.set + "'",
                          "", &box);
    EXPECT_EQ(bad.status, 2) << r.set;
    EXPECT_EQ(bad.err.rfind(std::string("zentrov: import: ") + r.said, 0), 0u) << bad.err;
    EXPECT_FALSE(box.exists("BAD.LBL")) << r.set;
  }

  // The owner fill of the folder's options, as a new label in the program.
  sandbox filled;
  filled.write("a.txt", "Dreams\n");
  filled.write("zentrov.opt", options_file_bytes(1, 0, 0, "Pat Doe", 0));
  ASSERT_EQ(zentrov("import --side-a a.txt -o F.LBL", "", &filled).status, 0);
  EXPECT_NE(filled.read("F.LBL").find("\r\nPat Doe "), std::string::npos) << filled.read("F.LBL");
}

}  // namespace

namespace {

// A label file a text editor wrote in UTF-8 is read as UTF-8, turned into
// the code page, by the commands and the program; a save writes the code
// page. A file of code page bytes is read as it always was.
TEST(Collection, LabelFilesInUtf8) {
  sandbox box;
  label_record l = example_label();
  set_field(l.artist_a, "Mot\x94rhead");  // ö in code page 437
  std::string cp437 = label_file_text(l), utf8 = cp437;
  utf8.replace(utf8.find('\x94'), 1, "\xC3\xB6");
  box.write("UTF.LBL", utf8);
  outcome o = zentrov("list UTF.LBL", "", &box);
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("Mot\xC3\xB6rhead"), std::string::npos) << o.out;
  EXPECT_EQ(o.err,
            "zentrov: UTF.LBL: read as UTF-8 text (a text editor's) and turned into code page "
            "437\n");
  EXPECT_EQ(zentrov("find motorhead UTF.LBL", "", &box).status, 0);
  // The program loads it and saves the code page's bytes.
  box.run("Enter Right Down Down Enter \"utf.lbl\" Enter Up Enter \"saved.lbl\" Enter");
  EXPECT_EQ(box.read("SAVED.LBL"), cp437);
  // Code page bytes (no UTF-8): as always, and nothing said.
  box.write("OLD.LBL", cp437);
  outcome old = zentrov("list OLD.LBL", "", &box);
  EXPECT_EQ(old.err, "");
  EXPECT_NE(old.out.find("Mot\xC3\xB6rhead"), std::string::npos);
}

}  // namespace

namespace {

// One list for both sides: its headings decide, else 14 a side; start
// times begin again on side B; "Artist - Title" keeps its title when asked.
TEST(TrackList, OneListForBothSides) {
  tape_plan by_time;
  by_time.counter = counter_from::time;
  track_list marked = parse_track_list("Side A\nOne 3:00\nTwo 2:00\n\nSide B:\nThree 1:00\nFour\n", true);
  placement placed = placed_on(marked.tracks, -1, by_time);
  ASSERT_EQ(placed.error, "");
  ASSERT_EQ(placed.side[0].size(), 2u);
  ASSERT_EQ(placed.side[1].size(), 2u);
  EXPECT_EQ(placed.side[0][1].count, "0300");
  EXPECT_EQ(placed.side[1][0].count, "0000");
  EXPECT_EQ(placed.side[1][1].count, "0100");
  track_list short_heads = parse_track_list("A:\nOne\nB:\nTwo\n", true);
  ASSERT_EQ(short_heads.tracks.size(), 2u);
  EXPECT_EQ(short_heads.tracks[1].side, 1);
  // Without headings: 14 on A, the rest on B, more than 28 refused.
  std::string thirty;
  for (int i = 1; i <= 30; ++i) thirty += "Song " + std::to_string(i) + "\n";
  placement split = placed_on(
      parse_track_list(thirty.substr(0, thirty.find("Song 20")), true).tracks, -1, tape_plan{});
  ASSERT_EQ(split.side[0].size(), 14u);
  ASSERT_EQ(split.side[1].size(), 5u);
  EXPECT_EQ(placed_on(parse_track_list(thirty, true).tracks, -1, tape_plan{}).error,
            "29: more than 14 songs on side B, the most a side of the label holds");
  // A heading is a song in a side's own list; artists dropped when asked.
  EXPECT_EQ(parse_track_list("Side B\n").tracks.size(), 1u);
  EXPECT_EQ(parse_track_list("Fleetwood Mac - Dreams\n", false, true).tracks[0].title, "Dreams");
  EXPECT_EQ(parse_track_list("Fleetwood Mac - Dreams\n").tracks[0].title, "Fleetwood Mac - Dreams");
}

TEST(Import, TracksFillBothSides) {
  sandbox box;
  box.write("t.txt", "Side A\n1. Second Hand News 2:43\n2. Dreams 4:14\nSide B\nThe Chain 4:30\n");
  outcome o = zentrov("import --tracks t.txt --times-as-counter -o T.LBL", "", &box);
  ASSERT_EQ(o.status, 0) << o.err;
  label_record want = label_of()
                          .song_a(0, "Second Hand News", "0000")
                          .song_a(1, "Dreams", "0243")
                          .song_b(0, "The Chain", "0000");
  EXPECT_EQ(box.read("T.LBL"), label_file_text(want));
}

}  // namespace

namespace {

// Track lists as people have them: every common numbering, durations in
// their forms, a number that is part of the title, the encodings.
TEST(TrackList, AsPeopleWriteThem) {
  struct row {
    const char* name;
    std::string text;
    std::vector<std::string> titles;
    std::vector<std::string> counts;
    std::vector<int> sides = {};
    std::vector<int> seconds = {};
  } rows[] = {
      {"tab after the number", "1\tSvefn-g-englar\t10:04\n", {"Svefn-g-englar"}, {""}},
      {"a numbered sequence", "1 Space Title 4:00\n2 Other 3:00\n", {"Space Title", "Other"},
       {"", ""}},
      {"a number alone", "99 Luftballons\n", {"99 Luftballons"}, {""}},
      {"no sequence", "99 Luftballons\n7 Seconds\n", {"99 Luftballons", "7 Seconds"}, {"", ""}},
      {"Track 6:", "Track 6: Title\ntrack 7 - Next\n", {"Title", "Next"}, {"", ""}},
      {"#6", "#6 Title\n", {"Title"}, {""}},
      {"a year in the title", "Summer of 1969 3:36\n", {"Summer of 1969"}, {""}},
      {"a counter reading", "Blue Train 0125\n", {"Blue Train"}, {"0125"}},
      {"a column of counters", "One 1200\nTwo 1345\nThree 1500\n", {"One", "Two", "Three"},
       {"1200", "1345", "1500"}},
      {"minutes and seconds marks", "Title 3'45\"\n", {"Title"}, {""}},
      {"a UTF-8 mark", "\xEF\xBB\xBF" "1. BOM Song\n", {"BOM Song"}, {""}},
      {"UTF-16", std::string("\xFF\xFE" "A\0b\0\xE9\0\n\0", 10), {"Ab\xC3\xA9"}, {""}},
      {"Windows-1252", "Beyonc\xE9\n", {"Beyonc\xC3\xA9"}, {""}},
      {"vinyl positions", "A1 Go Your Own Way 3:38\nA2. Dreams\nB1 - The Chain 4:30\n",
       {"Go Your Own Way", "Dreams", "The Chain"}, {"", "", ""}, {0, 0, 1}, {218, -1, 270}},
      {"a side letter on every line", "A Whole Side\nB Other Side\n", {"Whole Side", "Other Side"},
       {"", ""}, {0, 1}},
      {"a title that starts with A", "A Horse with No Name\n", {"A Horse with No Name"}, {""}, {-1}},
      {"a web page's table", "A1\tSecond Hand News\t2:43\n2\tFleetwood Mac\tDreams\t(4:14)\n",
       {"Second Hand News", "Fleetwood Mac - Dreams"}, {"", ""}, {0, -1}, {163, 254}},
      {"a duration column in the middle", "Title\t3:45\tArtist\n", {"Title - Artist"}, {""}, {-1},
       {225}},
  };
  for (const row& r : rows) {
    track_list t = parse_track_list(r.text);
    ASSERT_EQ(t.tracks.size(), r.titles.size()) << r.name;
    for (size_t i = 0; i < r.titles.size(); ++i) {
      EXPECT_EQ(t.tracks[i].title, r.titles[i]) << r.name;
      EXPECT_EQ(t.tracks[i].count, r.counts[i]) << r.name;
      if (!r.sides.empty()) {
        EXPECT_EQ(t.tracks[i].side, r.sides[i]) << r.name << i;
      }
      if (!r.seconds.empty()) {
        EXPECT_EQ(t.tracks[i].seconds, r.seconds[i]) << r.name << i;
      }
    }
  }
  track_list latin = parse_track_list("Beyonc\xE9\n");
  ASSERT_EQ(latin.notes.size(), 1u);
  EXPECT_NE(latin.notes[0].find("Windows-1252"), std::string::npos);
  track_list times = parse_track_list("One 3'45\"\nTwo (1:02:03)\nThree\n");
  ASSERT_EQ(times.tracks.size(), 3u);
  EXPECT_EQ(times.tracks[0].seconds, 225);
  EXPECT_EQ(times.tracks[1].seconds, 3723);
}

}  // namespace

namespace {

// The printout's line with the program's name stays by default (it is the
// PC program's printout); the setting or --no-program-name leaves it blank
// for PDF, file and export printouts, the rest byte for byte the same.
TEST(Print, TheProgramsNameCanBeLeftOff) {
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  std::string cfg = "XDG_CONFIG_HOME='" + box.path("cfg") + "'";
  ASSERT_EQ(zentrov("export T.LBL --format escp -o with.prn", cfg, &box).status, 0);
  ASSERT_EQ(zentrov("export T.LBL --format escp -o without.prn --no-program-name", cfg, &box).status, 0);
  std::string with = box.read("with.prn"), without = box.read("without.prn");
  size_t at = with.find(print_credit);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(without, with.substr(0, at) + std::string(std::strlen(print_credit), ' ') +
                         with.substr(at + std::strlen(print_credit)));
  std::filesystem::create_directories(box.path("cfg/zentrov"));
  box.write("cfg/zentrov/config.toml", "print_program_name = false\n");
  ASSERT_EQ(zentrov("print --to file:set.prn T.LBL", cfg, &box).status, 0);
  EXPECT_EQ(box.read("set.prn"), without);
  ASSERT_EQ(zentrov("print --to pdf:set.pdf T.LBL", cfg, &box).status, 0);
  std::string words = command_output("pdftotext '" + box.path("set.pdf") + "' -");
  EXPECT_EQ(words.find("Vorquelimbandrostezanuphyl"), std::string::npos) << words;
  EXPECT_NE(words.find("Pat Doe"), std::string::npos) << words;
  box.write("cfg/zentrov/config.toml", "print_program_name = \"no\"\n");
  outcome bad = zentrov("print --to file:x.prn T.LBL", cfg, &box);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("print_program_name: true or false"), std::string::npos) << bad.err;
}

}  // namespace

namespace {

// Every option's value has a word of its own in --help, never CLI11's
// placeholders.
// A number option given what is no number, or one out of its range, says
// in words what it takes: never a raw range of a double.
TEST(CommandLine, NumberOptionsSayWhatTheyTake) {
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  box.write("t.txt", "One 3:00\n");
  struct row {
    const char *args, *said;
  } rows[] = {
      {"recover abc", "number: abc: N is the number \"zentrov recover\" lists"},
      {"recover 0", "number: 0: N is the number \"zentrov recover\" lists"},
      {"recover --discard -3", "--discard: -3: N is the number \"zentrov recover\" lists"},
      {"list --jobs abc", "--jobs: abc: a whole number from 1 to 256"},
      {"find x --jobs 999", "--jobs: 999: a whole number from 1 to 256"},
      {"export T.LBL --format png --dpi x -o t.png", "--dpi: x: a number from 10 to 1200"},
      {"print --timeout 1e400 T.LBL", "--timeout: 1e400: a number from 0.1 to 3600"},
      {"import --tracks t.txt --gap 2.5", "--gap: 2.5: a whole number from 0 to 600"},
      {"print --per-page 3 T.LBL", "--per-page: 3: a whole number from 1 to 2"},
  };
  for (const row& r : rows) {
    outcome o = zentrov(r.args, "", &box);
    EXPECT_EQ(o.status, 2) << r.args;
    EXPECT_EQ(o.err.rfind(std::string("zentrov: ") + r.said + "\n", 0), 0u) << r.args << ": " << o.err;
    EXPECT_EQ(o.err.find("000000"), std::string::npos) << o.err;
  }
}

TEST(CommandLine, HelpNamesEveryValueInWords) {
  for (const char* args : {"", "print", "export", "import", "list", "find", "timing", "recover",
                           "deck", "deck fit", "deck show"}) {
    outcome o = zentrov(std::string(args) + " --help");
    EXPECT_EQ(o.status, 0) << args;
    for (const char* raw : {" TEXT", "INT", "FLOAT", " in [", "UINT"})
      EXPECT_EQ(o.out.find(raw), std::string::npos) << args << ": " << raw << "\n" << o.out;
  }
}

}  // namespace
