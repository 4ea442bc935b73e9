// Label files: one label as 70 text lines.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

struct label_record;

inline constexpr int label_file_lines = 70;
// Long enough for any line a field keeps; the rest of a longer line is
// read and dropped.
inline constexpr int label_read_capacity = 81;

// The 70 lines of a label's file (header, 68 fields, "EOF"), each written
// with a line end; a Ctrl-Z inside a field is written as a blank.
std::vector<std::string> label_encode(const label_record& label);
// The bytes of a label's file as the program writes it (DOS line ends).
std::string label_file_bytes(const label_record& label);
// A label from the text of a label file, read as text mode reads it
// (carriage returns dropped, a Ctrl-Z the end), into out; else a failure
// whose why is the loader's message (out is then left alone).
pc::result<> label_decode(std::string_view text, label_record& out);

// The text of a label file's bytes as the loader reads them: DOS text
// mode (carriage returns dropped, Ctrl-Z ends it), and a file that is
// UTF-8 text (a text editor's) turned into the code page (was_utf8 says).
std::string label_file_text(std::string_view raw, bool* was_utf8 = nullptr);
// What label_decode would say of text (read the same way), without
// decoding it.
pc::result<> label_text_problem(std::string_view text);
// A label file's text as nearly every file has it: no NUL, each carriage
// return before a line feed, all its lines there and its EOF line right.
// Each field is then the start of its line.
struct label_lines {
  std::string_view text;
  size_t starts[label_file_lines + 1];  // line k from starts[k]; its line feed at starts[k + 1] - 1
  // Of a file of the shape this program writes: where each line's text
  // starts and how long it is, the same for every such file.
  const std::pair<uint16_t, uint16_t>* bodies = nullptr;
  // Line k without its carriage return and line feed.
  std::string_view line(int k) const {
    if (bodies) return {text.data() + bodies[k].first, bodies[k].second};
    size_t from = starts[k], to = starts[k + 1] - 1;  // its line feed
    if (to > from && text[to - 1] == '\r') --to;
    return text.substr(from, to - from);
  }
  // Field k of label_file_order() (line k + 1) as the loader fills it: the
  // line's first bytes, as many as the field is wide.
  std::string_view field(size_t k, int width) const {
    std::string_view b = line(static_cast<int>(k) + 1);
    return {b.data(),
            std::min({b.size(), static_cast<size_t>(width), size_t{label_read_capacity - 1}})};
  }
};
// True with lines set when text (read as label_decode reads it, and
// already ended where text mode ends it: no Ctrl-Z in it) is such a text
// and loads; false for any other (label_decode says what it makes of it).
bool clean_label_lines(std::string_view text, label_lines& lines);
// Files longer than this are none (" Can't read label file. ").
inline constexpr size_t label_file_most = 64 * 1024;

// Told when a file is open and when it is done with, so that a screen may
// show the program at work meanwhile (never when it cannot be opened).
using busy_sign = std::function<void(bool on)>;
// A label file read as File > Load reads it, with no prompt: name as DOS
// names it (found in any case). A failure's why is the loader's words
// (" Can't open label file. ", " Can't read label file. "), its place the
// name. was_utf8, when given, says whether the file was UTF-8 text (a text
// editor's) turned into the code page.
pc::result<> label_file_read(const char* name, label_record& out, bool* was_utf8 = nullptr,
                             const busy_sign& busy = {});
// The one save of a label file, for the editor and the commands: the
// label's bytes to a file of its own first, in place of the one at path
// once all of it is on the disk. A failure's why is the saver's words
// (" Can't open label file. ", " Can't write label file. "), its place the
// path, its code the system's errno.
pc::result<> label_file_save(const std::string& path, const label_record& label,
                             const busy_sign& busy = {});
// The same as File > Save saves it: name as DOS names it (found in any
// case), the disk asked first, a disk that fails the critical error.
pc::result<> label_file_write(const char* name, const label_record& label,
                              const busy_sign& busy = {});

// The 68 field lines of a label in file order, as pointers into it, each
// with the width of its field.
struct label_line {
  char* field;
  int width;
};
std::vector<label_line> label_file_fields(label_record& label);
