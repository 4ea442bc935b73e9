// zentrov list: one line per label file.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/number_checks.h"
#include "collection/labels.h"
#include "collection/output.h"
#include "collection/sorted_rows.h"
#include "collection/voice.h"
#include "collection/walk.h"
#include "exchange/label_csv.h"
#include "exchange/label_json.h"
#include "exchange/label_rows.h"
#include "exchange/label_text.h"
#include "exchange/shown_text.h"
#include "files/label_file.h"
#include "label/fields.h"
#include "platform/cp437.h"
#include "platform/word_bytes.h"

namespace {

struct list_options {
  std::vector<std::string> paths;
  bool recursive = false, json = false, csv = false, csv_raw = false;
  std::string sort;
  int jobs = 0;
};

// A table of up to this many labels is measured on its rows before it is
// shown; a longer one comes out as it is read.
constexpr size_t table_measured_up_to = 1024;

int terminal_width() {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// One run of list, step by step: the columns it shows; each label's row,
// made on the thread that read it (from the decoded label, or straight
// from the file's lines); the rows out in the files' order, to standard
// output or kept; at the end the table or the sorted rows.
class list_run {
 public:
  explicit list_run(const list_options& c);
  int run();

 private:
  // Each label's output as it goes out; kept (with its sort key) only when
  // the order or a table's widths need the whole collection.
  struct row {
    std::string key, text;
    std::vector<std::string> cells;
    std::string bad_name;  // a name JSON cannot carry as it is
  };

  std::vector<std::string> cells(const std::string& file, const label_record& l) const;
  void emit(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
  template <class Field, class Songs>
  void tsv_row(size_t slot, const std::string& file, Field field, Songs songs);
  template <class PutLabel>
  void json_row(size_t slot, const std::string& file, PutLabel put_label, std::string& scratch);
  void put_row(std::string& out, const std::vector<std::string>& r) const;
  // A row from a decoded label (work), or from a file's lines (the looks).
  void make_row(size_t slot, const std::string& file, const label_record& l);
  text_seen json_from_lines(size_t slot, const std::string& file, std::string_view text,
                            std::string& scratch);
  text_seen tsv_from_lines(size_t slot, const std::string& file, std::string_view text);
  size_t print_row(const std::vector<std::string>& r);
  void fit_to_terminal();
  // Before any is read: whether a long table comes out as it is read.
  bool before_reading(const label_names& names);
  void emit_row(size_t slot);
  void finish_table();
  void finish_kept();

  const list_options& c_;
  int status_ = 0;
  std::vector<std::string> head_ = {
      "file", "id", "owner", "side A title", "artist A", "side B title", "artist B", "A", "B"};
  // The fields list shows, with the songs counted after them; the words of
  // a terminal's table and the columns of CSV.
  std::vector<const label_field*> shown_;
  // A name is shown safely in a table or TSV (one file, one row), and in
  // CSV to a terminal (no escape in it reaches the terminal); CSV to a
  // file or a pipe quotes it as RFC 4180 says.
  bool csv_as_is_, table_;
  // The kept rows, in bounded memory: a table's cells each ended by a unit
  // separator (no shown text has one).
  sorted_rows kept_;
  pc::result<> kept_ok_;
  bool keep_;
  // JSON and tab-separated rows, when they are not kept: made in their
  // chunk's block by the thread that reads it, written from there a chunk
  // at a time.
  bool in_blocks_;
  chunk_rows rows_out_;
  size_t tsv_most_;
  std::vector<row> made_ = std::vector<row>(in_order_batch);
  // Written as the JSON tree's dump() writes {"file":...,"label":...}, a
  // label a line, without building either.
  label_json_writer json_{label_json_compact};
  // The table's columns: as wide as their cells, or (streamed) as wide as
  // they can be.
  std::vector<size_t> width_;
  // Whether the table comes out as it is read (set before any is read).
  bool streamed_ = false;
  // The file's lines of each shown field, and of each side's songs and
  // counts (in the file's order).
  std::vector<size_t> line_of_;
  std::vector<size_t> song_lines_of_[2];
  std::vector<int> field_width_;  // of each line's field
  std::vector<size_t> field_at_;  // its place in label_fields()
  // A streamed table's rows, in the order they come, handed to the writer
  // a block at a time (the table is its own progress line).
  row_block table_rows_;
};

list_run::list_run(const list_options& c)
    : c_(c),
      csv_as_is_(c.csv && !::isatty(STDOUT_FILENO)),
      table_(!c.json && !c.csv && ::isatty(STDOUT_FILENO)),
      keep_(table_ || !c.sort.empty()),
      in_blocks_(!keep_ && !c.csv),
      rows_out_(c.json) {
  for (const label_field* f : csv_fields())
    if (f->kind == field_kind::tape_id || f->kind == field_kind::owner ||
        f->kind == field_kind::title || f->kind == field_kind::artist)
      shown_.push_back(f);
  tsv_most_ = tsv_row_most(shown_.size(), label_read_capacity - 1, 0);
  width_.resize(head_.size());
  line_of_.resize(shown_.size());
  for (size_t line = 0; line < label_file_order().size(); ++line) {
    const label_field* f = label_file_order()[line];
    field_width_.push_back(f->width);
    field_at_.push_back(static_cast<size_t>(f - label_fields().data()));
    for (size_t k = 0; k < shown_.size(); ++k)
      if (shown_[k] == f) line_of_[k] = line;
    if (f->song >= 0) song_lines_of_[f->side].push_back(line);
  }
}

std::vector<std::string> list_run::cells(const std::string& file, const label_record& l) const {
  std::vector<std::string> out = {csv_as_is_ ? file : shown_text(file)};
  for (const label_field* f : shown_) out.push_back(field_text(f->in(l)));
  for (int side = 0; side < 2; ++side) out.push_back(std::to_string(songs_on_side(l, side)));
  return out;
}

template <class Field, class Songs>
void list_run::tsv_row(size_t slot, const std::string& file, Field field, Songs songs) {
  size_t most = 4 * file.size() + tsv_most_;
  if (in_blocks_) {
    row_block& b = rows_out_.of(slot);
    b.commit(put_tsv_row(b.space_for(most), file, shown_.size(), field, songs));
    return;
  }
  // Made on the stack, then copied: a slot keeps the room of its rows,
  // not of the longest row there could be (8,192 slots of that are 12 MB).
  char on_stack[4096];
  std::string scratch;
  char* at = on_stack;
  if (most > sizeof on_stack) {
    scratch.resize(most);
    at = scratch.data();
  }
  made_[slot].text.assign(
      at, static_cast<size_t>(put_tsv_row(at, file, shown_.size(), field, songs) - at));
}

template <class PutLabel>
void list_run::json_row(size_t slot, const std::string& file, PutLabel put_label,
                        std::string& scratch) {
  row& r = made_[slot];
  // The thread that writes the rows out reads this one: a store to it
  // when it is empty already would take its line back from that thread's
  // core, a wait for each file. (Only JSON sets bad_name.)
  if (!r.bad_name.empty()) r.bad_name.clear();
  if (!is_utf8(file)) r.bad_name = file;
  // Each row begins with the comma that parts it from the one before; the
  // first is written without it.
  size_t most = json_row_most(json_.most(), file.size());
  if (in_blocks_) {
    row_block& b = rows_out_.of(slot);
    b.commit(put_json_row(b.space_for(most), file, put_label));
    return;
  }
  // Else made in room that only grows.
  scratch.resize(std::max(scratch.size(), most));
  char* q = put_json_row(scratch.data(), file, put_label);
  std::string_view text(scratch.data(), static_cast<size_t>(q - scratch.data()));
  // Made in the thread's own buffer, then copied: the rows are kept, and a
  // slot's string is given about the room its text needs (a string that
  // grows as it is written doubles).
  constexpr size_t spare = 128;
  if (r.text.capacity() < text.size() || r.text.capacity() > text.size() + 4 * spare) {
    std::string fitted;
    fitted.reserve(text.size() + spare);
    r.text.swap(fitted);
  }
  r.text.assign(text);
}

// A row's line, its cells cut or padded to their columns, put after out.
void list_run::put_row(std::string& out, const std::vector<std::string>& r) const {
  size_t from = out.size();
  for (size_t k = 0; k < r.size(); ++k) {
    if (k) out += "  ";
    put_cell(out, r[k], width_[k]);
  }
  size_t end = out.find_last_not_of(' ');
  out.resize(end == std::string::npos || end < from ? from : end + 1);
  out += '\n';
}

void list_run::make_row(size_t slot, const std::string& file, const label_record& l) {
  row& r = made_[slot];
  // Cleared, not made anew: each slot keeps its room from label to label.
  r.key.clear();
  r.text.clear();
  r.cells.clear();
  r.bad_name.clear();
  if (c_.sort == "id") r.key = sorted_rows::number_key(field_number(l.tape_id));
  if (c_.sort == "title")
    for (unsigned char ch : std::string(l.title_a)) r.key += static_cast<char>(pc::cp437_fold(ch));
  if (c_.sort == "name") r.key = file;
  if (table_ && streamed_) {
    // The line itself made here, on the reader's thread; the slot keeps
    // the line alone (8,192 slots of cells were 7 MB).
    put_row(r.text, cells(file, l));
  } else if (table_) {
    r.cells = cells(file, l);
  } else if (c_.json) {
    std::string scratch;
    json_row(slot, file, [&](char* out) { return json_.put(out, l); }, scratch);
  } else if (c_.csv) {
    r.text = csv_row(cells(file, l), c_.csv_raw);
  } else {
    tsv_row(
        slot, file, [&](size_t k) { return std::string_view(shown_[k]->in(l)); },
        [&](int side) { return songs_on_side(l, side); });
  }
}

// JSON of nearly every file straight from its lines, not its decoded
// label; any other file is decoded.
text_seen list_run::json_from_lines(size_t slot, const std::string& file, std::string_view text,
                                    std::string& scratch) {
  label_lines lines;
  if (!clean_label_lines(text, lines)) return text_seen::decode;
  std::string_view texts[label_field_count];
  for (size_t line = 0; line < field_at_.size(); ++line) {
    std::string_view bytes = lines.field(line, field_width_[line]);
    std::string_view& to = texts[field_at_[line]];
    // A field on two lines (the equalisation) is the later line laid over
    // the earlier: the decoder's to make of a shorter one.
    if (bytes.size() < to.size()) return text_seen::decode;
    to = bytes;
  }
  json_row(slot, file, [&](char* out) { return json_.put(out, texts); }, scratch);
  return text_seen::done;
}

// The same for a tab-separated row.
text_seen list_run::tsv_from_lines(size_t slot, const std::string& file, std::string_view text) {
  label_lines lines;
  if (!clean_label_lines(text, lines)) return text_seen::decode;
  // The row goes straight into its chunk's block (in_blocks): its slot's
  // row is not touched, nor its line taken from another core.
  auto field = [&](size_t line) { return lines.field(line, field_width_[line]); };
  // The songs up to the last one whose title or count is not blank.
  auto songs = [&](int side) {
    const std::vector<size_t>& at = song_lines_of_[side];
    size_t n = at.size();
    while (n > 0 && pc::all_blanks(field(at[n - 1])) && pc::all_blanks(field(at[n - 2]))) n -= 2;
    return static_cast<int>(n / 2);
  };
  tsv_row(slot, file, [&](size_t k) { return field(line_of_[k]); }, songs);
  return text_seen::done;
}

size_t list_run::print_row(const std::vector<std::string>& r) {
  std::string line;
  put_row(line, r);
  emit(line);
  return line.size();
}

// A table fitted to the terminal: the text columns give way first, the
// widest of them each time, then the file names.
void list_run::fit_to_terminal() {
  size_t last_text = head_.size() - 3;  // the columns before the song counts
  auto total = [&] {
    size_t t = 0;
    for (size_t w : width_) t += w + 2;
    return t - 2;
  };
  size_t room = static_cast<size_t>(terminal_width());
  auto give_way = [&](size_t from, size_t to, size_t least) {
    while (total() > room) {
      auto widest = std::max_element(width_.begin() + static_cast<long>(from),
                                     width_.begin() + static_cast<long>(to) + 1);
      if (*widest <= least) return;
      --*widest;
    }
  };
  // Owner ... side B artist (the tape id stays whole), then the file.
  size_t from = head_.size() > 1 && head_[1] == "id" ? 2 : 1;
  if (from <= last_text) give_way(from, last_text, 8);
  give_way(0, 0, 12);  // file
  if (from <= last_text) give_way(from, last_text, 4);  // a very narrow terminal
  give_way(0, 0, 6);
  print_row(head_);
}

// A table of more than table_measured_up_to labels is written as they
// come: each column as wide as its cells can be (a field's width, the
// longest name, two digits), every column there. A few are measured on
// themselves, the columns no row uses left out.
bool list_run::before_reading(const label_names& names) {
  if (!table_ || !c_.sort.empty() || names.size() <= table_measured_up_to) return true;
  streamed_ = true;
  stdout_in_blocks(true);
  width_[0] = display_width(head_[0]);
  std::string path;
  for (size_t i = 0; i < names.size(); ++i) {
    names.path(i, path);
    width_[0] = std::max(width_[0], display_width(shown_text(path)));
  }
  for (size_t k = 0; k < shown_.size(); ++k)
    width_[k + 1] = std::max(display_width(head_[k + 1]), static_cast<size_t>(shown_[k]->width));
  width_[head_.size() - 2] = width_[head_.size() - 1] = 2;
  fit_to_terminal();
  return false;
}

void list_run::emit_row(size_t slot) {
  row& r = made_[slot];
  if (c_.json && !r.bad_name.empty())
    say(r.bad_name + ": the name is no UTF-8; JSON carries it with U+FFFD");
  if (streamed_) {
    char* at = table_rows_.space_for(r.text.size());
    std::memcpy(at, r.text.data(), r.text.size());
    table_rows_.commit(at + r.text.size());
    if (table_rows_.text().size() > (1 << 16) - 8192) rows_out_.write_block(table_rows_);
  } else if (keep_) {
    if (table_) {
      r.text.clear();
      for (size_t k = 0; k < r.cells.size(); ++k) {
        width_[k] = std::max(width_[k], display_width(r.cells[k]));
        (r.text += r.cells[k]) += '\x1f';
      }
    }
    if (kept_ok_) kept_ok_ = kept_.add(r.key, r.text);
  } else if (in_blocks_) {
    // Written with its chunk.
  } else {
    emit(r.text);
  }
}

// A measured table: a text column empty in every row is left out, its
// width given to the columns that have something to show.
void list_run::finish_table() {
  std::vector<bool> dropped(head_.size(), false);
  if (kept_.size() > 0)
    for (size_t k = 1; k + 2 < head_.size(); ++k) dropped[k] = width_[k] == 0;
  std::vector<std::string> heads;
  std::vector<size_t> widths;
  for (size_t k = 0; k < head_.size(); ++k)
    if (!dropped[k]) {
      heads.push_back(head_[k]);
      widths.push_back(std::max(width_[k], display_width(head_[k])));
    }
  head_ = heads;
  width_ = widths;
  fit_to_terminal();
  std::vector<std::string> shown_cells;
  if (kept_ok_)
    kept_ok_ = kept_.each([&](std::string_view, std::string_view text) {
      shown_cells.clear();
      size_t k = 0;
      for (size_t at = 0, end; (end = text.find('\x1f', at)) != std::string_view::npos;
           at = end + 1, ++k)
        if (k >= dropped.size() || !dropped[k]) shown_cells.emplace_back(text.substr(at, end - at));
      print_row(shown_cells);
    });
}

// Sorted rows, in their order.
void list_run::finish_kept() {
  if (c_.json) emit("[");
  bool first = true;
  if (kept_ok_)
    kept_ok_ = kept_.each([&](std::string_view, std::string_view text) {
      if (c_.json && first) text.remove_prefix(1);
      first = false;
      std::fwrite(text.data(), 1, text.size(), stdout);
    });
  if (c_.json) emit(first ? "]\n" : "\n]\n");
}

int list_run::run() {
  stdout_in_blocks();
  if (c_.csv) {
    std::vector<std::string> columns = {"file"};
    for (const label_field* f : shown_) columns.push_back(f->csv_column());
    for (int side = 0; side < 2; ++side) columns.push_back(csv_song_count_column(side));
    emit(csv_row(columns, c_.csv_raw));
  }
  if (c_.json && !keep_) emit("[");
  slot_look look;
  if (c_.json && c_.sort.empty())
    look = [this](size_t slot, const std::string& file, std::string_view text,
                  std::string& scratch) { return json_from_lines(slot, file, text, scratch); };
  if (!table_ && !c_.json && !c_.csv && c_.sort.empty())
    look = [this](size_t slot, const std::string& file, std::string_view text, std::string&) {
      return tsv_from_lines(slot, file, text);
    };
  // A label's JSON is ten times its row: an eighth of the window holds a
  // million labels' within 32 MB.
  size_t window = c_.json ? in_order_batch / 8 : in_order_batch;
  for_each_in_order(
      c_.paths, c_.recursive, c_.jobs, status_, look,
      [this](size_t slot, const std::string& file, const label_record& l) { make_row(slot, file, l); },
      [this](size_t slot) { emit_row(slot); },
      [this](const label_names& names) { return before_reading(names); },
      in_blocks_ ? std::function<void(size_t)>([this](size_t k) { rows_out_.write(k); }) : nullptr,
      window, [this] {
        if (!streamed_) return;
        rows_out_.write_block(table_rows_);
        rows_out_.drain();
      });
  if (streamed_) rows_out_.write_block(table_rows_);
  if (table_ && !streamed_)
    finish_table();
  else if (keep_)
    finish_kept();
  if (!kept_ok_) {
    say("list: " + kept_ok_.message());
    status_ = 1;
  }
  rows_out_.drain();
  if (c_.json && !keep_) emit(rows_out_.any() ? "\n]\n" : "]\n");
  if (!worked_or_said(rows_out_.written())) status_ = 1;
  return status_;
}

int run_list(const list_options& c) { return list_run(c).run(); }

}  // namespace

command list_command_entry() {
  return {"list", "One line per label file in the folders", [](CLI::App& app) -> command_run {
            auto c = std::make_shared<list_options>();
            app.add_flag("-r", c->recursive, "Walk subfolders");
            auto* json = app.add_flag("--json", c->json, "JSON");
            app.add_flag("--csv", c->csv, "CSV")->excludes(json);
            app.add_flag("--csv-raw", c->csv_raw,
                         "CSV cells as they are (else a leading ' where a spreadsheet would "
                         "see a formula)");
            app.add_option("--sort", c->sort, "id, name or title")
                ->check(CLI::IsMember({"id", "name", "title"}));
            app.add_option("--jobs", c->jobs,
                           "Files read at once (default: one a core, but the writer's past four, "
                           "at most 16; 64 while the files come from the disk)")
                ->check(whole_number(1, 256));
            app.add_option("paths", c->paths, "Folders or label files (default .)");
            return [c](const shared_options&) { return run_list(*c); };
          }};
}
