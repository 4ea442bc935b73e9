// list and find over a collection on many threads: the same bytes, in the
// same order, as one label at a time through the program's own loader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "collection/folder_entries.h"
#include "collection/labels.h"
#include "collection/sorted_rows.h"
#include "exchange/json_tree.h"
#include "exchange/label_json.h"
#include "exchange/label_text.h"
#include "exchange/search_fold.h"
#include "files/label_file.h"
#include "label/fields.h"
#include "platform/cp437.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Labels of every shape: songs with gaps, full sides, quotes, backslashes,
// accents, the code page's glyphs.
std::vector<label_record> varied_labels(int n) {
  std::mt19937 rng(7);
  const char* words[] = {"Blue", "Train", "Mot\x94rhead", "Stra\xE1" "e", "\"Quoted\"", "back\\slash",
                         "Night", "Dreams", "\x01\x02 glyphs", "Caf\x82", "99", "Luftballons"};
  std::vector<label_record> out;
  for (int i = 0; i < n; ++i) {
    label_record l;
    label_clear(&l, 1);
    auto text = [&](int k) {
      std::string s;
      for (int j = 0; j < k; ++j) s += (j ? " " : "") + std::string(words[rng() % 12]);
      return s;
    };
    for (const label_field& f : label_fields()) {
      if (rng() % 3 == 0) continue;
      std::string v = f.kind == field_kind::count || f.kind == field_kind::tape_id ? "0" + std::to_string(rng() % 900 + 100)
                      : f.kind == field_kind::date                               ? "031588"
                                                                                 : text(1 + static_cast<int>(rng() % 3));
      v.resize(std::min<size_t>(v.size(), static_cast<size_t>(f.width)));
      set_field(f.in(l), v);
    }
    out.push_back(l);
  }
  return out;
}

TEST(LabelJson, WrittenStraightIsTheTreesBytes) {
  std::vector<label_record> labels = varied_labels(60);
  label_record empty;
  label_clear(&empty, 1);
  labels.push_back(empty);
  labels.push_back(example_label());
  // Every byte a field can hold, quotes and backslashes among them, across
  // the fields in turn.
  label_record every_byte = empty;
  int b = 1;
  for (const label_field& f : label_fields())
    for (int k = 0; k < f.width && b < 256; ++k) f.in(every_byte)[k] = static_cast<char>(b++);
  labels.push_back(every_byte);
  // The longest JSON a label has: every field full of a character of three
  // bytes of UTF-8, or of quotes.
  for (char fill : {'\xdb', '"'}) {
    label_record full = empty;
    for (const label_field& f : label_fields()) std::memset(f.in(full), fill, static_cast<size_t>(f.width));
    labels.push_back(full);
  }
  // A text of every length the owner holds with a byte to escape or turn
  // into UTF-8 at each place (a field is copied eight or four bytes at a
  // time, its end as the last eight or four).
  for (int n = 1; n <= owner_width; ++n)
    for (int k = 0; k < n; ++k)
      for (char odd : {'"', '\x94'}) {
        label_record one = empty;
        std::string text(static_cast<size_t>(n), 'a');
        text[static_cast<size_t>(k)] = odd;
        set_field(one.owner, text);
        labels.push_back(one);
      }
  for (size_t i = 0; i < labels.size(); ++i) {
    std::string straight;
    label_json_write(straight, labels[i]);
    EXPECT_EQ(straight, label_to_json(labels[i]).dump(2)) << i;
    std::string indented = "{\n  \"label\": ";
    label_json_write(indented, labels[i], 2);
    indented += "\n}";
    nlohmann::ordered_json j;
    j["label"] = label_to_json(labels[i]);
    EXPECT_EQ(indented, j.dump(2)) << i;
    std::string compact;
    label_json_write(compact, labels[i], label_json_compact);
    EXPECT_EQ(compact, label_to_json(labels[i]).dump()) << i;
  }
  std::string quoted;
  json_quote(quoted, std::string("a\"b\\c\x01\x1f\t\n\x7f\xC3\xA9", 12));
  EXPECT_EQ(quoted, nlohmann::json(std::string("a\"b\\c\x01\x1f\t\n\x7f\xC3\xA9", 12)).dump());
}

// Where two long texts part, as the line of each there (a failed
// comparison of megabytes would otherwise be a diff of them all).
std::string where_they_part(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t at =
      std::mismatch(got.begin(), got.begin() + static_cast<long>(std::min(got.size(), want.size())),
                    want.begin())
          .first -
      got.begin();
  auto line_at = [&](const std::string& s) {
    size_t from = s.rfind('\n', at == 0 ? 0 : at - 1);
    from = from == std::string::npos ? 0 : from + 1;
    return s.substr(from, s.find('\n', at) - from);
  };
  return "they part at byte " + std::to_string(at) + ": got \"" + line_at(got) + "\", want \"" +
         line_at(want) + "\"";
}

// The file's lines (header first) of the equalisation, which is written
// in both sides' groups.
std::vector<size_t> equalisation_lines() {
  std::vector<size_t> at;
  for (size_t k = 0; k < label_file_order().size(); ++k)
    if (label_file_order()[k]->kind == field_kind::equalisation) at.push_back(k + 1);
  return at;
}

// text with its line k (CR LF ends) made line.
std::string with_line(const std::string& text, size_t k, const std::string& line) {
  size_t from = 0;
  for (size_t n = 0; n < k; ++n) from = text.find('\n', from) + 1;
  size_t to = text.find('\r', from);
  return text.substr(0, from) + line + text.substr(to);
}

// A collection with the traps: broken files, a UTF-8 file, a NUL in a
// line, CRLF and LF files, a folder named .LBL (no label file).
struct collection {
  sandbox box;
  std::vector<std::string> names;
  collection() {
    // More files than the readers hold at once (1,024), so that every
    // place of the window is read into more than once.
    std::vector<label_record> labels = varied_labels(2300);
    for (size_t i = 0; i < labels.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "T%04zu.LBL", i);
      std::string text = label_file_text(labels[i]);
      // One fault a file at most.
      if (i % 97 == 5)
        text = text.substr(0, text.size() / 2);  // cut short
      else if (i % 89 == 7)
        text.replace(text.rfind("EOF"), 3, "END");  // no EOF
      else if (i % 83 == 9)
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());  // LF only
      else if (i % 79 == 11)
        text.insert(text.find('\n') + 5, std::string("\0", 1));  // NUL in the owner
      // The equalisation is on two lines: the later one laid over the
      // earlier, shorter or longer; a line longer than its field.
      else if (i % 73 == 13)
        text = with_line(text, equalisation_lines()[1], "12");
      else if (i % 71 == 15)
        text = with_line(text, equalisation_lines()[0], "1");
      else if (i % 67 == 17)
        text = with_line(text, 1, "An owner whose name runs on past the field's end \"q\"");
      box.write(name, text);
      names.push_back(name);
    }
    // Plain labels, which find looks at as they are rather than decoded,
    // with the faults at their end.
    std::string plain = label_file_text(example_label());
    std::string faults[] = {plain.substr(0, plain.size() / 2),  // cut short
                            plain.substr(0, plain.size() - 1),  // EOF without its line feed
                            plain.substr(0, plain.size() - 5) + "EOX\r\n",     // no EOF
                            plain.substr(0, plain.size() - 5) + "E\rOF\r\n"};  // loads
    for (size_t k = 0; k < std::size(faults); ++k) {
      std::string name = "PLAIN" + std::to_string(k) + ".LBL";
      box.write(name, faults[k]);
      names.push_back(name);
    }
    box.write("UTF8.LBL", std::string("Vorquelimbandrostezanuphyl Label File - Version 1.00\n") +
                              "Mot\xC3\xB6rhead fan\n" + std::string(67, '\n') + "EOF\n");
    EXPECT_EQ(std::system(("mkdir -p '" + box.path("DIR.LBL") + "'").c_str()), 0);
  }
};

// Each label of the collection that loads, in the order of the names, as
// the program's own loader has it, one file at a time.
template <class each_label>
void each_loaded(const collection& c, each_label each) {
  program pc_;  // the loader's PC
  std::vector<std::string> all = c.names;
  all.push_back("UTF8.LBL");
  std::sort(all.begin(), all.end());
  for (const std::string& name : all) {
    label_record l;
    if (label_file_read(c.box.path(name).c_str(), l)) each(name, l);
  }
}

// What find must print for one query, worked out with the program's own
// loader and every searched field folded on its own.
std::string expected_find(const collection& c, const std::string& query, bool exact) {
  auto fold = exact ? case_fold : search_fold;
  std::string needle = fold(pc::cp437_from_utf8(query, false));
  std::string out;
  each_loaded(c, [&](const std::string& name, const label_record& l) {
    for (bool songs : {false, true})
      for (const label_field& f : label_fields())
        if (f.searched() && (f.song >= 0) == songs && !needle.empty() &&
            fold(f.in(l)).find(needle) != std::string::npos)
          out += name + ": " + f.words() + ": " + field_text(f.in(l)) + "\n";
  });
  return out;
}

// A label saved without an extension ("rumours", which the program's file
// names allow) is listed and searched; other files without one are not,
// and said nothing of.
TEST(Collection, LabelsSavedWithoutAnExtensionAreFoundByTheirShape) {
  sandbox box;
  box.write("rumours", label_file_text(label_of().title_a("Rumours").song_a(0, "Dreams")));
  box.write("TAPE.LBL", label_file_text(label_of().title_a("Tusk")));
  box.write("README", "not a label\n");
  box.write("notes", std::string(70, '\n'));
  box.write("longname", label_file_text(label_of().title_a("Eight")));  // eight: a DOS name
  box.write("ninechars", label_file_text(label_of().title_a("Nine")));  // no DOS name
  outcome listed = zentrov("list", "", &box);
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.err, "");
  std::vector<std::string> names;
  std::istringstream rows(listed.out);
  for (std::string row; std::getline(rows, row);) names.push_back(row.substr(0, row.find('\t')));
  EXPECT_EQ(names, (std::vector<std::string>{"TAPE.LBL", "longname", "rumours"}));
  EXPECT_EQ(zentrov("find dreams", "", &box).out, "rumours: side A song 1: Dreams\n");
}

TEST(ManyThreads, FindGivesWhatOneLabelAtATimeGives) {
  collection c;
  for (const char* query : {"motorhead", "strasse", "train ", "\"quoted", "back\\slash", "caf\xC3\xA9", "zzz"}) {
    SCOPED_TRACE(query);
    std::string want = expected_find(c, query, false);
    std::string q = std::string("'") + query + "'";
    outcome one = zentrov("find --jobs 1 " + q, "", &c.box);
    outcome many = zentrov("find --jobs 4 " + q, "", &c.box);
    EXPECT_EQ(one.out, want);
    EXPECT_EQ(many.out, want);
    EXPECT_EQ(one.err, many.err);
    // The broken files are named, in order, whatever matched.
    EXPECT_NE(one.err.find("T0005.LBL: Unexpected eof encountered.\n"), std::string::npos) << one.err;
    EXPECT_NE(one.err.find("T0007.LBL: Can't read label file.\n"), std::string::npos) << one.err;
    EXPECT_NE(one.err.find("PLAIN0.LBL: Unexpected eof encountered.\n"), std::string::npos)
        << one.err;
    EXPECT_NE(one.err.find("PLAIN1.LBL: Unexpected eof encountered.\n"), std::string::npos)
        << one.err;
    EXPECT_NE(one.err.find("PLAIN2.LBL: Can't read label file.\n"), std::string::npos) << one.err;
    EXPECT_EQ(one.err.find("PLAIN3.LBL"), std::string::npos) << one.err;
    EXPECT_LT(one.err.find("T0005.LBL"), one.err.find("T0102.LBL"));
    EXPECT_EQ(one.status, 2);
  }
  EXPECT_NE(expected_find(c, "motorhead", false).find("UTF8.LBL: owner: Mot\xC3\xB6rhead fan"), std::string::npos);
  EXPECT_EQ(zentrov("find --exact --jobs 3 'Mot\xC3\xB6rhead'", "", &c.box).out,
            expected_find(c, "Mot\xC3\xB6rhead", true));
  // JSON the same on any number of threads.
  EXPECT_EQ(zentrov("find --json --jobs 1 train", "", &c.box).out,
            zentrov("find --json --jobs 5 train", "", &c.box).out);
}

TEST(ManyThreads, ListGivesWhatOneThreadGives) {
  collection c;
  for (const char* how : {"", "--json", "--csv", "--sort title", "--json --sort id"}) {
    SCOPED_TRACE(how);
    outcome one = zentrov(std::string("list --jobs 1 ") + how, "", &c.box);
    outcome many = zentrov(std::string("list --jobs 6 ") + how, "", &c.box);
    EXPECT_EQ(where_they_part(many.out, one.out), "");
    EXPECT_EQ(one.err, many.err);
    EXPECT_EQ(one.status, 1);
  }
  // Tab-separated rows as the program's own loader has each label (the
  // rows of nearly every file come from its lines, not its label).
  std::string want;
  each_loaded(c, [&](const std::string& name, const label_record& l) {
    want += name;
    for (const char* f : {l.tape_id, l.owner, l.title_a, l.artist_a, l.title_b, l.artist_b})
      want += "\t" + field_text(f);
    want += "\t" + std::to_string(songs_on_side(l, 0)) + "\t" + std::to_string(songs_on_side(l, 1)) + "\n";
  });
  EXPECT_EQ(where_they_part(zentrov("list --jobs 3", "", &c.box).out, want), "");
  // --json as the tree of each label would write it, {"file", "label"}
  // compact, an object a line in an array (the JSON of nearly every file
  // comes from its lines too).
  std::vector<std::string> objects;
  each_loaded(c, [&](const std::string& name, const label_record& l) {
    nlohmann::ordered_json j;
    j["file"] = name;
    j["label"] = label_to_json(l);
    objects.push_back(j.dump());
  });
  ASSERT_GT(objects.size(), 600u);
  std::string json = "[";
  for (size_t k = 0; k < objects.size(); ++k) json += (k ? ",\n" : "\n") + objects[k];
  json += "\n]\n";
  EXPECT_EQ(where_they_part(zentrov("list --json --jobs 3", "", &c.box).out, json), "");
  EXPECT_EQ(where_they_part(zentrov("list --json --jobs 1 --sort name", "", &c.box).out, json), "");
}

// Three system calls a label file (open, read, close), whatever the
// collection's size: counted by strace over two collections.
TEST(ManyThreads, ThreeSystemCallsAFile) {
  auto calls = [](int files) {
    sandbox box;
    for (int i = 0; i < files; ++i) box.write("T" + std::to_string(i) + ".LBL", label_file_text(example_label()));
    std::string out = command_output("cd '" + box.dir() + "' && strace -f -c -o '" + box.path("counts") +
                                     "' " + ZENTROV_BINARY + " list --jobs 1 >/dev/null 2>&1; cat '" +
                                     box.path("counts") + "'");
    long total = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string x; words >> x;) w.push_back(x);
      if (w.size() < 5 || w.back() == "total") continue;
      const std::string& name = w.back();
      if (name == "openat" || name == "open" || name == "read" || name == "pread64" ||
          name == "preadv2" || name == "close" ||
          name == "newfstatat" || name == "fstat" || name == "statx" || name == "fcntl" ||
          name == "lseek" || name == "stat" || name == "lstat")
        total += std::stol(w[3]);
    }
    return total;
  };
  long few = calls(50), many = calls(250);
  ASSERT_GT(few, 0) << "strace (tools/setup installs it)";
  // Open, read, close: the folder said each is a regular file, so its
  // size is never asked.
  EXPECT_EQ(many - few, 3 * 200);
}

// On one core the files are read on the thread that writes, until they
// come from the disk rather than the page cache; the rest then on many
// readers (a disk serves many reads at once), with the same rows and
// messages in the same order.
TEST(ManyThreads, ColdFilesOnOneCoreGoToReadersInTheSameOrder) {
  if (command_output("command -v taskset strace").empty()) GTEST_SKIP() << "taskset and strace";
  collection c;
  // The threads list starts on core 0, counted by strace, a line each (a
  // call cut by another thread's is said again as "resumed"); a
  // sanitizer's own are counted in an empty folder's list; LeakSanitizer,
  // which cannot work under strace, is left out.
  auto run = [&](const std::string& name, const std::string& folder) {
    std::string out =
        command_output("cd '" + c.box.dir() +
                       "' && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
                       "taskset -c 0 strace -f -e trace=clone,clone3 -o '" +
                       c.box.path(name + ".threads") + "' " + ZENTROV_BINARY + " list " + folder +
                       " >'" + c.box.path(name + ".out") + "' 2>'" + c.box.path(name + ".err") +
                       "'; grep -cE 'clone3?\\(' '" + c.box.path(name + ".threads") + "'");
    return std::atoi(out.c_str());
  };
  ASSERT_EQ(std::system(("mkdir '" + c.box.path("none") + "'").c_str()), 0);
  int own = run("none", "none");
  int warm = run("warm", ".");
  // Out of the page cache: written to the disk first (a dirty page
  // stays), then let go of.
  ::sync();
  auto evict = [&](const std::string& name) {
    int fd = ::open(c.box.path(name).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << name;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  };
  for (const std::string& name : c.names) evict(name);
  {
    // Whether they went (a file system in memory keeps them).
    int fd = ::open(c.box.path(c.names[1000]).c_str(), O_RDONLY);
    void* at = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    unsigned char in_cache = 1;
    ASSERT_NE(at, MAP_FAILED);
    ASSERT_EQ(::mincore(at, 4096, &in_cache), 0);
    ::munmap(at, 4096);
    ::close(fd);
    if (in_cache & 1) GTEST_SKIP() << "the page cache keeps these files";
  }
  int cold = run("cold", ".");
  EXPECT_EQ(warm, own) << "readers started for files in the cache";
  EXPECT_GE(cold, own + 32) << "no readers for files from the disk";
  EXPECT_EQ(where_they_part(c.box.read("cold.out"), c.box.read("warm.out")), "");
  EXPECT_EQ(c.box.read("cold.err"), c.box.read("warm.err"));
  EXPECT_NE(c.box.read("warm.err").find("T0005.LBL: Unexpected eof encountered."),
            std::string::npos);
}

// The readers by default: as many as the cores the process may run on
// (taskset, a container's CPU set), not the machine's; past four cores one
// fewer, the writer's.
TEST(ManyThreads, ReadersFollowTheCoresTheProcessMayUse) {
  if (command_output("command -v taskset strace").empty()) GTEST_SKIP() << "taskset and strace";
  if (std::thread::hardware_concurrency() < 6) GTEST_SKIP() << "needs six cores to tell";
  collection c;
  // Threads started on two, four and six cores: two readers more, then one
  // (a sanitizer's own threads are in each).
  auto threads = [&](const char* cores) {
    std::string out = command_output(
        "cd '" + c.box.dir() + "' && taskset -c " + cores +
        " strace -f -e trace=clone,clone3 -o '" + c.box.path("threads") + "' " + ZENTROV_BINARY +
        " list >/dev/null 2>&1; grep -cE 'clone3?\\(' '" + c.box.path("threads") + "'");
    return std::atoi(out.c_str());
  };
  int two = threads("0-1"), four = threads("0-3"), six = threads("0-5");
  EXPECT_EQ(four - two, 2);
  EXPECT_EQ(six - four, 1);
}

}  // namespace

namespace {

// A folder's names in the order of their bytes (as strcmp has them),
// however long, however alike, in a folder big enough to be sorted in
// parts on several cores and to fill more than two blocks of names (2 MB
// each, huge pages past the first); also when nearly all of them begin
// alike for longer than the bytes they are first sorted by.
TEST(ManyThreads, NamesOfAFolderInTheOrderOfTheirBytes) {
  for (std::string start : {"", "Tape 00 "}) {
    SCOPED_TRACE(start);
    std::mt19937 rng(11);
    std::vector<std::string> want = {"",
                                     "a",
                                     "A",
                                     "ab",
                                     "a\xff",
                                     "aaaaaaaa",
                                     "aaaaaaaab",
                                     "aaaaaaaaa",
                                     "aaaaaaa",
                                     "aaaaaaab",
                                     std::string(255, 'z'),
                                     "T0000001.LBL",
                                     "T0000001.LBM",
                                     "\x01",
                                     "\x80",
                                     "~"};
    const char alphabet[] = "aAbB.\x7f\xe9";
    while (want.size() < 300000) {
      std::string s(rng() % 12 + 1, ' ');
      for (char& ch : s) ch = alphabet[rng() % (sizeof alphabet - 1)];
      want.push_back(start + s);
    }
    label_names names;
    names.begin_folder("dir");
    for (const std::string& n : want) ASSERT_TRUE(names.add(n.data(), n.size()));
    names.sort_folder();
    std::sort(want.begin(), want.end());
    ASSERT_EQ(names.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(names.path(i), "dir/" + want[i]) << i;
  }
}

}  // namespace

namespace {

// A label file's lines are where the scan finds them, whatever its shape:
// the shape this program writes, and files of the same size or not whose
// lines end elsewhere, or with other bytes in them.
TEST(LabelLines, AFileOfAnyShapeHasTheLinesTheScanFinds) {
  const std::string written = label_file_bytes(example_label());
  size_t second = written.find('\n') + 1, third = written.find('\n', second) + 1;
  auto changed = [&](size_t at, size_t drop, const std::string& put) {
    return std::string(written).replace(at, drop, put);
  };
  struct variant {
    const char* what;
    std::string text;
  } variants[] = {
      {"as written", written},
      {"a line a byte shorter, the next a byte longer",
       changed(third - 3, 1, "").insert(written.find('\n', third) - 2, "x")},
      {"a line's carriage return left out", changed(second - 2, 1, "")},
      {"a tab in a field", changed(second, 1, "\t")},
      {"a NUL in a field", changed(second, 1, std::string(1, '\0'))},
      {"a byte from 80h in a field", changed(second, 1, "\x81")},
      {"a carriage return alone", changed(second, 1, "\r")},
      {"no EOF line", changed(written.rfind("EOF"), 3, "EOX")},
  };
  for (const variant& v : variants) {
    SCOPED_TRACE(v.what);
    size_t want[label_file_lines + 1];
    bool scanned = pc::clean_line_starts(v.text, want, label_file_lines + 1);
    label_lines got;
    bool clean = clean_label_lines(v.text, got);
    if (!scanned) {
      EXPECT_FALSE(clean);
      continue;
    }
    // A file as this program writes it, of any label, has the shape of an
    // empty label's file: its lines are taken from that (where the
    // processor can test a shape at all).
    if (std::string_view(v.what) == "as written" && pc::has_shape(written, pc::shape_of(written))) {
      EXPECT_NE(got.bodies, nullptr);
    }
    for (int k = 0; clean && k <= label_file_lines; ++k) ASSERT_EQ(got.starts[k], want[k]) << k;
    label_lines by_scan;
    by_scan.text = v.text;
    std::copy(std::begin(want), std::end(want), by_scan.starts);
    EXPECT_EQ(clean, by_scan.line(label_file_lines - 1).substr(0, 3) == "EOF");
    // Each line and field the same, however they were found.
    for (int k = 0; clean && k < label_file_lines; ++k) {
      ASSERT_EQ(got.line(k), by_scan.line(k)) << k;
      if (k > 0) {
        ASSERT_EQ(got.field(k - 1, 30), by_scan.field(k - 1, 30)) << k;
      }
    }
  }
}

// A folder's entries as each_folder_entry gives them, with what undo took
// back taken out; how often undo was called.
struct entries_read {
  std::vector<std::string> names;
  int undone = 0;
  bool in_ranges = false;
};

entries_read read_folder(const std::string& folder, unsigned parts) {
  entries_read r;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << folder;
  r.in_ranges = each_folder_entry(
      fd, parts, [&](const folder_entry& e) { r.names.emplace_back(e.name); },
      [&] {
        r.names.clear();
        ++r.undone;
      });
  ::close(fd);
  std::sort(r.names.begin(), r.names.end());
  return r;
}

// The names of count empty files made in folder (with "." and ".."),
// sorted: names whose hashes fall all over.
std::vector<std::string> make_files(const std::string& folder, int count) {
  std::vector<std::string> names = {".", ".."};
  for (int i = 0; i < count; ++i) {
    std::string n = "F" + std::to_string(i * 7919 % 100003) + (i % 3 ? ".LBL" : ".lbl");
    int fd = ::open((folder + "/" + n).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    ::close(fd);
    names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool on_ext4(const std::string& folder) {
  struct statfs fs {};
  return ::statfs(folder.c_str(), &fs) == 0 && fs.f_type == EXT4_SUPER_MAGIC;
}

// A folder read by many threads at once, each a range of its hashes,
// gives each entry once: none lost where two ranges meet, none twice.
TEST(ManyThreads, AFolderReadInRangesGivesEachEntryOnce) {
  sandbox box;
  std::vector<std::string> want = make_files(box.dir(), 3000);
  for (unsigned parts : {1u, 2u, 3u, 7u, 16u}) {
    entries_read r = read_folder(box.dir(), parts);
    EXPECT_EQ(r.names, want) << parts << " parts";
    // ext4 lists a folder by its names' hashes (one of a single block
    // too): it is read in ranges, with nothing to take back.
    if (parts > 1 && on_ext4(box.dir())) {
      EXPECT_TRUE(r.in_ranges) << parts << " parts";
      EXPECT_EQ(r.undone, 0) << parts << " parts";
    }
  }
}

// Where the offsets are no hashes (tmpfs numbers its entries), the ranges
// do not meet: what was given is taken back and the folder read again by
// one thread, each entry once.
TEST(ManyThreads, AFolderWithoutHashesIsReadAgainByOneThread) {
  struct statfs fs {};
  if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no tmpfs at /dev/shm to make a folder in";
  char folder[] = "/dev/shm/zentrov-test-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  std::vector<std::string> want = make_files(folder, 500);
  entries_read r = read_folder(folder, 4);
  EXPECT_FALSE(r.in_ranges);
  EXPECT_EQ(r.undone, 1);
  EXPECT_EQ(r.names, want);
  ASSERT_EQ(std::system(("rm -rf '" + std::string(folder) + "'").c_str()), 0);
}

// An entry that cannot be taken (too many names) ends the read with the
// error, every thread of it ended (no wait for ever, no thread left).
TEST(ManyThreads, AFolderReadInRangesPassesOnWhatTheTakerThrows) {
  sandbox box;
  make_files(box.dir(), 3000);
  int fd = ::open(box.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int given = 0;
  auto each = [&](const folder_entry&) {
    if (++given == 100) throw std::length_error("too many file names");
  };
  EXPECT_THROW(each_folder_entry(fd, 8, each, [] {}), std::length_error);
  ::close(fd);
}

// A big folder is listed in ranges where it can be (ext4, more than one
// core), with every label name once and in order.
TEST(ManyThreads, ABigFolderIsListedInRangesWithEveryName) {
  sandbox box;
  std::vector<std::string> want;
  for (int i = 0; i < 40000; ++i) {
    std::string n = "COLLECTION-" + std::to_string(i * 7919 % 100003) + ".LBL";
    int fd = ::open(box.path(n).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    want.push_back(box.dir() + "/" + n);
  }
  ASSERT_EQ(::mkdir(box.path("SUB.LBL").c_str(), 0755), 0);  // a folder, not a label
  std::sort(want.begin(), want.end());
  int fd = ::open(box.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  unsigned parts = folder_parts(fd);
  ::close(fd);
  if (on_ext4(box.dir()) && usable_cores() > 1) {
    EXPECT_GT(parts, 1u);
  }
  std::vector<std::string> problems;
  label_names names = label_names_in({box.dir()}, false, problems);
  EXPECT_EQ(problems, std::vector<std::string>{});
  ASSERT_EQ(names.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(names.path(i), want[i]) << i;
}

// A tree deeper than the process has descriptors is walked whole: each
// folder is closed before its subfolders are walked.
TEST(ManyThreads, ATreeDeeperThanTheDescriptorsIsWalkedWhole) {
  sandbox box;
  std::string folder = box.dir();
  for (int level = 0; level < 80; ++level) {
    folder += "/d";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  }
  int fd = ::open((folder + "/DEEP.LBL").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
  rlimit few = was;
  few.rlim_cur = 40;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  std::vector<std::string> problems;
  label_names names = label_names_in({box.dir()}, true, problems);
  ::setrlimit(RLIMIT_NOFILE, &was);
  EXPECT_EQ(problems, std::vector<std::string>{});
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names.path(0), folder + "/DEEP.LBL");
}

// What a listing added is taken back, the names before it kept, across
// a block of names.
TEST(ManyThreads, NamesTakenBackLeaveTheOnesBefore) {
  label_names names;
  names.begin_folder("a");
  ASSERT_TRUE(names.add("Y.LBL", 5));
  ASSERT_TRUE(names.add("X.LBL", 5));
  // A name no folder can hold is refused, and nothing of it kept.
  std::string too_long(256, 'N');
  pc::result<> refused = names.add(too_long.data(), too_long.size());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ENAMETOOLONG);
  names.sort_folder();
  names.begin_folder("b");
  label_names::mark before = names.marked();
  for (int i = 0; i < 200000; ++i) {
    std::string n = "N" + std::to_string(i) + ".LBL";
    ASSERT_TRUE(names.add(n.data(), n.size()));
  }
  names.drop_to(before);
  ASSERT_TRUE(names.add("Q.LBL", 5));
  names.sort_folder();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names.path(0), "a/X.LBL");
  EXPECT_EQ(names.path(1), "a/Y.LBL");
  EXPECT_EQ(names.path(2), "b/Q.LBL");
}

// A file given by a path longer than a name may be (255 bytes) is listed
// as any other.
TEST(ManyThreads, AFileGivenByALongPath) {
  sandbox box;
  std::string folder = std::string(200, 'd') + "/" + std::string(200, 'e');
  ASSERT_EQ(std::system(("mkdir -p '" + box.path(folder) + "'").c_str()), 0);
  box.write(folder + "/T.LBL", label_file_text(example_label()));
  outcome o = zentrov("list '" + folder + "/T.LBL'", "", &box);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.substr(0, folder.size() + 6), folder + "/T.LBL") << o.out;
}

}  // namespace

// Output that never got there is a failure, said: a full disk under
// standard output.
TEST(CollectionOutput, AFullDiskUnderStandardOutputFails) {
  sandbox box;
  box.write("TAPE.LBL", label_file_text(example_label()));
  struct run {
    const char* args;
    const char* status;
  } runs[] = {{"list", "1"}, {"list --json", "1"}, {"find train", "2"}, {"find --json train", "2"}};
  for (const run& r : runs) {
    std::string out = command_output("cd '" + box.dir() + "' && " + ZENTROV_BINARY + " " + r.args +
                                     " >/dev/full 2>err; echo $?; cat err");
    EXPECT_EQ(out, std::string(r.status) + "\nzentrov: standard output: No space left on device\n")
        << r.args;
  }
  // Said also when a file of the folder did not load, which fails the
  // command already.
  box.write("BAD.LBL", label_file_text(example_label()).substr(0, 100));
  for (const run& r : runs) {
    std::string out = command_output("cd '" + box.dir() + "' && " + ZENTROV_BINARY + " " + r.args +
                                     " >/dev/full 2>err; echo $?; cat err");
    EXPECT_EQ(out, std::string(r.status) +
                       "\nzentrov: BAD.LBL: Unexpected eof encountered.\n"
                       "zentrov: standard output: No space left on device\n")
        << r.args;
  }
}

// Rows sorted in bounded memory: with room for a few rows, every row is in
// a run on disk and the merge gives what a stable sort in memory gives.
TEST(SortedRows, ManyRunsMergeAsAStableSortInMemory) {
  std::mt19937 rng(11);
  for (size_t memory : {size_t{1} << 20, size_t{300}, size_t{40}}) {
    SCOPED_TRACE(memory);
    sorted_rows rows(memory);
    std::vector<std::pair<std::string, std::string>> want;
    for (int n = 0; n < 5000; ++n) {
      // Few keys (so that many rows share one), some empty, some long.
      std::string key(rng() % 4 == 0 ? 0 : 1 + rng() % 3, 'a');
      for (char& ch : key) ch = static_cast<char>('a' + rng() % 5);
      if (n % 997 == 0) key = std::string(5000, 'z');
      std::string text = "row " + std::to_string(n) + std::string(rng() % 50, '.');
      ASSERT_TRUE(rows.add(key, text)) << n;
      want.emplace_back(key, text);
    }
    std::stable_sort(want.begin(), want.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::string, std::string>> got;
    ASSERT_TRUE(rows.each([&](std::string_view k, std::string_view t) { got.emplace_back(k, t); }));
    EXPECT_TRUE(got == want);
  }
}

TEST(SortedRows, NumbersSortAsNumbersAndAFailedSpillIsSaid) {
  std::vector<long> numbers = {5, -3, 0, 1L << 40, -(1L << 40), 42, -1};
  sorted_rows rows;
  for (long n : numbers) ASSERT_TRUE(rows.add(sorted_rows::number_key(n), std::to_string(n)));
  std::vector<long> got;
  ASSERT_TRUE(rows.each([&](std::string_view, std::string_view t) { got.push_back(std::stol(std::string(t))); }));
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(got, numbers);

  // No folder for the runs: the row that would go to one is refused, why said.
  const char* was = std::getenv("TMPDIR");
  std::string old = was ? was : "";
  ::setenv("TMPDIR", "/nonexistent/zentrov-sort", 1);
  sorted_rows small(64);
  pc::result<> r;
  for (int n = 0; n < 10 && r; ++n) r = small.add("key", std::string(30, 'x'));
  if (was) ::setenv("TMPDIR", old.c_str(), 1);
  else ::unsetenv("TMPDIR");
  ASSERT_FALSE(r);
  EXPECT_NE(r.message().find("/nonexistent/zentrov-sort"), std::string::npos) << r.message();
}
