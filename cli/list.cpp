// zentrov list: one line per label file.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "collection/labels.h"
#include "collection/voice.h"
#include "collection/walk.h"
#include "cli/number_checks.h"
#include "cli/commands.h"
#include "collection/output.h"
#include "collection/sorted_rows.h"
#include "exchange/label_csv.h"
#include "exchange/label_json.h"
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

size_t display_width(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first width characters of text put after out, "…" where it was
// cut, blanks to the width where it is shorter.
void put_cell(std::string& out, const std::string& text, size_t width) {
  size_t shown = display_width(text);
  if (shown <= width) {
    out += text;
    out.append(width - shown, ' ');
    return;
  }
  size_t n = 0, i = 0;
  while (i < text.size() && n + 1 < width) {
    size_t start = i;
    pc::next_utf8(text, i);
    out.append(text.substr(start, i - start));
    ++n;
  }
  if (width > 0) out += "\u2026";
}

// A table of up to this many labels is measured on its rows before it is
// shown; a longer one comes out as it is read.
constexpr size_t table_measured_up_to = 1024;

int terminal_width() {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}


int run_list(const list_options& c) {
  stdout_in_blocks();
  int status = 0;
  std::vector<std::string> head = {
      "file", "id", "owner", "side A title", "artist A", "side B title", "artist B", "A", "B"};
  // The fields list shows, with the songs counted after them; the words of
  // a terminal's table and the columns of CSV.
  std::vector<const label_field*> shown;
  for (const label_field* f : csv_fields())
    if (f->kind == field_kind::tape_id || f->kind == field_kind::owner ||
        f->kind == field_kind::title || f->kind == field_kind::artist)
      shown.push_back(f);
  // A name is shown safely in a table or TSV (one file, one row), and in
  // CSV to a terminal (no escape in it reaches the terminal); CSV to a file
  // or a pipe quotes it as RFC 4180 says.
  bool csv_as_is = c.csv && !::isatty(STDOUT_FILENO);
  auto cells = [&](const std::string& file, const label_record& l) {
    std::vector<std::string> out = {csv_as_is ? file : shown_text(file)};
    for (const label_field* f : shown) out.push_back(field_text(f->in(l)));
    for (int side = 0; side < 2; ++side) out.push_back(std::to_string(songs_on_side(l, side)));
    return out;
  };
  bool table = !c.json && !c.csv && ::isatty(STDOUT_FILENO);
  // Each label's output as it goes out; kept (with its sort key) only when
  // the order or a table's widths need the whole collection.
  struct row {
    std::string key, text;
    std::vector<std::string> cells;
    std::string bad_name;  // a name JSON cannot carry as it is
  };
  // The kept rows, in bounded memory: a table's cells each ended by a unit
  // separator (no shown text has one).
  sorted_rows kept;
  pc::result<> kept_ok;
  bool keep = table || !c.sort.empty();
  // JSON and tab-separated rows, when they are not kept: made in their
  // chunk's block by the thread that reads it, written from there a chunk
  // at a time.
  bool in_blocks = !keep && !c.csv;
  chunk_rows rows_out(c.json);
  auto emit = [&](const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); };
  if (c.csv) {
    std::vector<std::string> columns = {"file"};
    for (const label_field* f : shown) columns.push_back(f->csv_column());
    for (int side = 0; side < 2; ++side) columns.push_back(csv_song_count_column(side));
    emit(csv_row(columns, c.csv_raw));
  }
  if (c.json && !keep) emit("[");
  // A tab-separated row put at q from the shown fields' bytes (field(k)
  // for shown[k]) and the songs a side: where it ends. Its room: four
  // bytes a byte of the name, and a line's bytes a field, three bytes of
  // UTF-8 each, and the counts.
  const size_t tsv_most = shown.size() * (1 + 3 * (label_read_capacity - 1)) + 8 + 2 * 3 + 1;
  auto put_tsv_row = [&](char* q, const std::string& file, auto field, auto songs) {
    q = put_shown_text(q, file);
    for (size_t k = 0; k < shown.size(); ++k) {
      *q++ = '\t';
      q = pc::put_field_as_utf8(q, field(k));
    }
    for (int side = 0; side < 2; ++side) {
      *q++ = '\t';
      int n = songs(side);  // 0 ... song_lines
      if (n >= 10) *q++ = static_cast<char>('0' + n / 10);
      *q++ = static_cast<char>('0' + n % 10);
    }
    *q++ = '\n';
    return q;
  };
  std::vector<row> made(in_order_batch);
  auto tsv_row = [&](size_t slot, const std::string& file, auto field, auto songs) {
    size_t most = 4 * file.size() + tsv_most;
    if (in_blocks) {
      row_block& b = rows_out.of(slot);
      b.commit(put_tsv_row(b.space_for(most), file, field, songs));
      return;
    }
    // Made on the stack, then copied: a slot keeps the room of its rows,
    // not of the longest row there could be (8,192 slots of that are 12 MB).
    char on_stack[4096];
    std::string row_scratch;
    char* at = on_stack;
    if (most > sizeof on_stack) {
      row_scratch.resize(most);
      at = row_scratch.data();
    }
    made[slot].text.assign(at, static_cast<size_t>(put_tsv_row(at, file, field, songs) - at));
  };
  // Written as the JSON tree's dump() writes {"file":...,"label":...},
  // a label a line, without building either.
  label_json_writer json(label_json_compact);
  // A row put at q, with room for six bytes a byte of the name, the label's
  // JSON and a few more; where it ends.
  auto put_json_row = [&](char* q, const std::string& file, auto put_label) {
    auto put = [&](std::string_view text) {
      std::memcpy(q, text.data(), text.size());
      q += text.size();
    };
    put(",\n{\"file\":");
    q = put_json_name(q, file);
    put(",\"label\":");
    q = put_label(q);
    put("}");
    return q;
  };
  auto json_row = [&](size_t slot, const std::string& file, auto put_label, std::string& row_scratch) {
    row& r = made[slot];
    // The thread that writes the rows out reads this one: a store to it
    // when it is empty already would take its line back from that
    // thread's core, a wait for each file. (Only JSON sets bad_name.)
    if (!r.bad_name.empty()) r.bad_name.clear();
    if (!is_utf8(file)) r.bad_name = file;
    // Each row begins with the comma that parts it from the one before;
    // the first is written without it.
    size_t most = 64 + 6 * file.size() + json.most();
    if (in_blocks) {
      row_block& b = rows_out.of(slot);
      b.commit(put_json_row(b.space_for(most), file, put_label));
      return;
    }
    // Else made in room that only grows.
    row_scratch.resize(std::max(row_scratch.size(), most));
    char* q = put_json_row(row_scratch.data(), file, put_label);
    std::string_view text(row_scratch.data(), static_cast<size_t>(q - row_scratch.data()));
    // Made in the thread's own buffer, then copied: the rows are kept, and
    // a slot's string is given about the room its text needs (a string
    // that grows as it is written doubles).
    constexpr size_t spare = 128;
    if (r.text.capacity() < text.size() || r.text.capacity() > text.size() + 4 * spare) {
      std::string fitted;
      fitted.reserve(text.size() + spare);
      r.text.swap(fitted);
    }
    r.text.assign(text);
  };
  // The table's columns: as wide as their cells, or (streamed) as wide as
  // they can be.
  std::vector<size_t> width(head.size());
  // Whether the table comes out as it is read (set before any is read).
  bool streamed = false;
  // A row's line, its cells cut or padded to their columns, put after out.
  auto put_row = [&](std::string& out, const std::vector<std::string>& r) {
    size_t from = out.size();
    for (size_t k = 0; k < r.size(); ++k) {
      if (k) out += "  ";
      put_cell(out, r[k], width[k]);
    }
    size_t end = out.find_last_not_of(' ');
    out.resize(end == std::string::npos || end < from ? from : end + 1);
    out += '\n';
  };
  auto work = [&](size_t slot, const std::string& file, const label_record& l) {
    row& r = made[slot];
    // Cleared, not made anew: each slot keeps its room from label to label.
    r.key.clear();
    r.text.clear();
    r.cells.clear();
    r.bad_name.clear();
    if (c.sort == "id") r.key = sorted_rows::number_key(field_number(l.tape_id));
    if (c.sort == "title")
      for (unsigned char ch : std::string(l.title_a))
        r.key += static_cast<char>(pc::cp437_fold(ch));
    if (c.sort == "name") r.key = file;
    if (table && streamed) {
      // The line itself made here, on the reader's thread; the slot keeps
      // the line alone (8,192 slots of cells were 7 MB).
      put_row(r.text, cells(file, l));
    } else if (table) {
      r.cells = cells(file, l);
    } else if (c.json) {
      std::string row_scratch;
      json_row(
          slot, file, [&](char* out) { return json.put(out, l); }, row_scratch);
    } else if (c.csv) {
      r.text = csv_row(cells(file, l), c.csv_raw);
    } else {
      tsv_row(
          slot, file, [&](size_t k) { return std::string_view(shown[k]->in(l)); },
          [&](int side) { return songs_on_side(l, side); });
    }
  };
  // The file's lines of each shown field, and of each side's songs and
  // counts (in the file's order).
  std::vector<size_t> line_of(shown.size());
  std::vector<size_t> song_lines_of[2];
  std::vector<int> field_width;  // of each line's field
  std::vector<size_t> field_at;  // its place in label_fields()
  for (size_t line = 0; line < label_file_order().size(); ++line) {
    const label_field* f = label_file_order()[line];
    field_width.push_back(f->width);
    field_at.push_back(static_cast<size_t>(f - label_fields().data()));
    for (size_t k = 0; k < shown.size(); ++k)
      if (shown[k] == f) line_of[k] = line;
    if (f->song >= 0) song_lines_of[f->side].push_back(line);
  }
  // Tab-separated rows and JSON of nearly every file straight from its
  // lines, not its decoded label; any other file is decoded.
  slot_look look;
  if (c.json && c.sort.empty())
    look = [&](size_t slot, const std::string& file, std::string_view text, std::string& scratch) {
      label_lines lines;
      if (!clean_label_lines(text, lines)) return text_seen::decode;
      std::string_view texts[label_field_count];
      for (size_t line = 0; line < field_at.size(); ++line) {
        std::string_view bytes = lines.field(line, field_width[line]);
        std::string_view& to = texts[field_at[line]];
        // A field on two lines (the equalisation) is the later line laid
        // over the earlier: the decoder's to make of a shorter one.
        if (bytes.size() < to.size()) return text_seen::decode;
        to = bytes;
      }
      json_row(
          slot, file, [&](char* out) { return json.put(out, texts); }, scratch);
      return text_seen::done;
    };
  if (!table && !c.json && !c.csv && c.sort.empty())
    look = [&](size_t slot, const std::string& file, std::string_view text, std::string&) {
      label_lines lines;
      if (!clean_label_lines(text, lines)) return text_seen::decode;
      // The row goes straight into its chunk's block (in_blocks): its
      // slot's row is not touched, nor its line taken from another core.
      auto field = [&](size_t line) { return lines.field(line, field_width[line]); };
      // The songs up to the last one whose title or count is not blank.
      auto songs = [&](int side) {
        const std::vector<size_t>& at = song_lines_of[side];
        size_t n = at.size();
        while (n > 0 && pc::all_blanks(field(at[n - 1])) && pc::all_blanks(field(at[n - 2])))
          n -= 2;
        return static_cast<int>(n / 2);
      };
      tsv_row(
          slot, file, [&](size_t k) { return field(line_of[k]); }, songs);
      return text_seen::done;
    };
  // A table fitted to the terminal: the text columns give way first, the
  // widest of them each time, then the file names.
  auto print_row = [&](const std::vector<std::string>& r) {
    std::string line;
    put_row(line, r);
    emit(line);
    return line.size();
  };
  auto fit_to_terminal = [&] {
    size_t last_text = head.size() - 3;  // the columns before the song counts
    auto total = [&] {
      size_t t = 0;
      for (size_t w : width) t += w + 2;
      return t - 2;
    };
    size_t room = static_cast<size_t>(terminal_width());
    auto give_way = [&](size_t from, size_t to, size_t least) {
      while (total() > room) {
        auto widest = std::max_element(width.begin() + static_cast<long>(from),
                                       width.begin() + static_cast<long>(to) + 1);
        if (*widest <= least) return;
        --*widest;
      }
    };
    // Owner ... side B artist (the tape id stays whole), then the file.
    size_t from = head.size() > 1 && head[1] == "id" ? 2 : 1;
    if (from <= last_text) give_way(from, last_text, 8);
    give_way(0, 0, 12);  // file
    if (from <= last_text) give_way(from, last_text, 4);  // a very narrow terminal
    give_way(0, 0, 6);
    print_row(head);
  };
  // A table of more than table_measured_up_to labels is written as they
  // come: each column as wide as its cells can be (a field's width, the
  // longest name, two digits), every column there. A few are measured on
  // themselves, the columns no row uses left out.
  // Its rows, in the order they come, handed to the writer a block at a
  // time (the table is its own progress line).
  row_block table_rows;
  auto before = [&](const label_names& names) {
    if (!table || !c.sort.empty() || names.size() <= table_measured_up_to) return true;
    streamed = true;
    stdout_in_blocks(true);
    width[0] = display_width(head[0]);
    std::string path;
    for (size_t i = 0; i < names.size(); ++i) {
      names.path(i, path);
      width[0] = std::max(width[0], display_width(shown_text(path)));
    }
    for (size_t k = 0; k < shown.size(); ++k)
      width[k + 1] = std::max(display_width(head[k + 1]), static_cast<size_t>(shown[k]->width));
    width[head.size() - 2] = width[head.size() - 1] = 2;
    fit_to_terminal();
    return false;
  };
  auto emit_row = [&](size_t slot) {
    row& r = made[slot];
    if (c.json && !r.bad_name.empty())
      say(r.bad_name + ": the name is no UTF-8; JSON carries it with U+FFFD");
    if (streamed) {
      char* at = table_rows.space_for(r.text.size());
      std::memcpy(at, r.text.data(), r.text.size());
      table_rows.commit(at + r.text.size());
      if (table_rows.text().size() > (1 << 16) - 8192) rows_out.write_block(table_rows);
    } else if (keep) {
      if (table) {
        r.text.clear();
        for (size_t k = 0; k < r.cells.size(); ++k) {
          width[k] = std::max(width[k], display_width(r.cells[k]));
          (r.text += r.cells[k]) += '\x1f';
        }
      }
      if (kept_ok) kept_ok = kept.add(r.key, r.text);
    } else if (in_blocks) {
      // Written with its chunk.
    } else {
      emit(r.text);
    }
  };
  // A label's JSON is ten times its row: an eighth of the window holds
  // a million labels' within 32 MB.
  size_t window = c.json ? in_order_batch / 8 : in_order_batch;
  for_each_in_order(
      c.paths, c.recursive, c.jobs, status, look, work, emit_row, before,
      in_blocks ? std::function<void(size_t)>([&](size_t k) { rows_out.write(k); }) : nullptr,
      window, [&] {
        if (!streamed) return;
        rows_out.write_block(table_rows);
        rows_out.drain();
      });
  if (streamed) rows_out.write_block(table_rows);
  if (table && !streamed) {
    // A text column empty in every row is left out: its width goes to the
    // columns that have something to show.
    std::vector<bool> dropped(head.size(), false);
    if (kept.size() > 0)
      for (size_t k = 1; k + 2 < head.size(); ++k) dropped[k] = width[k] == 0;
    std::vector<std::string> heads;
    std::vector<size_t> widths;
    for (size_t k = 0; k < head.size(); ++k)
      if (!dropped[k]) {
        heads.push_back(head[k]);
        widths.push_back(std::max(width[k], display_width(head[k])));
      }
    head = heads;
    width = widths;
    fit_to_terminal();
    std::vector<std::string> shown_cells;
    if (kept_ok)
      kept_ok = kept.each([&](std::string_view, std::string_view text) {
        shown_cells.clear();
        size_t k = 0;
        for (size_t at = 0, end; (end = text.find('\x1f', at)) != std::string_view::npos; at = end + 1, ++k)
          if (k >= dropped.size() || !dropped[k]) shown_cells.emplace_back(text.substr(at, end - at));
        print_row(shown_cells);
      });
  } else if (keep) {
    if (c.json) emit("[");
    bool first = true;
    if (kept_ok)
      kept_ok = kept.each([&](std::string_view, std::string_view text) {
        if (c.json && first) text.remove_prefix(1);
        first = false;
        std::fwrite(text.data(), 1, text.size(), stdout);
      });
    if (c.json) emit(first ? "]\n" : "\n]\n");
  }
  if (!kept_ok) {
    say("list: " + kept_ok.message());
    status = 1;
  }
  rows_out.drain();
  if (c.json && !keep) emit(rows_out.any() ? "\n]\n" : "]\n");
  if (!worked_or_said(rows_out.written())) status = 1;
  return status;
}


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
