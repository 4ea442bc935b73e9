// zentrov find: the labels whose text holds a word.
#include <cstdio>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "exchange/label_json.h"
#include "exchange/label_text.h"
#include "exchange/search_fold.h"
#include "exchange/shown_text.h"
#include "label/fields.h"
#include "platform/cp437.h"

#include <nlohmann/json.hpp>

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

// Eight bytes of ASCII folded at once when none of them is a carriage
// return: A-Z to a-z. False (nothing written) for any other word.
inline bool fold_ascii_word(const char* in, char* out) {
  uint64_t w;
  std::memcpy(&w, in, 8);
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  if (w & highs) return false;
  uint64_t cr = w ^ (ones * '\r');
  if ((cr - ones) & ~cr & highs) return false;
  // Bytes from 'A' to 'Z' get 20h added.
  uint64_t from_a = w + ones * (0x80 - 'A');
  uint64_t past_z = w + ones * (0x80 - 'Z' - 1);
  uint64_t upper = (from_a & ~past_z) & highs;
  w |= upper >> 2;
  std::memcpy(out, &w, 8);
  return true;
}

bool may_match(std::string_view text, const void* context, std::string& folded) {
  const auto& p = *static_cast<const prefilter*>(context);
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

// As grep: 0 when something matched, 1 when nothing did, 2 when a file or
// folder could not be read.
int run_find(const find_options& c) {
  stdout_in_blocks();
  int status = 0;
  bool matched = false;
  // The query as the labels hold text (transliterated into the code page),
  // folded the same way as each field.
  auto fold = c.exact ? case_fold : search_fold;
  std::string needle = fold(pc::cp437_from_utf8(c.text, false));
  prefilter p;
  std::vector<std::string> spellings =
      c.exact ? std::vector<std::string>{needle} : search_spellings(needle);
  for (const std::string& s : spellings) p.needles.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
  for (int b = 0; b < 256; ++b) {
    p.fold[b] = b == '\r' ? std::string() : fold(std::string(1, static_cast<char>(b)));
    p.widens[b] = p.fold[b].size() != 1;
    p.single[b] = p.widens[b] ? 0 : static_cast<unsigned char>(p.fold[b][0]);
  }
  // A field folded byte by byte the same way (it holds no carriage
  // return), into a buffer of the caller's: a field is at most 30 bytes,
  // each folding to two at most.
  auto contains = [&](const char* field) {
    char folded[2 * 64];
    char* out = folded;
    for (const char* f = field; *f && out < folded + sizeof folded - 1; ++f) {
      auto b = static_cast<unsigned char>(*f);
      if (!p.widens[b])
        *out++ = static_cast<char>(p.single[b]);
      else
        for (char x : p.fold[b]) *out++ = x;
    }
    size_t n = static_cast<size_t>(out - folded);
    for (const std::string& s : spellings)
      if (::memmem(folded, n, s.data(), s.size())) return true;
    return false;
  };
  p.ascii_lowers = true;
  for (int b = 0; b < 0x80; ++b)
    if (b != '\r' && (p.widens[b] || p.single[b] != (b >= 'A' && b <= 'Z' ? b + 0x20 : b)))
      p.ascii_lowers = false;
  bool first = true;
  if (c.json) std::fputs("[", stdout);
  // Each file's matches written out one after the other (in JSON each
  // starts with ",\n"), how many, and its name for the message JSON may
  // need.
  struct file_found {
    std::string out, name;
    int count = 0;
  };
  std::vector<file_found> found(in_order_batch);
  // The fields find looks in, in the order it says them (the label's own
  // text and the sides' titles and artists first, then the songs), each
  // with its words; and for each byte of the record the one of them it
  // belongs to (none: -1).
  struct searched_field {
    const label_field* field;
    std::string words, json_words;
  };
  std::vector<searched_field> order;
  for (bool songs : {false, true})
    for (const label_field& f : label_fields())
      if (f.searched() && (f.song >= 0) == songs) {
        std::string quoted;
        json_quote(quoted, f.words());
        order.push_back({&f, f.words(), quoted});
      }
  static_assert(sizeof(label_record) < 4096);
  std::vector<signed char> field_at(sizeof(label_record), -1);
  {
    label_record probe;
    for (size_t k = 0; k < order.size(); ++k) {
      size_t from = static_cast<size_t>(order[k].field->in(probe) - reinterpret_cast<char*>(&probe));
      for (int b = 0; b < order[k].field->width; ++b) field_at[from + static_cast<size_t>(b)] = static_cast<signed char>(k);
    }
  }
  // Which fields hold the text. The record is folded whole and searched
  // once when each of its bytes folds to one (a hit cannot run past a
  // field's NUL: the text holds none, and a field holds no NUL before its
  // own); else field by field.
  auto holding = [&](const label_record& l, bool (&hit)[128]) {
    std::fill(std::begin(hit), std::end(hit), false);
    const char* rec = reinterpret_cast<const char*>(&l);
    char folded[sizeof(label_record)];
    bool one_to_one = true;
    for (size_t i = 0; i < sizeof(label_record);) {
      if (p.ascii_lowers && i + 8 <= sizeof(label_record) && fold_ascii_word(rec + i, folded + i)) {
        i += 8;
        continue;
      }
      auto b = static_cast<unsigned char>(rec[i]);
      if (p.widens[b]) {
        one_to_one = false;
        break;
      }
      folded[i++] = static_cast<char>(p.single[b]);
    }
    if (!one_to_one) {
      for (size_t k = 0; k < order.size(); ++k) hit[k] = contains(order[k].field->in(l));
      return;
    }
    for (const std::string& s : spellings)
      for (const char* at = folded;;) {
        size_t left = sizeof(label_record) - static_cast<size_t>(at - folded);
        at = static_cast<const char*>(::memmem(at, left, s.data(), s.size()));
        if (!at) break;
        int k = field_at[static_cast<size_t>(at - folded)];
        if (k >= 0) hit[k] = true;
        ++at;
      }
  };
  auto work = [&](size_t slot, const std::string& file, const label_record& l) {
    file_found& r = found[slot];
    r.out.clear();
    r.count = 0;
    if (needle.empty()) return;
    bool hit[128];
    holding(l, hit);
    std::string shown;  // the file's name, made on its first match
    for (size_t k = 0; k < order.size(); ++k) {
      if (!hit[k]) continue;
      const char* field = order[k].field->in(l);
      if (c.json) {
        r.out += ",\n{\n  \"file\": ";
        if (shown.empty()) shown = json_name(file);
        r.out += shown;
        r.out += ",\n  \"where\": ";
        r.out += order[k].json_words;
        r.out += ",\n  \"text\": ";
        json_quote(r.out, field_text(field));
        r.out += "\n}";
      } else {
        if (shown.empty()) shown = shown_text(file);
        r.out += shown;
        r.out += ": ";
        r.out += order[k].words;
        r.out += ": ";
        append_field_text(r.out, field);
        r.out += '\n';
      }
      ++r.count;
    }
    if (r.count && c.json) r.name = file;
  };
  auto emit = [&](size_t slot) {
    file_found& r = found[slot];
    if (!r.count) return;
    if (c.json && !is_utf8(r.name))
      for (int k = 0; k < r.count; ++k)
        say(r.name + ": the name is no UTF-8; JSON carries it with U+FFFD");
    // The first record of all goes without its comma.
    size_t from = c.json && first ? 1 : 0;
    std::fwrite(r.out.data() + from, 1, r.out.size() - from, stdout);
    first = false;
    matched = true;
  };
  for_each_in_order(c.paths, c.recursive, c.jobs, status,
                    p.needles[0].empty() ? nullptr : may_match, &p, work, emit);
  if (c.json) std::fputs(first ? "]\n" : "\n]\n", stdout);
  if (status) return 2;
  return matched ? 0 : 1;
}

}  // namespace

command find_command_entry() {
  return {"find", "Labels whose owner, titles, artists or songs contain the words",
          [](CLI::App& app) -> command_run {
            auto c = std::make_shared<find_options>();
            app.add_flag("-r", c->recursive, "Walk subfolders");
            app.add_flag("--json", c->json, "JSON");
            app.add_option("--jobs", c->jobs, "Files read at once (default: one a core, at most 16, and more while the files come from the disk)")
                ->check(CLI::Range(1, 256));
            app.add_flag("--exact", c->exact,
                         "Accents matter (else \"motorhead\" finds \"Mot\u00f6rhead\"); case "
                         "never does");
            app.add_option("text", c->text, "Text to look for (any case)")->required();
            app.add_option("paths", c->paths, "Folders or label files (default .)");
            return [c](const shared_options&) { return run_find(*c); };
          }};
}
