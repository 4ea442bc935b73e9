// The field table: every field of the label once, and a label through each
// form built from it (label file, JSON, CSV) comes back as it went.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "exchange/json_tree.h"
#include "exchange/label_csv.h"
#include "exchange/label_text.h"
#include "files/label_file.h"
#include "label/fields.h"
#include "label/label.h"

namespace {

// A label whose every field holds a text of its own, as wide as the field;
// the number fields a number of their own and the dates a date, as the
// editor leaves them.
label_record every_field_distinct() {
  label_record l;
  label_clear(&l, 1);
  int n = 0;
  for (const label_field& f : label_fields()) {
    std::string text = std::to_string(n++) + "x" + f.words();
    if (f.kind == field_kind::tape_id || f.kind == field_kind::count)
      text = std::string(4 - std::to_string(n).size(), '0') + std::to_string(n);
    if (f.kind == field_kind::date) text = f.side == 0 ? "021677" : "123199";
    text.resize(static_cast<size_t>(f.width), '.');
    std::snprintf(f.in(l), static_cast<size_t>(f.width) + 1, "%s", text.c_str());
  }
  return l;
}


TEST(FieldTable, EveryFieldOfTheRecordOnceWithItsWidth) {
  label_record l;
  std::set<const char*> seen;
  size_t bytes = 0;
  for (const label_field& f : label_fields()) {
    EXPECT_TRUE(seen.insert(f.in(l)).second) << f.words();
    bytes += static_cast<size_t>(f.width) + 1;
    const char* base = reinterpret_cast<const char*>(&l);
    EXPECT_GE(f.in(l), base);
    EXPECT_LE(f.in(l) + f.width + 1, base + sizeof l) << f.words();
  }
  EXPECT_EQ(bytes, sizeof(label_record));  // nothing of the record left out
  EXPECT_EQ(label_file_order().size(), static_cast<size_t>(label_file_lines - 2));
  // What the readers size their tables of a label's texts by.
  EXPECT_EQ(label_fields().size(), label_field_count);
  // Each field is found by its kind, side and song line: the editor's
  // form is built so.
  for (const label_field& f : label_fields())
    EXPECT_EQ(&field_of(f.kind, f.side, f.song), &f) << f.words();
}

TEST(FieldTable, ALabelThroughEachFormComesBack) {
  const label_record want = every_field_distinct();

  // The label file.
  std::string text;
  for (const std::string& line : label_encode(want)) text += line + "\n";
  label_record from_file;
  ASSERT_EQ(label_decode(text, from_file).message(), "");

  // JSON.
  std::vector<std::string> notes;
  pc::result<label_record> json_read = label_from_json(label_to_json(want), notes);
  ASSERT_TRUE(json_read) << json_read.message();
  const label_record& from_json = *json_read;
  EXPECT_TRUE(notes.empty());

  for (const label_field& f : label_fields()) {
    EXPECT_STREQ(f.in(from_file), f.in(want)) << f.words();
    EXPECT_STREQ(f.in(from_json), f.in(want)) << f.words();
  }

  // CSV: each field of a column of its own in that column; the songs of a
  // side in its songs column.
  std::vector<std::string> head = label_csv_header(), cells = label_csv_cells("X.LBL", want);
  ASSERT_EQ(head.size(), cells.size());
  for (const label_field& f : label_fields()) {
    std::string column = f.song >= 0 ? csv_songs_column(f.side) : f.csv_column();
    size_t k = 0;
    while (k < head.size() && head[k] != column) ++k;
    ASSERT_LT(k, head.size()) << f.words();
    std::string shown = field_text(f.in(want));
    // Dates go out as people read them, MM/DD/YY.
    if (f.kind == field_kind::date) shown = shown.substr(0, 2) + "/" + shown.substr(2, 2) + "/" + shown.substr(4);
    EXPECT_NE(cells[k].find(shown), std::string::npos) << f.words();
  }
}

TEST(FieldTable, WordsAndPlaces) {
  struct row {
    field_kind kind;
    int side, song;
    const char *words, *path, *column;
  } rows[] = {
      {field_kind::owner, -1, -1, "owner", "owner", "owner"},
      {field_kind::tape_id, -1, -1, "tape id", "tape_id", "tape_id"},
      {field_kind::noise_reduction, 1, -1, "side B noise reduction", "side_b.noise_reduction",
       "side_b_nr"},
      {field_kind::song, 0, 2, "side A song 3", "side_a.songs[2].title", ""},
      {field_kind::count, 1, 13, "side B song 14 count", "side_b.songs[13].count", ""},
  };
  for (const row& r : rows) {
    const label_field* found = nullptr;
    for (const label_field& f : label_fields())
      if (f.kind == r.kind && f.side == r.side && f.song == r.song) found = &f;
    ASSERT_NE(found, nullptr) << r.words;
    EXPECT_EQ(found->words(), r.words);
    EXPECT_EQ(found->json_path(), r.path);
    EXPECT_EQ(found->csv_column(), r.column);
  }
}

}  // namespace

#include "exchange/shown_text.h"

namespace {

TEST(ShownText, ControlBytesAndBrokenUtf8AreShownNeverSent) {
  struct row {
    std::string in, out;
  } rows[] = {
      {"RUMOURS.LBL", "RUMOURS.LBL"},
      {"Mot\xC3\xB6rhead \xE2\x80\x93 live", "Mot\xC3\xB6rhead \xE2\x80\x93 live"},
      {"\x1b]52;c;aGk=\aE.LBL", "\\033]52;c;aGk=\\aE.LBL"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"\x1b[2J", "\\033[2J"},
      {"del\x7f", "del\\177"},
      {"back\\slash", "back\\\\slash"},
      {"latin1 \xff\xe9", "latin1 \\xff\\xe9"},
      {"cut \xE2\x80", "cut \\xe2\\x80"},
      {"overlong \xC0\xAF", "overlong \\xc0\\xaf"},
      {"C1 \xC2\x9B" "2J", "C1 \\u009b2J"},
      {"surrogate \xED\xA0\x80", "surrogate \\xed\\xa0\\x80"},
  };
  for (const row& r : rows) EXPECT_EQ(shown_text(r.in), r.out) << r.out;
}

}  // namespace

// A line of the file as the DOS program read it into the owner's field
// (30 wide): carriage returns dropped wherever they stand, at most 80
// bytes of the line kept, the text up to a NUL, the field's first 30.
TEST(FieldTable, ALineReadAsTheDosProgramReadIt) {
  struct {
    std::string line, owner;
  } cases[] = {
      {"Jane\r", "Jane"},
      {"Ja\rne", "Jane"},
      {"\r\r\rJane\r\r", "Jane"},
      {std::string("Ja\0ne", 5), "Ja"},
      {std::string("\r\0ne", 4), ""},
      {std::string(40, 'x'), std::string(30, 'x')},
      // 78 carriage returns and the text: all of it within what is kept.
      {std::string(78, '\r') + "Jane", "Jane"},
      // Past the 80 bytes a line keeps, nothing more of it.
      {std::string(79, 'x') + std::string(1, '\0'), std::string(30, 'x')},
  };
  for (const auto& c : cases) {
    label_record want;
    label_clear(&want, 1);
    std::vector<std::string> lines = label_encode(want);
    lines[1] = c.line;
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    label_record got;
    ASSERT_EQ(label_decode(text, got).message(), "");
    std::string owner = got.owner;  // the rest of the field as it was cleared: blanks
    EXPECT_EQ(owner, c.owner + std::string(30 - c.owner.size(), ' ')) << c.line.size();
    EXPECT_STREQ(got.tape_id, want.tape_id);  // the next line is where it was
  }
  // The EOF line's carriage returns do not count either; a short one is no
  // end.
  label_record l;
  label_clear(&l, 1);
  std::vector<std::string> lines = label_encode(l);
  for (auto [last, ok] : {std::pair<std::string, bool>{"E\rOF", true}, {"EO", false}, {"EOFX", true}}) {
    lines.back() = last;
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    EXPECT_EQ(bool(label_decode(text, l)), ok) << last;
  }
  // The EOF line must end with its line feed.
  lines.back() = "EOF";
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  EXPECT_EQ(label_decode(text, l).message(), "");
  text.resize(text.size() - 1);
  EXPECT_EQ(label_decode(text, l).message(), " Unexpected eof encountered. ");
}
