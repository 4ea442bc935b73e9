// The fixed-width text routines and text lines.
#include "label/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_file.h"
#include "platform/word_bytes.h"
#include "test_support.h"

using namespace testing_support;

namespace {

TEST(Text, BlankAndEmpty) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank("    "));
  EXPECT_FALSE(is_blank(" 1"));
  EXPECT_TRUE(is_empty(""));
  EXPECT_FALSE(is_empty(" "));
}

struct fill_case {
  const char* before;
  const char* after;
};

TEST(Text, ZeroFillRightAlignsOverTrailingBlanks) {
  const fill_case cases[] = {
      {"    ", "    "}, {"43  ", "0043"},     {"1234", "1234"},     {"7   ", "0007"},
      {"1 2 ", "01 2"}, {"12    ", "000012"}, {"1225  ", "001225"}, {"", ""},
  };
  for (const fill_case& c : cases) {
    char buf[16];
    std::strcpy(buf, c.before);
    zero_fill(buf);
    EXPECT_STREQ(buf, c.after) << "from \"" << c.before << "\"";
  }
}

TEST(Text, LastNonblank) {
  EXPECT_EQ(last_nonblank("   "), -1);
  EXPECT_EQ(last_nonblank(""), -1);
  EXPECT_EQ(last_nonblank("ab  "), 1);
  EXPECT_EQ(last_nonblank(" a b"), 3);
}

TEST(Text, CopiesKeepTheFieldLength) {
  char field[5] = "    ";
  text_copy(field, "ab");
  EXPECT_STREQ(field, "ab  ");
  char field2[5] = "wxyz";
  text_copy_n(field2, "abc", 2);
  EXPECT_STREQ(field2, "abyz");
}

TEST(Text, ReplaceUnterminateAndWords) {
  char s[8] = "a b c";
  char_replace(s, ' ', '_');
  EXPECT_STREQ(s, "a_b_c");
  char joined[8] = {'a', 'b', '\0', 'c', 'd', '\0'};
  unterminate(joined);
  EXPECT_STREQ(joined, "ab cd");
  EXPECT_EQ(word_length(" word"), 0);
  EXPECT_EQ(word_length("word rest"), 4);
  EXPECT_EQ(word_length("ab\x82"
                        "cd"),
            2);
  EXPECT_EQ(word_length("tab\tx"), 3);
}

// Text files through the DOS layer, in a directory of their own.
class TextFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = ::getcwd(buf_, sizeof buf_) ? buf_ : ".";
    ASSERT_EQ(::chdir(box_.dir().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(::chdir(old_.c_str()), 0); }

  // Every line of a file read with line_read and the given capacity, with
  // each call's result.
  std::vector<std::pair<std::string, int>> read_all(const std::string& bytes, int capacity) {
    box_.write("in.txt", bytes);
    pc::dos_file* f = pc::dos_open("in.txt", "r");
    EXPECT_NE(f, nullptr);
    std::vector<std::pair<std::string, int>> out;
    std::vector<char> buf(static_cast<size_t>(capacity) + 8, '#');
    for (int guard = 0; guard < 100; ++guard) {
      buf[static_cast<size_t>(capacity)] = '#';
      int r = line_read(f, buf.data(), capacity);
      EXPECT_EQ(buf[static_cast<size_t>(capacity)], '#') << "wrote past the buffer";
      out.emplace_back(buf.data(), r);
      if (r == -1) break;
    }
    pc::dos_close(f);
    return out;
  }

  program pc_{};
  sandbox box_;
  std::string old_;
  char buf_[4096];
};

using lines = std::vector<std::pair<std::string, int>>;

TEST_F(TextFiles, LineReadCases) {
  struct read_case {
    const char* name;
    std::string bytes;
    int capacity;
    lines expected;
  };
  const read_case cases[] = {
      {"empty", "", 10, {{"", -1}}},
      {"one line", "abc\r\n", 10, {{"abc", 0}, {"", -1}}},
      {"no final line feed", "abc\r\nlast", 10, {{"abc", 0}, {"last", -1}}},
      {"LF alone", "a\nb\n", 10, {{"a", 0}, {"b", 0}, {"", -1}}},
      {"long line cut", "ABCDEFGH\r\nnext\r\n", 5, {{"ABCD", 0}, {"next", 0}, {"", -1}}},
      {"Ctrl-Z ends the file", "one\r\ntw\x1Ao\r\nthree\r\n", 10, {{"one", 0}, {"tw", -1}}},
      {"CR without LF dropped", "a\rb\r\n", 10, {{"ab", 0}, {"", -1}}},
      {"high bytes kept", "\x82t\xE9\r\n", 10, {{"\x82t\xE9", 0}, {"", -1}}},
      {"capacity 1", "abc\n", 1, {{"", 0}, {"", -1}}},
  };
  for (const read_case& c : cases) EXPECT_EQ(read_all(c.bytes, c.capacity), c.expected) << c.name;
}

TEST_F(TextFiles, LineReadWithNulAndLongLinesMakesProgress) {
  std::string big(5000, 'x');
  lines got = read_all(std::string("a\0b\n", 4) + big + "\n" + "end", 80);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first, "a");  // a NUL ends the text, not the line
  EXPECT_EQ(got[1].first, std::string(79, 'x'));
  EXPECT_EQ(got[2], (std::pair<std::string, int>{"end", -1}));
}

TEST_F(TextFiles, TextModeWritesCrLfAndBinaryWritesAsIs) {
  pc::dos_file* f = pc::dos_open("t.txt", "w");
  ASSERT_NE(f, nullptr);
  line_write(f, "one");
  line_write(f, "");
  EXPECT_EQ(pc::dos_close(f), 0);
  EXPECT_EQ(box_.read("t.txt"), "one\r\n\r\n");
  f = pc::dos_open("b.bin", "wb");
  pc::dos_write(f, "a\nb\x1A", 4);
  pc::dos_close(f);
  EXPECT_EQ(box_.read("b.bin"), "a\nb\x1A");
  f = pc::dos_open("b.bin", "rb");
  char buf[8] = {};
  EXPECT_EQ(pc::dos_read(f, buf, 8), 4u);  // binary mode keeps Ctrl-Z
  pc::dos_close(f);
}

// A handle that goes away unclosed (an early return, the end of the
// program) leaves the old file as it was and nothing beside it.
TEST_F(TextFiles, AnOwnedSaveThatIsNeverClosedChangesNothing) {
  box_.write("TAPE.LBL", "old\r\n");
  {
    pc::dos_handle f(pc::dos_save_open("TAPE.LBL", true));
    ASSERT_NE(f, nullptr);
    line_write(f.get(), "half a label");
  }
  EXPECT_EQ(box_.read("TAPE.LBL"), "old\r\n");
  pc::dos_handle f(pc::dos_save_open("TAPE.LBL", true));
  line_write(f.get(), "new");
  EXPECT_EQ(pc::dos_save_close(f, true), 0);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(box_.read("TAPE.LBL"), "new\r\n");
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(box_.dir()))
    entries += !e.is_directory();
  EXPECT_EQ(entries, 1);
}

TEST_F(TextFiles, NamesAreFoundWithoutRegardToCase) {
  box_.write("TAPE1.LBL", "upper\n");
  box_.write("tape2.lbl", "lower\n");
  EXPECT_EQ(pc::dos_access("tape1.lbl", 4), 0);
  EXPECT_EQ(pc::dos_access("TAPE2.LBL", 0), 0);
  EXPECT_EQ(pc::dos_access("TAPE3.LBL", 0), -1);
  pc::dos_file* f = pc::dos_open("Tape2.Lbl", "r");
  ASSERT_NE(f, nullptr);
  char line[16];
  line_read(f, line, 16);
  pc::dos_close(f);
  EXPECT_STREQ(line, "lower");
  // Writing an existing name in other letters replaces that file.
  f = pc::dos_open("TAPE2.LBL", "w");
  line_write(f, "new");
  pc::dos_close(f);
  EXPECT_EQ(box_.read("tape2.lbl"), "new\r\n");
  EXPECT_FALSE(box_.exists("TAPE2.LBL") && box_.exists("tape2.lbl") &&
               box_.read("TAPE2.LBL") != box_.read("tape2.lbl"));
}

TEST_F(TextFiles, SeekAndTellCountRawBytes) {
  box_.write("h.txt", "ab\r\ncd\r\n");
  pc::dos_file* f = pc::dos_open("h.txt", "r");
  char line[8];
  line_read(f, line, 8);
  long at = pc::dos_tell(f);
  EXPECT_EQ(at, 4);
  line_read(f, line, 8);
  EXPECT_STREQ(line, "cd");
  pc::dos_seek(f, at);
  line_read(f, line, 8);
  EXPECT_STREQ(line, "cd");
  pc::dos_close(f);
}

}  // namespace

namespace {

// A text of length bytes for the scans: mostly bytes of plain and line
// ends (CR LF or LF), and in one text of stray_in now and then a byte of
// strays, so that clean and unclean texts both come often.
std::string lines_text(std::mt19937& rng, size_t length, std::string_view plain,
                       std::string_view strays, unsigned stray_in) {
  std::string text;
  bool stray = rng() % stray_in == 0;
  while (text.size() < length) {
    unsigned k = rng() % 10;
    if (k < 6)
      text += plain[rng() % plain.size()];
    else if (k < 8)
      text += "\r\n";
    else if (k < 9)
      text += '\n';
    else if (stray)
      text += strays[rng() % strays.size()];
  }
  return text;
}

}  // namespace

// The scan that finds a label file's lines: against a byte at a time, on
// texts made of the bytes it looks for, at every alignment (32-byte blocks
// where the processor has AVX2, and the words and bytes after them).
TEST(LineStarts, AgreeWithAByteAtATimeScan) {
  std::mt19937 rng(7);
  const char strays[] = {'a', 'b', '\n', '\n', '\r', '\0'};
  size_t starts[12];
  int clean_seen = 0;
  for (int round = 0; round < 40000; ++round) {
    size_t length = rng() % 160, most = 1 + rng() % 12;
    std::string text =
        lines_text(rng, length, "abcdef", std::string_view(strays, sizeof strays), 3);
    std::vector<size_t> want{0};
    bool clean = true;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\0' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] != '\n'))
        clean = false;
      if (text[i] == '\n') want.push_back(i + 1);
    }
    bool got = pc::clean_line_starts(text, starts, most);
    SCOPED_TRACE(::testing::PrintToString(text) + " most " + std::to_string(most));
    if (clean && want.size() >= most) {
      ASSERT_TRUE(got);
      ++clean_seen;
    }
    if (!got) continue;
    ASSERT_GE(want.size(), most);
    for (size_t k = 0; k < most; ++k) ASSERT_EQ(starts[k], want[k]) << k;
    // Nothing up to the last line found breaks the rule.
    for (size_t i = 0; i + 1 < want[most - 1]; ++i) {
      ASSERT_NE(text[i], '\0') << i;
      if (text[i] == '\r') {
        ASSERT_EQ(text[i + 1], '\n') << i;
      }
    }
  }
  EXPECT_GT(clean_seen, 10000);
}

// A text's shape fits a text of its size with line feeds and carriage
// returns where it has them and no other byte below 0Eh: against a byte
// at a time, each byte of texts of every length changed to each kind of
// byte in turn.
TEST(LineStarts, AShapeFitsTheTextsWithItsLineEndsAndNoOtherLowByte) {
  std::mt19937 rng(5);
  const unsigned char kinds[] = {'\n', '\r', '\0', '\t', 0x0d, 0x0e, 'a', ' ', 0x80, 0xff};
  for (size_t length = 0; length < 200; ++length) {
    std::string model = lines_text(rng, length, "ab \x7f\xe9", "b", 1);
    model.resize(length, 'c');
    pc::line_shape shape = pc::shape_of(model);
    if (!pc::has_shape(model, shape)) GTEST_SKIP() << "no AVX2: no text is read by its shape";
    EXPECT_FALSE(pc::has_shape(model + "a", shape)) << length;
    if (length > 0) {
      EXPECT_FALSE(pc::has_shape(model.substr(0, length - 1), shape)) << length;
    }
    for (size_t i = 0; i < length; ++i)
      for (unsigned char kind : kinds) {
        std::string text = model;
        text[i] = static_cast<char>(kind);
        bool fits = true;
        for (size_t j = 0; j < length; ++j) {
          bool end = model[j] == '\n' || model[j] == '\r';
          fits &= end ? text[j] == model[j] : static_cast<unsigned char>(text[j]) >= 0x0e;
        }
        ASSERT_EQ(pc::has_shape(text, shape), fits)
            << ::testing::PrintToString(text) << " byte " << i << " made " << int{kind};
      }
  }
}

// The folding of ASCII text with its line starts, and the search for every
// place of a word, against a byte at a time, at every alignment.
TEST(LineStarts, FoldingAndSearchAgreeWithAByteAtATimeScan) {
  std::mt19937 rng(11);
  const char bytes[] = {'a', 'B', 'z', 'Z', '@', '[', '\n', '\r', '\0', '\x80', '\xe9'};
  size_t starts[12], places[8];
  int folded_seen = 0, found_seen = 0;
  for (int round = 0; round < 40000; ++round) {
    size_t length = rng() % 120, most = 1 + rng() % 12;
    std::string text = lines_text(rng, length, std::string_view(bytes, 6),
                                  std::string_view(bytes, sizeof bytes), 4);
    SCOPED_TRACE(::testing::PrintToString(text) + " most " + std::to_string(most));
    // What a byte at a time makes of it.
    bool ascii = true;
    std::string lower;
    std::vector<size_t> want{0};
    for (size_t i = 0; i < text.size(); ++i) {
      auto b = static_cast<unsigned char>(text[i]);
      if (b == 0 || b >= 0x80 || (b == '\r' && i + 1 < text.size() && text[i + 1] != '\n'))
        ascii = false;
      if (b == '\n' && want.size() < most) want.push_back(i + 1);
      lower += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
    }
    std::string out(text.size(), '?');
    size_t lines = 0;
    if (pc::fold_ascii_lines(text, out.data(), starts, most, lines)) {
      ASSERT_TRUE(ascii);
      ASSERT_EQ(out, lower);
      ASSERT_EQ(lines, want.size());
      for (size_t k = 0; k < lines; ++k) ASSERT_EQ(starts[k], want[k]) << k;
      ++folded_seen;
    } else if (__builtin_cpu_supports("avx2")) {
      ASSERT_FALSE(ascii);
    }
    // Every place of a word of one to five bytes from the text itself.
    size_t from = text.empty() ? 0 : rng() % text.size();
    std::string word = text.substr(from, 1 + rng() % 5);
    if (word.empty()) word = "a";
    std::vector<size_t> at;
    for (size_t i = 0; i + word.size() <= text.size(); ++i)
      if (text.compare(i, word.size(), word) == 0) at.push_back(i);
    size_t count = pc::find_places(text, word, places, 8);
    ASSERT_EQ(count, at.size()) << word;
    for (size_t k = 0; k < std::min<size_t>(count, 8); ++k) ASSERT_EQ(places[k], at[k]) << k;
    found_seen += count > 0;
  }
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_GT(folded_seen, 10000);
  }
  EXPECT_GT(found_seen, 20000);
}

// Where text mode ends a text and whether a byte from 80h comes before,
// against a byte at a time, at every alignment.
TEST(LineStarts, TextModeEndAgreesWithAByteAtATimeScan) {
  std::mt19937 rng(13);
  const char bytes[] = {'a', '\n', '\r', '\x1a', '\x80', '\xff', '\x7f'};
  int ended_seen = 0, high_seen = 0;
  for (int round = 0; round < 40000; ++round) {
    size_t length = rng() % 200, offset = rng() % 32;
    // Mostly plain text, a Ctrl-Z or a high byte now and then.
    std::string buffer(offset, 'x');
    while (buffer.size() < offset + length)
      buffer += bytes[rng() % 16 < 13 ? rng() % 3 : 3 + rng() % 4];
    std::string_view text = std::string_view(buffer).substr(offset);
    size_t end = text.find('\x1a');
    if (end == std::string_view::npos) end = text.size();
    bool high = false;
    for (size_t i = 0; i < end; ++i) high = high || static_cast<unsigned char>(text[i]) >= 0x80;
    pc::dos_text_end got = pc::dos_text_scan(text);
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    ASSERT_EQ(got.end, end);
    ASSERT_EQ(got.high, high);
    ended_seen += end < text.size();
    high_seen += high;
  }
  EXPECT_GT(ended_seen, 10000);
  EXPECT_GT(high_seen, 10000);
}

// A field without its padding, whatever its length and wherever its last
// other byte stands (the blanks are trimmed eight at a time).
TEST(LineStarts, TrailingBlanksAreTrimmedAtAnyLength) {
  for (size_t kept = 0; kept <= 40; ++kept)
    for (size_t padding = 0; padding <= 40; ++padding)
      for (const char* inner : {"x", " x", "x ", "\xff", "\t"}) {
        std::string text;
        while (text.size() < kept) text += inner;
        text.resize(kept);
        // Text that is all blanks has nothing to keep.
        std::string want = text.substr(0, text.find_last_not_of(' ') + 1);
        text += std::string(padding, ' ');
        SCOPED_TRACE(::testing::PrintToString(text));
        ASSERT_EQ(pc::without_trailing_blanks(text), want);
        ASSERT_EQ(pc::all_blanks(text), want.empty());
      }
}

// Code page text as UTF-8 whatever its length and wherever a byte that is
// no plain ASCII stands (plain text is copied eight or four bytes at a
// time, its end as the last eight or four).
TEST(LineStarts, CodePageTextBecomesUtf8AtAnyLength) {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  // Past a field's length too (such text is made in place, not on the stack).
  for (size_t n : {127, 128, 129, 300}) lengths.push_back(n);
  for (size_t n : lengths)
    for (size_t k = 0; k <= n; ++k)
      for (char odd : {'\x01', '\x7f', '\x94', '\xdb', 'x'}) {
        std::string text(n, 'a');
        if (k < n) text[k] = odd;
        std::string want;
        for (char c : text) {
          char32_t u = pc::cp437_to_unicode(static_cast<uint8_t>(c));
          if (u < 0x80) {
            want += static_cast<char>(u);
          } else if (u < 0x800) {
            want += static_cast<char>(0xC0 | (u >> 6));
            want += static_cast<char>(0x80 | (u & 0x3F));
          } else {
            want += static_cast<char>(0xE0 | (u >> 12));
            want += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            want += static_cast<char>(0x80 | (u & 0x3F));
          }
        }
        SCOPED_TRACE(::testing::PrintToString(text));
        std::string got = "before ";
        pc::append_cp437_as_utf8(got, text);
        ASSERT_EQ(got, "before " + want);
      }
}

// A padded field copied whole when every byte is plain text, whatever its
// width, its text's length and wherever a byte that is not plain stands:
// the count is of the bytes before the padding, no byte is read or written
// past the field's width, and a field the copy does not take (no plain
// text, too short or too long) is said as npos.
TEST(LineStarts, PlainFieldsAreCopiedWholeAtAnyWidth) {
  auto plain = [](char c, bool quoted) {
    auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x7F && !(quoted && (c == '"' || c == '\\'));
  };
  for (size_t width = 0; width <= 40; ++width)
    for (size_t kept = 0; kept <= width; ++kept)
      for (size_t k = 0; k <= width; ++k)
        for (char odd : {'\x01', '\x1f', '\x7f', '\x80', '\xff', '"', '\\', 'x', ' '}) {
          std::string text(width, ' ');
          for (size_t i = 0; i < kept; ++i) text[i] = "ab c"[i % 4];
          if (k < width) text[k] = odd;
          // In a block of exactly its size, so that a read past it is seen
          // by the address sanitizer.
          auto field = std::make_unique<char[]>(width);
          std::memcpy(field.get(), text.data(), width);
          size_t want_kept = text.find_last_not_of(' ') + 1;  // npos + 1: none
          for (bool quoted : {false, true}) {
            SCOPED_TRACE(::testing::PrintToString(text) + (quoted ? " quoted" : ""));
            bool all_plain =
                std::all_of(text.begin(), text.end(), [&](char c) { return plain(c, quoted); });
            std::string out(width + 16, '#');
            size_t got = quoted ? pc::copy_plain_field<true>(field.get(), width, out.data())
                                : pc::copy_plain_field<false>(field.get(), width, out.data());
            ASSERT_EQ(out.substr(width), std::string(16, '#'));
            if (width == 0) {
              ASSERT_EQ(got, 0u);
            } else if (!all_plain || width < 4 || width > 32) {
              ASSERT_EQ(got, std::string_view::npos);
            } else {
              ASSERT_EQ(got, want_kept);
              ASSERT_EQ(out.substr(0, got), text.substr(0, got));
            }
          }
        }
}
