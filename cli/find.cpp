// zentrov find: the labels whose text holds a word.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/number_checks.h"
#include "collection/labels.h"
#include "collection/output.h"
#include "collection/voice.h"
#include "collection/walk.h"
#include "exchange/label_json.h"
#include "exchange/label_rows.h"
#include "exchange/search_fold.h"
#include "exchange/shown_text.h"
#include "files/label_file.h"
#include "label/fields.h"
#include "platform/cp437.h"
#include "platform/word_bytes.h"

namespace {

struct find_options {
  std::string text;
  std::vector<std::string> paths;
  bool recursive = false, json = false, exact = false;
  int jobs = 0;
};

// What a file's text must hold for any of its fields to hold the query:
// the query folded, without its trailing blanks (a field's own blanks
// after its text are the record's, not the file's), looked for in the
// whole text folded byte by byte the same way.
struct prefilter {
  std::vector<std::string> needles;  // the query's spellings (search_spellings)
  std::string fold[256];  // a carriage return folds to nothing: no field holds one
  unsigned char single[256];  // the byte a byte folds to, when it is one
  bool widens[256];           // folds to none or two ("\r", "ß" → "ss")
  bool ascii_lowers = false;  // the bytes below 80h fold as A-Z to a-z, the rest as they are
};

// Eight bytes of ASCII with A-Z as a-z.
inline uint64_t lower_ascii(uint64_t w) {
  using pc::byte_highs, pc::byte_ones;
  // Bytes from 'A' to 'Z' get 20h added.
  uint64_t from_a = w + byte_ones * (0x80 - 'A');
  uint64_t past_z = w + byte_ones * (0x80 - 'Z' - 1);
  return w | (((from_a & ~past_z) & byte_highs) >> 2);
}

// Eight bytes of ASCII folded at once when none of them is a carriage
// return. False (nothing written) for any other word.
inline bool fold_ascii_word(const char* in, char* out) {
  uint64_t w;
  std::memcpy(&w, in, 8);
  if ((w & pc::byte_highs) || pc::bytes_equal(w, '\r')) return false;
  w = lower_ascii(w);
  std::memcpy(out, &w, 8);
  return true;
}

bool may_match(std::string_view text, const prefilter& p, std::string& folded) {
  if (folded.size() < text.size() * 2) folded.resize(text.size() * 2);
  char* out = folded.data();
  const char* in = text.data();
  const char* end = in + text.size();
  while (in < end) {
    if (p.ascii_lowers && end - in >= 8 && fold_ascii_word(in, out)) {
      in += 8;
      out += 8;
      continue;
    }
    auto b = static_cast<unsigned char>(*in++);
    if (!p.widens[b]) {
      *out++ = static_cast<char>(p.single[b]);
    } else {
      for (char f : p.fold[b]) *out++ = f;
    }
  }
  size_t n = static_cast<size_t>(out - folded.data());
  for (const std::string& needle : p.needles)
    if (::memmem(folded.data(), n, needle.data(), needle.size())) return true;
  return false;
}

// One run of find, step by step: the query folded and its spellings; the
// fields it looks in; each file's text looked at as it is where it can
// be (folded at once, its lines found, each hit placed in its field),
// else its label decoded and searched field by field; each hit said in
// its chunk's block; the files said in order. As grep: 0 when something
// matched, 1 when nothing did, 2 when a file or folder could not be read.
class find_run {
 public:
  explicit find_run(const find_options& c);
  int run();

 private:
  // Each file's matches are made one after the other in its chunk's block
  // (in JSON each starts with ",\n") and written with the chunk; a file's
  // slot keeps how many, and its name for the message JSON may need.
  struct file_found {
    std::string name;
    int count = 0;
    // The file's name as it is said, made on its first match (emptied by
    // the look), in room the slot keeps from lap to lap: not a string
    // made and freed a file.
    std::string shown;
  };
  // A field find looks in, with its words and what stands around them
  // (": words: ").
  struct searched_field {
    const label_field* field;
    std::string words;
  };
  // A file's text folded, with where its lines start (as many as a label
  // has, and the one after).
  static constexpr size_t most_lines = label_file_lines + 1;
  struct folded_lines {
    size_t starts[most_lines + 1];
    size_t lines = 1;
  };

  bool contains(const char* field) const;
  void holding(const label_record& l, bool (&hit)[128]) const;
  void write_hit(size_t slot, const std::string& file, size_t k, std::string_view bytes);
  void search_label(size_t slot, const std::string& file, const label_record& l);
  // The look at a file's text, before it is decoded.
  text_seen look(size_t slot, const std::string& file, std::string_view text, std::string& folded);
  bool fold_text(std::string_view text, char* out, folded_lines& f) const;
  void find_hits(size_t slot, std::string_view folded);
  static bool loads(std::string_view text, const folded_lines& f);
  void say_hits_on_lines(size_t slot, const std::string& file, std::string_view text,
                         const folded_lines& f);
  void emit(size_t slot);

  const find_options& c_;
  int status_ = 0;
  bool matched_ = false;
  // The query as the labels hold text (transliterated into the code
  // page), folded the same way as each field.
  std::string needle_;
  prefilter p_;
  std::vector<std::string> spellings_;
  std::vector<file_found> found_ = std::vector<file_found>(in_order_batch);
  chunk_rows rows_out_;
  std::vector<std::vector<std::pair<size_t, size_t>>> hits_of_ =
      std::vector<std::vector<std::pair<size_t, size_t>>>(in_order_batch);
  // The fields find looks in, in the order it says them (the label's own
  // text and the sides' titles and artists first, then the songs); for
  // each byte of the record the one of them it belongs to (none: -1).
  std::vector<searched_field> order_;
  std::vector<signed char> field_at_ = std::vector<signed char>(sizeof(label_record), -1);
  // The line of the label file each searched field is on (1 ... 68; the
  // header is line 0), and the field on each line.
  std::vector<int> order_of_line_ = std::vector<int>(label_file_lines, -1), line_of_order_;
  // The text looked at as it is, when it can be: folded byte for byte,
  // searched once, each hit placed on its line and so in its field. That
  // is the decoded field's search when no byte folds to none or two,
  // every carriage return ends a line (one inside a line is dropped by
  // the loader), no NUL cuts a line short and the text ends in no blank
  // (which a short line's field would have after it). Else the label is
  // decoded and searched field by field.
  bool as_it_is_;
};

find_run::find_run(const find_options& c) : c_(c), rows_out_(c.json) {
  auto fold = c.exact ? case_fold : search_fold;
  needle_ = fold(pc::cp437_from_utf8(c.text, false));
  spellings_ = c.exact ? std::vector<std::string>{needle_} : search_spellings(needle_);
  for (const std::string& s : spellings_)
    p_.needles.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
  for (int b = 0; b < 256; ++b) {
    p_.fold[b] = b == '\r' ? std::string() : fold(std::string(1, static_cast<char>(b)));
    p_.widens[b] = p_.fold[b].size() != 1;
    p_.single[b] = p_.widens[b] ? 0 : static_cast<unsigned char>(p_.fold[b][0]);
  }
  p_.ascii_lowers = true;
  for (int b = 0; b < 0x80; ++b)
    if (b != '\r' && (p_.widens[b] || p_.single[b] != (b >= 'A' && b <= 'Z' ? b + 0x20 : b)))
      p_.ascii_lowers = false;
  for (bool songs : {false, true})
    for (const label_field& f : label_fields())
      if (f.searched() && (f.song >= 0) == songs) {
        std::string quoted;
        json_quote(quoted, f.words());
        order_.push_back({&f, c.json ? ",\n  \"where\": " + quoted + ",\n  \"text\": "
                                     : ": " + f.words() + ": "});
      }
  static_assert(sizeof(label_record) < 4096);
  label_record probe;
  for (size_t k = 0; k < order_.size(); ++k) {
    size_t from = static_cast<size_t>(order_[k].field->in(probe) - reinterpret_cast<char*>(&probe));
    for (int b = 0; b < order_[k].field->width; ++b)
      field_at_[from + static_cast<size_t>(b)] = static_cast<signed char>(k);
  }
  line_of_order_.assign(order_.size(), -1);
  for (size_t line = 0; line < label_file_order().size(); ++line)
    for (size_t k = 0; k < order_.size(); ++k)
      if (label_file_order()[line] == order_[k].field) {
        order_of_line_[line + 1] = static_cast<int>(k);
        line_of_order_[k] = static_cast<int>(line + 1);
      }
  as_it_is_ = !needle_.empty() && needle_.back() != ' ' &&
              needle_.find_first_of("\r\n") == std::string::npos;
}

// A field folded byte by byte the same way (it holds no carriage return),
// into a buffer of its own: a field is at most 30 bytes, each folding to
// two at most.
bool find_run::contains(const char* field) const {
  char folded[2 * 64];
  char* out = folded;
  for (const char* f = field; *f && out < folded + sizeof folded - 1; ++f) {
    auto b = static_cast<unsigned char>(*f);
    if (!p_.widens[b])
      *out++ = static_cast<char>(p_.single[b]);
    else
      for (char x : p_.fold[b]) *out++ = x;
  }
  size_t n = static_cast<size_t>(out - folded);
  for (const std::string& s : spellings_)
    if (::memmem(folded, n, s.data(), s.size())) return true;
  return false;
}

// Which fields hold the text. The record is folded whole and searched
// once when each of its bytes folds to one (a hit cannot run past a
// field's NUL: the text holds none, and a field holds no NUL before its
// own); else field by field.
void find_run::holding(const label_record& l, bool (&hit)[128]) const {
  std::fill(std::begin(hit), std::end(hit), false);
  const char* rec = reinterpret_cast<const char*>(&l);
  char folded[sizeof(label_record)];
  bool one_to_one = true;
  for (size_t i = 0; i < sizeof(label_record);) {
    if (p_.ascii_lowers && i + 8 <= sizeof(label_record) && fold_ascii_word(rec + i, folded + i)) {
      i += 8;
      continue;
    }
    auto b = static_cast<unsigned char>(rec[i]);
    if (p_.widens[b]) {
      one_to_one = false;
      break;
    }
    folded[i++] = static_cast<char>(p_.single[b]);
  }
  if (!one_to_one) {
    for (size_t k = 0; k < order_.size(); ++k) hit[k] = contains(order_[k].field->in(l));
    return;
  }
  for (const std::string& s : spellings_)
    for (const char* at = folded;;) {
      size_t left = sizeof(label_record) - static_cast<size_t>(at - folded);
      at = static_cast<const char*>(::memmem(at, left, s.data(), s.size()));
      if (!at) break;
      int k = field_at_[static_cast<size_t>(at - folded)];
      if (k >= 0) hit[k] = true;
      ++at;
    }
}

// One field that holds the text, said in the slot's chunk's block: its
// text is the field's bytes (code page 437) without the blanks after
// them. The file's name as it is said is made on the first.
void find_run::write_hit(size_t slot, const std::string& file, size_t k, std::string_view bytes) {
  std::string& shown = found_[slot].shown;
  if (shown.empty()) {
    if (c_.json)
      shown = json_name(file);
    else
      append_shown_text(shown, file);
  }
  const std::string& words = order_[k].words;
  // The text: three bytes of UTF-8 a byte at most, and in JSON each of
  // those escaped in two; the JSON around it a few dozen more.
  row_block& block = rows_out_.of(slot);
  char* q = block.space_for(shown.size() + words.size() + 6 * bytes.size() + 32);
  auto put = [&](std::string_view text) {
    std::memcpy(q, text.data(), text.size());
    q += text.size();
  };
  if (c_.json) {
    put(",\n{\n  \"file\": ");
    put(shown);
    put(words);
    std::string quoted;
    json_quote(quoted, pc::cp437_to_utf8(pc::without_trailing_blanks(bytes)));
    put(quoted);
    put("\n}");
  } else {
    put(shown);
    put(words);
    q = pc::put_field_as_utf8(q, bytes);
    *q++ = '\n';
  }
  block.commit(q);
  ++found_[slot].count;
}

void find_run::search_label(size_t slot, const std::string& file, const label_record& l) {
  file_found& r = found_[slot];
  bool hit[128];
  holding(l, hit);
  for (size_t k = 0; k < order_.size(); ++k)
    if (hit[k]) write_hit(slot, file, k, order_[k].field->in(l));
  if (r.count && c_.json) r.name = file;
}

// The text folded into out, eight bytes at a time where they are ASCII,
// the line starts noted on the way. False where it cannot be looked at as
// it is (a byte that folds to none or two, a NUL, a carriage return
// inside a line).
bool find_run::fold_text(std::string_view text, char* out, folded_lines& f) const {
  size_t n = text.size();
  const char* in = text.data();
  f.starts[0] = 0;
  f.lines = 1;
  auto line_feed_at = [&](size_t i) {
    if (f.lines <= most_lines) f.starts[f.lines++] = i + 1;
  };
  auto one_byte = [&](size_t i) {
    auto b = static_cast<unsigned char>(in[i]);
    if (b == '\n') line_feed_at(i);
    if (b == '\r') {
      if (i + 1 < n && in[i + 1] != '\n') return false;
      out[i] = '\r';
    } else if (b == 0 || p_.widens[b]) {
      return false;
    } else {
      out[i] = static_cast<char>(p_.single[b]);
    }
    return true;
  };
  // ASCII text 32 bytes at a time where the processor can; else, and for
  // any other text, a word or a byte at a time.
  bool folded_fast =
      p_.ascii_lowers && pc::fold_ascii_lines(text, out, f.starts, most_lines + 1, f.lines);
  size_t i = folded_fast ? n : 0;
  if (!folded_fast) f.lines = 1;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, in + i, 8);
    if (!p_.ascii_lowers || (w & pc::byte_highs) || pc::zero_bytes(w)) {
      for (size_t k = i; k < i + 8; ++k)
        if (!one_byte(k)) return false;
      continue;
    }
    for (uint64_t lf = pc::bytes_equal(w, '\n'); lf; lf &= lf - 1)
      line_feed_at(i + pc::first_marked(lf));
    for (uint64_t cr = pc::bytes_equal(w, '\r'); cr; cr &= cr - 1) {
      size_t at = i + pc::first_marked(cr);
      if (at + 1 < n && in[at + 1] != '\n') return false;
    }
    w = lower_ascii(w);
    std::memcpy(out + i, &w, 8);
  }
  for (; i < n; ++i)
    if (!one_byte(i)) return false;
  return true;
}

// Every place of every spelling in the folded text: (place, length).
void find_run::find_hits(size_t slot, std::string_view folded) {
  std::vector<std::pair<size_t, size_t>>& hits = hits_of_[slot];
  hits.clear();
  for (const std::string& s : spellings_) {
    size_t places[64];
    size_t count = pc::find_places(folded, s, places, 64);
    if (count <= 64) {
      for (size_t k = 0; k < count; ++k) hits.emplace_back(places[k], s.size());
    } else {
      std::vector<size_t> many(count);
      pc::find_places(folded, s, many.data(), count);
      for (size_t at : many) hits.emplace_back(at, s.size());
    }
  }
}

// A label file: 69 lines, then one that starts "EOF" (carriage returns
// not counted) and ends with a line feed. Else the loader's check says
// what is wrong.
bool find_run::loads(std::string_view text, const folded_lines& f) {
  if (f.lines < static_cast<size_t>(label_file_lines) + 1) return false;
  static constexpr char opening[] = "EOF";
  size_t got = 0;
  for (size_t k = f.starts[label_file_lines - 1]; k < f.starts[label_file_lines] && got < 3; ++k) {
    if (text[k] == '\r') continue;
    if (text[k] != opening[got]) return false;
    ++got;
  }
  return got == 3;
}

// Each hit placed on its line and so in its field (when it lies within
// the field's width), and each field hit said once, in the fields' order.
void find_run::say_hits_on_lines(size_t slot, const std::string& file, std::string_view text,
                                 const folded_lines& f) {
  // The fields hit, a bit each: taken in order without a turn for each
  // field missed.
  uint64_t hit[2] = {0, 0};
  // Each hit's line, the last that starts at or before it: a spelling's
  // places come in order, so the lines are walked on, not searched (a
  // search's turns cannot be foreseen), from the first again for the next
  // spelling's.
  size_t at_line = 0, last_place = 0;
  for (auto [place, length] : hits_of_[slot]) {
    if (place < last_place) at_line = 0;
    last_place = place;
    while (at_line + 1 < f.lines && f.starts[at_line + 1] <= place) ++at_line;
    size_t line = at_line;
    if (line + 1 >= f.lines || order_of_line_[line] < 0) continue;
    auto k = static_cast<size_t>(order_of_line_[line]);
    if (place - f.starts[line] + length <= static_cast<size_t>(order_[k].field->width))
      hit[k / 64] |= uint64_t{1} << (k % 64);
  }
  for (size_t half = 0; half < 2; ++half)
    for (uint64_t bits = hit[half]; bits; bits &= bits - 1) {
      size_t k = half * 64 + static_cast<size_t>(std::countr_zero(bits));
      auto line = static_cast<size_t>(line_of_order_[k]);
      size_t from = f.starts[line], to = f.starts[line + 1] - 1;  // to its line feed
      if (to > from && text[to - 1] == '\r') --to;
      write_hit(slot, file, k,
                text.substr(from, std::min(to - from, static_cast<size_t>(order_[k].field->width))));
    }
}

text_seen find_run::look(size_t slot, const std::string& file, std::string_view text,
                         std::string& folded) {
  file_found& r = found_[slot];
  r.count = 0;
  r.shown.clear();
  if (needle_.empty()) return text_seen::skip;
  if (!as_it_is_) return may_match(text, p_, folded) ? text_seen::decode : text_seen::skip;
  if (folded.size() < text.size()) folded.resize(text.size());
  folded_lines f;
  if (!fold_text(text, folded.data(), f)) return text_seen::decode;
  find_hits(slot, std::string_view(folded.data(), text.size()));
  // Without a hit the look has seen all that the loader's check would.
  if (hits_of_[slot].empty()) return loads(text, f) ? text_seen::skip_loads : text_seen::skip;
  if (!loads(text, f)) return text_seen::skip;
  say_hits_on_lines(slot, file, text, f);
  if (r.count && c_.json) r.name = file;
  return text_seen::done;
}

void find_run::emit(size_t slot) {
  file_found& r = found_[slot];
  if (!r.count) return;
  if (c_.json && !is_utf8(r.name))
    for (int k = 0; k < r.count; ++k) say(r.name + ": the name is no UTF-8; JSON carries it with U+FFFD");
  matched_ = true;
}

int find_run::run() {
  stdout_in_blocks();
  if (c_.json) std::fputs("[", stdout);
  // A file's matches can be many rows: a quarter of list's window keeps
  // the rows in hand of a million files within the bound of a list.
  for_each_in_order(
      c_.paths, c_.recursive, c_.jobs, status_,
      [this](size_t slot, const std::string& file, std::string_view text, std::string& folded) {
        return look(slot, file, text, folded);
      },
      [this](size_t slot, const std::string& file, const label_record& l) {
        search_label(slot, file, l);
      },
      [this](size_t slot) { emit(slot); }, {}, [this](size_t k) { rows_out_.write(k); },
      in_order_batch / 4);
  rows_out_.drain();
  if (c_.json) std::fputs(rows_out_.any() ? "\n]\n" : "]\n", stdout);
  // Said even when a file already failed the command.
  bool written = worked_or_said(rows_out_.written());
  if (status_ || !written) return 2;
  return matched_ ? 0 : 1;
}

int run_find(const find_options& c) { return find_run(c).run(); }

}  // namespace

command find_command_entry() {
  return {"find", "Labels whose owner, titles, artists or songs contain the words",
          [](CLI::App& app) -> command_run {
            auto c = std::make_shared<find_options>();
            app.add_flag("-r", c->recursive, "Walk subfolders");
            app.add_flag("--json", c->json, "JSON");
            app.add_option("--jobs", c->jobs,
                           "Files read at once (default: one a core, but the writer's past four, "
                           "at most 16; 64 while the files come from the disk)")
                ->check(whole_number(1, 256));
            app.add_flag("--exact", c->exact,
                         "Accents matter (else \"motorhead\" finds \"Mot\u00f6rhead\"); case "
                         "never does");
            app.add_option("text", c->text, "Text to look for (any case)")->required();
            app.add_option("paths", c->paths, "Folders or label files (default .)");
            return [c](const shared_options&) { return run_find(*c); };
          }};
}
