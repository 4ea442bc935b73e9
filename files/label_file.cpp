#include "files/label_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "label/fields.h"
#include "label/label.h"
#include "label/text.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/dos_file.h"
#include "platform/private_folder.h"
#include "platform/safe_file.h"
#include "platform/word_bytes.h"

namespace {

constexpr const char* header_format = "Vorquelimbandrostezanuphyl Label File - Version %s";
constexpr const char* version = "1.00";

}  // namespace

std::vector<label_line> label_file_fields(label_record& l) {
  std::vector<label_line> out;
  for (const label_field* f : label_file_order()) out.push_back({f->in(l), f->width});
  return out;
}

std::vector<std::string> label_encode(const label_record& label) {
  char header[64];
  std::snprintf(header, sizeof header, header_format, version);
  std::vector<std::string> lines = {header};
  label_record copy = label;
  for (const label_line& l : label_file_fields(copy)) {
    // A Ctrl-Z inside a line would end the file for every reader after.
    std::string line_text(l.field);
    std::replace(line_text.begin(), line_text.end(), '\x1a', ' ');
    lines.push_back(std::move(line_text));
  }
  lines.emplace_back("EOF");
  return lines;
}

std::string label_file_bytes(const label_record& label) {
  std::string out;
  for (const std::string& line : label_encode(label)) out += line + "\r\n";
  return out;
}

namespace {

// The loader's and the saver's words, the screens' own.
constexpr const char* cannot_open = " Can't open label file. ";
constexpr const char* cannot_read = " Can't read label file. ";
constexpr const char* cannot_write = " Can't write label file. ";
constexpr const char* unexpected_eof = " Unexpected eof encountered. ";

}  // namespace

std::string label_file_text(std::string_view raw, bool* was_utf8) {
  std::string bytes;
  bytes.reserve(raw.size());
  bool high = false;
  for (char c : raw) {
    if (c == '\r') continue;
    if (c == '\x1a') break;
    high = high || (c & 0x80) != 0;
    bytes += c;
  }
  // Written by a text editor in UTF-8 ("Mot\xc3\xb6rhead"): turned into the
  // code page first. Code page bytes are almost never valid UTF-8 with
  // multi-byte characters in it, and such a file is read as it is.
  bool utf8 = high && pc::valid_utf8(bytes);
  if (was_utf8) *was_utf8 = utf8;
  if (!utf8) return bytes;
  // ASCII (line ends included) as it is; every other character its code
  // page byte, else transliterated.
  std::string cp437;
  for (size_t i = 0; i < bytes.size();) {
    char32_t u = 0;
    size_t n = pc::utf8_character(std::string_view(bytes).substr(i), u);
    if (u < 0x80)
      cp437 += static_cast<char>(u);
    else
      cp437 += pc::cp437_from_utf8(std::string_view(bytes).substr(i, n), false);
    i += n;
  }
  return cp437;
}

pc::result<> label_text_problem(std::string_view text) {
  // As label_decode reads it: 69 lines (the header and the fields), each
  // up to its line feed or the end, then a line that ends with one and
  // starts "EOF" (carriage returns not counted, a Ctrl-Z the end).
  text = text.substr(0, text.find('\x1a'));
  size_t at = 0;
  for (int line = 0; line < label_file_lines - 1 && at < text.size(); ++line) {
    size_t end = text.find('\n', at);
    at = end == std::string_view::npos ? text.size() : end + 1;
  }
  size_t end = at < text.size() ? text.find('\n', at) : std::string_view::npos;
  if (end == std::string_view::npos) return pc::fail(unexpected_eof);
  char first[3];
  size_t n = 0;
  for (size_t i = at; i < end && n < 3; ++i)
    if (text[i] != '\r') first[n++] = text[i];
  if (n < 3 || std::memcmp(first, "EOF", 3) != 0) return pc::fail(cannot_read);
  return {};
}

pc::result<> label_file_save(const std::string& path, const label_record& label,
                             const busy_sign& busy) {
  // The label goes to a file of its own first and replaces the old one
  // only once all 70 lines are safely on the disk.
  pc::file_replacement r;
  if (pc::result<> opened = pc::replacement_open(path, pc::replace_mode::save, r); !opened)
    return pc::failure{cannot_open, path, opened.error().code};
  if (busy) busy(true);
  pc::result<> written = pc::replacement_write(r, label_file_bytes(label));
  if (busy) busy(false);
  if (!written) return pc::failure{cannot_write, path, written.error().code};
  return {};
}

pc::result<> label_file_write(const char* name, const label_record& label,
                              const busy_sign& busy) {
  if (!pc::dos_medium_ready()) return pc::failure{cannot_open, name, errno};
  pc::result<> saved = label_file_save(pc::dos_resolve(name), label, busy);
  if (saved) return saved;
  pc::dos_failed(saved.error().code);
  return pc::failure{saved.error().why, name, saved.error().code};
}

pc::result<> label_file_read(const char* name, label_record& out, bool* was_utf8,
                             const busy_sign& busy) {
  pc::dos_handle f(pc::dos_open(name, "r"));
  if (!f) return pc::failure{cannot_open, name, errno};
  if (busy) busy(true);
  std::string bytes = pc::dos_read_all(f.get(), label_file_most);
  pc::dos_close(f);
  if (busy) busy(false);
  // A label file is a few kilobytes: anything longer is none.
  if (bytes.size() > label_file_most) return pc::fail(cannot_read, name);
  bytes = label_file_text(bytes, was_utf8);
  return label_decode(bytes, out);
}

namespace {

// No carriage return and no NUL in n bytes at p, eight at a time.
bool plain_line(const char* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (pc::zero_bytes(w) | pc::bytes_equal(w, '\r')) return false;
  }
  for (; i < n; ++i)
    if (p[i] == '\r' || p[i] == '\0') return false;
  return true;
}

}  // namespace

bool clean_label_lines(std::string_view text, label_lines& lines) {
  // A file as this program writes it has each field's line as wide as the
  // field: nearly every file has this one shape, and its lines are where
  // the lines of an empty label's file are, found once.
  static const struct written {
    pc::line_shape shape;
    size_t starts[label_file_lines + 1];
    std::pair<uint16_t, uint16_t> bodies[label_file_lines];
  } as_written = [] {
    label_record empty;
    label_clear(&empty, 1);
    std::string bytes = label_file_bytes(empty);
    written w;
    w.shape = pc::shape_of(bytes);
    label_lines found;
    found.text = bytes;
    // (A shape no text has, should that file not be one.)
    if (bytes.size() > UINT16_MAX ||
        !pc::clean_line_starts(bytes, found.starts, label_file_lines + 1)) {
      w.shape.size = SIZE_MAX;
      return w;
    }
    std::copy(std::begin(found.starts), std::end(found.starts), w.starts);
    for (int k = 0; k < label_file_lines; ++k) {
      std::string_view b = found.line(k);
      w.bodies[k] = {static_cast<uint16_t>(b.data() - bytes.data()),
                     static_cast<uint16_t>(b.size())};
    }
    return w;
  }();
  lines.text = text;
  lines.bodies = nullptr;
  if (pc::has_shape(text, as_written.shape)) {
    std::copy(std::begin(as_written.starts), std::end(as_written.starts), lines.starts);
    lines.bodies = as_written.bodies;
  } else if (!pc::clean_line_starts(text, lines.starts, label_file_lines + 1)) {
    return false;
  }
  return lines.line(label_file_lines - 1).substr(0, 3) == "EOF";
}

pc::result<> label_decode(std::string_view text, label_record& out) {
  // Text mode ends at a Ctrl-Z.
  text = text.substr(0, text.find('\x1a'));
  static const label_record cleared = [] {
    label_record l;
    label_clear(&l, 1);
    return l;
  }();
  label_record scratch = cleared;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  // One line as the DOS program read it: up to its line feed, carriage
  // returns dropped, at most label_read_capacity - 1 bytes kept, its text up to
  // a NUL (as the C string it was): the first `most` of them into `into`.
  // False when the text ended first.
  auto next_line = [&](char* into, size_t most, size_t& kept) {
    auto* nl = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    const char* stop = nl ? nl : end;
    size_t n = 0, room = std::min<size_t>(most, label_read_capacity - 1);
    // The line as nearly every file has it: its text, then one carriage
    // return. Copied whole when the part kept holds neither byte that
    // matters; else a byte at a time.
    size_t body = static_cast<size_t>(stop - at);
    if (body > 0 && stop[-1] == '\r') --body;
    if (plain_line(at, std::min(body, room))) {
      n = std::min(body, room);
      std::memcpy(into, at, n);
    } else {
      for (const char* p = at; p < stop && n < room; ++p) {
        if (*p == '\r') continue;
        if (*p == '\0') break;
        into[n++] = *p;
      }
    }
    kept = n;
    at = nl ? nl + 1 : end;
    return nl != nullptr;
  };
  // Where each line goes in the record, found once.
  static const std::vector<std::pair<size_t, int>> places = [] {
    label_record l;
    std::vector<std::pair<size_t, int>> all;
    for (const label_line& line : label_file_fields(l))
      all.emplace_back(static_cast<size_t>(line.field - reinterpret_cast<char*>(&l)), line.width);
    return all;
  }();
  char* base = reinterpret_cast<char*>(&scratch);
  // Nearly every file: each line's text, then at most a carriage return
  // before its line feed, no NUL, and all 70 lines there. Its lines are
  // found eight bytes at a time, and each field is the start of its line.
  label_lines lines;
  if (clean_label_lines(text, lines)) {
    size_t k = 0;
    for (const auto& [offset, width] : places) {
      std::string_view b = lines.field(k++, width);
      std::memcpy(base + offset, b.data(), b.size());
    }
    label_copy(&scratch, &out);
    return {};
  }
  char first[3];
  size_t n = 0;
  next_line(first, 0, n);  // the header says which program wrote it; not checked
  for (const auto& [offset, width] : places) next_line(base + offset, static_cast<size_t>(width), n);
  if (!next_line(first, 3, n)) return pc::fail(unexpected_eof);
  if (n < 3 || std::memcmp(first, "EOF", 3) != 0) return pc::fail(cannot_read);
  label_copy(&scratch, &out);
  return {};
}
