#include "cli/commands.h"

#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli/labels.h"
#include "exchange/label_csv.h"
#include "exchange/label_json.h"
#include "exchange/label_text.h"
#include "exchange/track_list.h"
#include "label/fields.h"
#include "files/label_file.h"
#include "form/text.h"
#include "headless/backend.h"
#include "options/options.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/dos_file.h"
#include "platform/printer.h"
#include "print/print_layout.h"
#include "print/printer_channel.h"
#include "printers/destination.h"
#include "printers/page.h"
#include "printers/port.h"
#include "printers/render.h"
#include "screen/display.h"
#include "screen/message.h"
#include "screen/window.h"

namespace {

void say(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// The base name of a path without its extension ("tapes/RUMOURS.LBL" is
// "RUMOURS").
std::string base_name(const std::string& path) {
  std::string b = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  size_t dot = b.rfind('.');
  return dot == std::string::npos || dot == 0 ? b : b.substr(0, dot);
}

// A progress line on a terminal for long work; nothing when stderr is a
// file or a pipe.
class progress {
 public:
  explicit progress(size_t total) : total_(total), on_(total > 50 && ::isatty(STDERR_FILENO)) {}
  ~progress() {
    if (on_ && shown_) std::fprintf(stderr, "\r\033[K");
  }
  void step(size_t done) {
    if (!on_) return;
    auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(100) && done != total_) return;
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\rzentrov: %zu/%zu files", done, total_);
    std::fflush(stderr);
  }

 private:
  size_t total_;
  bool on_, shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// Songs the printed block has no room for, in the words of the command.
void warn_fit(const std::string& file, const label_record& l) {
  print_fit fit;
  label_print_steps(l, &fit);
  for (int side = 0; side < 2; ++side) {
    const std::vector<int>& left = side == 0 ? fit.left_out_a : fit.left_out_b;
    if (left.empty()) continue;
    std::string which = left.size() == 1 ? "song " + std::to_string(left[0]) + " does"
                                         : "songs " + std::to_string(left.front()) + "\u2013" +
                                               std::to_string(left.back()) + " do";
    say(file + ": side " + (side == 0 ? "A " : "B ") + which + " not fit on the label");
  }
}

using label_action = std::function<void(const std::string&, const label_record&)>;

// Loads each file with the program's loader and calls each for those that
// load, one at a time (a collection of 100,000 never sits in memory at
// once); failures are said and counted; a progress line on a terminal.
void for_each_loaded(const std::vector<std::string>& files, int& status, const label_action& each) {
  progress bar(files.size());
  label_record label;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string problem = load_label_file(files[i], label);
    if (problem.empty()) {
      each(files[i], label);
    } else {
      say(files[i] + ": " + problem);
      status = 1;
    }
    bar.step(i + 1);
  }
}

// The program on a PC with no screen or keyboard: View > Print works as it
// does at the keyboard, with the options from this folder's zentrov.opt.
class batch_pc {
 public:
  explicit batch_pc(pc::headless_config cfg) : backend_(std::move(cfg)) {
    pc::set_backend(&backend_);
    try {
      color_display = 1;
      if (options_load() != 0) options_defaults();
    } catch (const pc::script_ended&) {
      cleanup();
      options_defaults();
    }
  }
  ~batch_pc() { pc::set_backend(nullptr); }
  batch_pc(const batch_pc&) = delete;
  batch_pc& operator=(const batch_pc&) = delete;

  // Prints label on port (0 LPT1, 1 LPT2); false when the program said
  // the printer is not ready.
  bool print(const label_record& l, int port) {
    current_label = l;
    options.prtport = static_cast<int16_t>(port);
    try {
      print_label();
      return true;
    } catch (const pc::script_ended&) {
      // The program waits on " Printer is not ready. ".
      cleanup();
      return false;
    }
  }
  std::string take_capture(int port) { return backend_.take_capture(port); }

 private:
  static void cleanup() {
    message_reset();
    win_close_all();
    printer_release();
  }
  pc::headless_backend backend_;
};

// What a status byte says, for the message.
std::string status_words(uint8_t status) {
  if (status == pc::printer_not_ready) return "no printer there";
  if (status & pc::lpt_bit::paper_out) return "out of paper";
  if (status & pc::lpt_bit::io_error) return "off line or stopped";
  if (!(status & pc::lpt_bit::not_busy)) return "busy";
  return "not ready";
}

bool write_out(const std::string& path, const std::string& data) {
  if (path.empty() || path == "-") {
    std::fwrite(data.data(), 1, data.size(), stdout);
    return std::fflush(stdout) == 0;
  }
  std::string why;
  if (printers::replace_file(path, data, why)) return true;
  say(why);
  return false;
}

std::string read_text_file(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  ok = static_cast<bool>(in) || in.eof();
  if (!ok) say(path + ": cannot be read");
  return ss.str();
}

}  // namespace

bool paper_option(const std::string& text, printers::paper_size& out) {
  out = printers::paper_from_locale();
  if (text.empty() || printers::paper_parse(text, out)) return true;
  say("zentrov: --paper: \"" + text + "\" is neither letter nor a4");
  return false;
}

int run_print(const print_command& c) {
  printers::paper_size paper;
  if (!paper_option(c.paper, paper)) return 2;
  pc::headless_config cfg;
  cfg.paper = paper;
  for (int p = 0; p < 2; ++p) {
    cfg.lpt_is_destination[p] = true;
    std::string text = c.lpt[p];
    // --to without --port is for whichever port the options choose.
    if (!c.to.empty() && (c.port == 0 || c.port == p + 1)) text = c.to;
    std::string why;
    if (!text.empty() && !printers::destination_parse(text, cfg.lpt_destination[p], why)) {
      say("zentrov: " + why);
      return 2;
    }
  }
  batch_pc pc_(cfg);
  int port = c.port ? c.port - 1 : options.prtport;
  int status = 0;
  for_each_loaded(c.labels, status, [&](const std::string& file, const label_record& l) {
    warn_fit(file, l);
    if (!pc_.print(l, port)) {
      say(file + ": Printer is not ready (LPT" + std::to_string(port + 1) + ": " +
          status_words(pc::bios_printer_status(port)) + ").");
      status = 1;
    }
  });
  return status;
}

namespace {

// One PDF of many labels on two cores: one thread loads and prints each
// label on the batch PC, the other sets the pages as they come.
int export_pdf(const export_command& c, const pc::headless_config& cfg,
               printers::paper_size paper) {
  struct item {
    std::vector<printers::printed_sheet> sheets;
    std::string title;
    bool last = false;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::deque<item> queue;
  constexpr size_t most_waiting = 32;
  int status = 0;
  std::thread prepare([&] {
    batch_pc pc_(cfg);
    auto hand_over = [&](item it) {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return queue.size() < most_waiting; });
      queue.push_back(std::move(it));
      changed.notify_all();
    };
    for_each_loaded(c.labels, status, [&](const std::string& file, const label_record& l) {
      warn_fit(file, l);
      pc_.print(l, 0);
      hand_over({printers::escp_sheets(pc_.take_capture(0)), pc::cp437_to_utf8(print_job_title(l)),
                 false});
    });
    hand_over({{}, {}, true});
  });
  std::unique_ptr<printers::pdf_document> doc;
  for (;;) {
    item it;
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return !queue.empty(); });
      it = std::move(queue.front());
      queue.pop_front();
      changed.notify_all();
    }
    if (it.last) break;
    if (!doc) {
      printers::render_settings s;
      s.paper = paper;
      s.per_page = c.per_page;
      s.title = c.labels.size() == 1 ? it.title : "Cassette labels";
      doc = std::make_unique<printers::pdf_document>(s);
    }
    for (printers::printed_sheet& sheet : it.sheets) doc->add(std::move(sheet));
  }
  prepare.join();
  if (doc) {
    std::string data, why;
    if (!doc->finish(data, why) || !write_out(c.out, data)) {
      if (!why.empty()) say("zentrov: " + why);
      status = 1;
    }
  }
  return status;
}

}  // namespace

int run_export(const export_command& c) {
  std::string format = c.format;
  if (format.empty()) {
    std::string ext =
        c.out.substr(c.out.rfind('.') == std::string::npos ? c.out.size() : c.out.rfind('.') + 1);
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (c.out.empty() || c.out == "-")
      format = "text";
    else if (ext == "pdf" || ext == "svg" || ext == "png" || ext == "json" || ext == "csv")
      format = ext;
    else if (ext == "txt")
      format = "text";
    else if (ext == "prn" || ext == "escp")
      format = "escp";
    else {
      say("zentrov: export: cannot tell the format from \"" + c.out + "\"; give --format");
      return 2;
    }
  }
  bool picture = format == "svg" || format == "png";
  if ((format == "pdf" || picture) && (c.out.empty() || c.out == "-")) {
    say("zentrov: export: " + format + " needs -o FILE");
    return 2;
  }
  if (picture && c.labels.size() > 1 && c.out.find("%n") == std::string::npos) {
    say("zentrov: export: one " + format + " per label: -o needs %n for the label's name");
    return 2;
  }
  printers::paper_size paper;
  if (!paper_option(c.paper, paper)) return 2;

  pc::headless_config cfg;
  cfg.lpt_memory[0] = true;
  if (format == "pdf") return export_pdf(c, cfg, paper);
  batch_pc pc_(cfg);
  int status = 0;
  std::string text, escp, csv = csv_row(label_csv_header());
  nlohmann::ordered_json json = nlohmann::ordered_json::array();
  for_each_loaded(c.labels, status, [&](const std::string& file, const label_record& l) {
    warn_fit(file, l);
    if (format == "text") {
      for (const print_step& s : label_print_steps(l))
        if (!s.poll) text += pc::cp437_to_utf8(s.text) + "\n";
    } else if (format == "json") {
      json.push_back(label_to_json(l));
    } else if (format == "csv") {
      csv += csv_row(label_csv_cells(file, l));
    } else {
      // The printout exactly as the port gets it; pictures are made from it.
      pc_.print(l, 0);
      std::string bytes = pc_.take_capture(0);
      if (format == "escp") {
        escp += bytes;
        return;
      }
      std::vector<printers::printed_sheet> these = printers::escp_sheets(bytes);
      printers::render_settings s;
      s.paper = paper;
      s.per_page = c.per_page;
      s.dpi = c.dpi;
      s.title = pc::cp437_to_utf8(print_job_title(l));
      std::string out = c.out, data, why;
      for (size_t at; (at = out.find("%n")) != std::string::npos;)
        out.replace(at, 2, base_name(file));
      if (!printers::render(
              these, format == "svg" ? printers::image_format::svg : printers::image_format::png, s,
              data, why) ||
          !write_out(out, data)) {
        if (!why.empty()) say(file + ": " + why);
        status = 1;
      }
    }
  });
  bool ok = true;
  if (format == "text") ok = write_out(c.out, text);
  if (format == "escp") ok = write_out(c.out, escp);
  if (format == "csv") ok = write_out(c.out, csv);
  if (format == "json") ok = write_out(c.out, (json.size() == 1 ? json[0] : json).dump(2) + "\n");
  if (!ok) status = 1;
  return status;
}

int run_import(const import_command& c) {
  struct stat st {};
  if (!c.force && ::lstat(c.out.c_str(), &st) == 0) {
    say(c.out + ": exists; --force replaces it");
    return 1;
  }
  label_record l;
  label_clear(&l, 1);
  std::vector<std::string> notes;
  bool ok = true;
  if (!c.from_json.empty()) {
    std::string text = read_text_file(c.from_json, ok);
    if (!ok) return 1;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) {
      say(c.from_json + ": not JSON");
      return 1;
    }
    if (j.is_array() && j.size() == 1) j = j[0];
    std::vector<std::string> json_notes;
    std::string problem = label_from_json(j, l, json_notes);
    if (!problem.empty()) {
      say(c.from_json + ": " + problem);
      return 1;
    }
    for (const std::string& n : json_notes) notes.push_back(c.from_json + ": " + n);
  }
  for (int side = 0; side < 2; ++side) {
    const std::string& file = side == 0 ? c.side_a : c.side_b;
    if (file.empty()) continue;
    std::string text = read_text_file(file, ok);
    if (!ok) return 1;
    track_list list = parse_track_list(text, c.times_as_counter, song_lines);
    if (!list.error.empty()) {
      say(file + ":" + list.error);
      return 1;
    }
    for (const std::string& n : list.notes) notes.push_back(file + ":" + n);
    for (const label_field& f : label_fields())
      if (f.side == side && f.song >= 0) blank_field(f.in(l), f.width + 1);
    for (const label_field& f : label_fields()) {
      if (f.side != side || f.song < 0 || static_cast<size_t>(f.song) >= list.tracks.size())
        continue;
      const track& t = list.tracks[static_cast<size_t>(f.song)];
      std::string where = file + ":" + std::to_string(t.line);
      put_field(f.in(l), f.width, f.kind == field_kind::song ? t.title : t.count, where, false,
                notes);
    }
  }
  for (const std::string& n : notes) say(n);
  // Written as the program saves: a new file beside the old, moved over it
  // once complete.
  pc::headless_config cfg;
  batch_pc pc_(cfg);
  pc::dos_file* f = pc::dos_save_open(c.out.c_str(), true);
  if (!f) {
    say(c.out + ": Can't open label file.");
    return 1;
  }
  bool written = true;
  for (const std::string& line : label_encode(l))
    written = line_write(f, line.c_str()) == 0 && written;
  if (pc::dos_save_close(f, written) != 0 || !written) {
    say(c.out + ": Can't write label file.");
    return 1;
  }
  return 0;
}

namespace {

// Calls each with every label the paths stand for.
void for_each_label(const std::vector<std::string>& paths, bool recursive, int& status,
                    const label_action& each) {
  batch_pc files_pc{pc::headless_config{}};  // the files are read as the program reads them
  std::vector<std::string> problems;
  std::vector<std::string> files =
      label_files_in(paths.empty() ? std::vector<std::string>{"."} : paths, recursive, problems);
  for (const std::string& p : problems) {
    say(p);
    status = 1;
  }
  for_each_loaded(files, status, each);
}

size_t display_width(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first width characters of text, "…" where it was cut.
std::string fit_cell(const std::string& text, size_t width) {
  if (display_width(text) <= width) return text + std::string(width - display_width(text), ' ');
  std::string out;
  size_t n = 0, i = 0;
  while (i < text.size() && n + 1 < width) {
    size_t start = i;
    pc::next_utf8(text, i);
    out += text.substr(start, i - start);
    ++n;
  }
  return out + (width > 0 ? "\u2026" : "");
}

int terminal_width() {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

}  // namespace

int run_list(const list_command& c) {
  int status = 0;
  const std::vector<std::string> head = {
      "file", "id", "owner", "side A title", "artist A", "side B title", "artist B", "A", "B"};
  // The fields list shows, with the songs counted after them; the words of
  // a terminal's table and the columns of CSV.
  std::vector<const label_field*> shown;
  for (const label_field* f : csv_fields())
    if (f->kind == field_kind::tape_id || f->kind == field_kind::owner ||
        f->kind == field_kind::title || f->kind == field_kind::artist)
      shown.push_back(f);
  auto cells = [&](const std::string& file, const label_record& l) {
    std::vector<std::string> out = {file};
    for (const label_field* f : shown) out.push_back(field_text(f->in(l)));
    for (int side = 0; side < 2; ++side) out.push_back(std::to_string(songs_on_side(l, side)));
    return out;
  };
  bool table = !c.json && !c.csv && ::isatty(STDOUT_FILENO);
  // Each label's output as it goes out; kept (with its sort key) only when
  // the order or a table's widths need the whole collection.
  struct row {
    long id = 0;
    std::string key, text;
    std::vector<std::string> cells;
  };
  std::vector<row> rows;
  bool keep = table || !c.sort.empty();
  bool first = true;
  auto emit = [&](const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); };
  if (c.csv) {
    std::vector<std::string> columns = {"file"};
    for (const label_field* f : shown) columns.push_back(f->csv_column());
    for (int side = 0; side < 2; ++side) columns.push_back(csv_song_count_column(side));
    emit(csv_row(columns));
  }
  if (c.json && !keep) emit("[");
  for_each_label(c.paths, c.recursive, status, [&](const std::string& file, const label_record& l) {
    row r;
    if (c.sort == "id") r.id = field_number(l.tape_id);
    if (c.sort == "title")
      for (unsigned char ch : std::string(l.title_a))
        r.key += static_cast<char>(pc::cp437_fold(ch));
    if (c.sort == "name") r.key = file;
    if (table) {
      r.cells = cells(file, l);
    } else if (c.json) {
      nlohmann::ordered_json j;
      j["file"] = file;
      j["label"] = label_to_json(l);
      r.text = j.dump(2);
    } else if (c.csv) {
      r.text = csv_row(cells(file, l));
    } else {
      for (const std::string& cell : cells(file, l)) r.text += (r.text.empty() ? "" : "\t") + cell;
      r.text += "\n";
    }
    if (keep) {
      rows.push_back(std::move(r));
    } else if (c.json) {
      emit((first ? "\n" : ",\n") + r.text);
      first = false;
    } else {
      emit(r.text);
    }
  });
  if (c.sort == "id")
    std::stable_sort(rows.begin(), rows.end(),
                     [](const row& a, const row& b) { return a.id < b.id; });
  else if (!c.sort.empty())
    std::stable_sort(rows.begin(), rows.end(),
                     [](const row& a, const row& b) { return a.key < b.key; });
  if (table) {
    // A table fitted to the terminal: the text columns give way first, the
    // widest of them each time, then the file names.
    std::vector<size_t> width(head.size());
    for (size_t k = 0; k < head.size(); ++k) width[k] = display_width(head[k]);
    for (const row& r : rows)
      for (size_t k = 0; k < r.cells.size(); ++k)
        width[k] = std::max(width[k], display_width(r.cells[k]));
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
    give_way(2, 6, 8);   // owner ... side B artist
    give_way(0, 0, 12);  // file
    give_way(2, 6, 4);   // and on a very narrow terminal, further
    give_way(0, 0, 6);
    auto print_row = [&](const std::vector<std::string>& r) {
      std::string line;
      for (size_t k = 0; k < r.size(); ++k) line += (k ? "  " : "") + fit_cell(r[k], width[k]);
      line.erase(line.find_last_not_of(' ') + 1);
      emit(line + "\n");
    };
    print_row(head);
    for (const row& r : rows) print_row(r.cells);
  } else if (keep) {
    if (c.json) emit("[");
    for (size_t i = 0; i < rows.size(); ++i)
      emit(c.json ? (i ? ",\n" : "\n") + rows[i].text : rows[i].text);
    if (c.json) emit(rows.empty() ? "]\n" : "\n]\n");
  }
  if (c.json && !keep) emit(first ? "]\n" : "\n]\n");
  return status;
}

int run_find(const find_command& c) {
  int status = 0;
  std::string needle = pc::cp437_from_utf8(c.text, false);
  for (char& ch : needle) ch = static_cast<char>(pc::cp437_fold(static_cast<uint8_t>(ch)));
  auto contains = [&](const char* field) {
    std::string folded(field);
    for (char& ch : folded) ch = static_cast<char>(pc::cp437_fold(static_cast<uint8_t>(ch)));
    return !needle.empty() && folded.find(needle) != std::string::npos;
  };
  bool first = true;
  if (c.json) std::fputs("[", stdout);
  for_each_label(c.paths, c.recursive, status, [&](const std::string& file, const label_record& l) {
    auto check = [&](const std::string& where, const char* field) {
      if (!contains(field)) return;
      std::string out;
      if (c.json) {
        nlohmann::ordered_json j = {{"file", file}, {"where", where}, {"text", field_text(field)}};
        out = (first ? "\n" : ",\n") + j.dump(2);
      } else {
        out = file + ": " + where + ": " + field_text(field) + "\n";
      }
      first = false;
      std::fwrite(out.data(), 1, out.size(), stdout);
    };
    // The label's own text and the sides' titles and artists first, then
    // the songs.
    for (bool songs : {false, true})
      for (const label_field& f : label_fields())
        if (f.searched() && (f.song >= 0) == songs) check(f.words(), f.in(l));
  });
  if (c.json) std::fputs(first ? "]\n" : "\n]\n", stdout);
  return status;
}
