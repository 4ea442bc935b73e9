#include "cli/command_support.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "exchange/label_json.h"
#include "exchange/shown_text.h"
#include "print/print_layout.h"
#include "printers/port.h"

namespace {

// A progress line on a terminal for long work; nothing when stderr is a
// file or a pipe.
class progress {
 public:
  explicit progress(size_t total) : total_(total), on_(total > 50 && ::isatty(STDERR_FILENO)) {}
  ~progress() {
    if (on_ && shown_ && progress_standing) std::fprintf(stderr, "\r\033[K");
    progress_standing = false;
  }
  void step(size_t done) {
    if (!on_) return;
    auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(100) && done != total_) return;
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\rzentrov: %zu/%zu files", done, total_);
    std::fflush(stderr);
    progress_standing = true;
  }

 private:
  size_t total_;
  bool on_, shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

std::string base_name(const std::string& path) {
  std::string b = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  size_t dot = b.rfind('.');
  return dot == std::string::npos || dot == 0 ? b : b.substr(0, dot);
}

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

namespace {

// What the loading of a file says: that it was UTF-8 turned into the code
// page, or why it did not load (status 1). True when it loaded.
bool said_load(const std::string& file, const quick_load& r, int& status) {
  if (r.utf8 && r.problem.empty())
    say(file + ": read as UTF-8 text (a text editor's) and turned into code page 437");
  if (r.problem.empty()) return true;
  say(file + ": " + r.problem);
  status = 1;
  return false;
}

}  // namespace

void for_each_loaded(const std::vector<std::string>& files, int& status, const label_action& each) {
  progress bar(files.size());
  label_record label;
  std::string buffer;
  for (size_t i = 0; i < files.size(); ++i) {
    if (said_load(files[i], load_label_quick(files[i], label, buffer), status)) each(files[i], label);
    bar.step(i + 1);
  }
}

void flush_rows() {
  // The progress line goes first, as for a message: the rows take its line.
  if (progress_standing) std::fputs("\r\033[K", stderr);
  progress_standing = false;
  std::fflush(stdout);
}

void stdout_in_blocks(bool terminal_too) {
  if (!terminal_too && ::isatty(STDOUT_FILENO)) return;
  static char block[1 << 16];
  std::setvbuf(stdout, block, _IOFBF, sizeof block);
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

std::string json_name(const std::string& file) {
  // Most names are plain ASCII, quoted as they are.
  if (std::all_of(file.begin(), file.end(),
                  [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }))
    return '"' + file + '"';
  return json_string_lossy(file);
}

void say_if_name_lossy(const std::string& file) {
  if (!is_utf8(file)) say(file + ": the name is no UTF-8; JSON carries it with U+FFFD");
}

namespace {

// The label files paths stand for (none: this folder), what is not there
// said.
label_names label_names_said(const std::vector<std::string>& paths, bool recursive, int& status) {
  std::vector<std::string> problems;
  label_names files =
      label_names_in(paths.empty() ? std::vector<std::string>{"."} : paths, recursive, problems);
  for (const std::string& p : problems) {
    say(p);
    status = 1;
  }
  return files;
}

std::vector<std::string> label_files_said(const std::vector<std::string>& paths, bool recursive,
                                          int& status) {
  label_names names = label_names_said(paths, recursive, status);
  std::vector<std::string> files(names.size());
  for (size_t i = 0; i < names.size(); ++i) names.path(i, files[i]);
  return files;
}

}  // namespace

int default_jobs() {
  // A reader a core. On a few cores the thread that writes mostly waits
  // for them; past four it has as much to do as a reader and a core of
  // its own (15 readers on 15 cores take twice as long as 14: the one that
  // writes waits for a core).
  unsigned cores = usable_cores();
  return static_cast<int>(std::clamp(cores > 4 ? cores - 1 : cores, 1u, 16u));
}

void for_each_in_order(const std::vector<std::string>& paths, bool recursive, int jobs, int& status,
                       const slot_look& look,
                       const std::function<void(size_t, const std::string&, const label_record&)>& work,
                       const std::function<void(size_t)>& emit,
                       const std::function<void(const label_names&)>& before) {
  label_names files = label_names_said(paths, recursive, status);
  if (before) before(files);
  progress bar(files.size());
  // A window of in_order_batch files in chunks: the workers take the next
  // chunk as long as it is within the window, this thread says what each
  // file gave in order and moves the window on a chunk at a time (one
  // wake-up a chunk, not a file).
  constexpr size_t chunk = 32, chunks = in_order_batch / chunk;
  static_assert(in_order_batch % chunk == 0);
  struct slot_state {
    std::string path;
    quick_load r;
  };
  std::vector<slot_state> loaded(in_order_batch);
  std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[chunks]);
  // Which time round the window each of its places is free for: chunk c
  // may be read into place c % chunks on lap c / chunks. A reader waits on
  // its place alone, so that moving the window on wakes the one reader
  // that waits for it, not all of them.
  std::unique_ptr<std::atomic<size_t>[]> lap(new std::atomic<size_t>[chunks]);
  for (size_t k = 0; k < chunks; ++k) {
    ready[k] = false;
    lap[k] = 0;
  }
  std::atomic<size_t> next{0};  // in chunks
  size_t total_chunks = (files.size() + chunk - 1) / chunk;
  struct reader_state {
    label_record label;
    std::string buffer, scratch;
    unsigned read = 0, from_disk = 0;  // of the last 64 files
    unsigned cold_runs = 0;            // runs of 64 that came from the disk
  };
  // Readers: as asked, or a core each; on a few cores, when the files
  // come from the disk (not the page cache), more, up to extra_readers in
  // all: a disk serves many reads at once, and readers waiting for it use
  // no core.
  constexpr int extra_readers = 16;
  bool jobs_given = jobs > 0;
  int threads = jobs_given ? std::clamp(jobs, 1, 256) : default_jobs();
  if (files.size() < 64) threads = 1;
  bool one_thread = jobs_given ? threads == 1 : files.size() < 64;
  // On many cores the readers a core are as many as the disk needs, and
  // more would wait for cores (and the cache says "not now" more often
  // when many read at once).
  bool may_grow = !jobs_given && threads <= 4;
  std::atomic<bool> grown{one_thread};
  std::mutex extra_lock;
  std::vector<std::thread> extra;
  std::function<void()> grow;  // more readers, once
  auto read = [&](size_t i, reader_state& own) {
    size_t slot = i % in_order_batch;
    slot_state& s = loaded[slot];
    files.path(i, s.path);
    text_look seen = [&](std::string_view text) { return look(slot, s.path, text, own.scratch); };
    s.r = load_label_quick(s.path, own.label, own.buffer, look ? &seen : nullptr);
    // It is the disk, not a file now and then, when nearly every one of
    // 64 files came from it, twice running.
    own.from_disk += s.r.from_disk;
    if (++own.read == 64) {
      own.cold_runs = own.from_disk >= 56 ? own.cold_runs + 1 : 0;
      if (own.cold_runs >= 2 && may_grow && !grown.exchange(true)) grow();
      own.read = own.from_disk = 0;
    }
    if (s.r.problem.empty() && !s.r.skipped && !s.r.done) work(slot, s.path, own.label);
  };
  auto worker = [&] {
    // A file table of this thread's own: every open and close of the
    // others would otherwise wait for the one lock of the process's table.
    // (ThreadSanitizer keeps one table for the process and would take the
    // same number in two tables for one descriptor.)
#if !defined(__SANITIZE_THREAD__)
    ::unshare(CLONE_FILES);
#endif
    reader_state own;
    for (size_t c; (c = next.fetch_add(1)) < total_chunks;) {
      std::atomic<size_t>& free_for = lap[c % chunks];
      for (size_t l = free_for.load(std::memory_order_acquire); l != c / chunks;
           l = free_for.load(std::memory_order_acquire))
        free_for.wait(l, std::memory_order_acquire);
      for (size_t i = c * chunk; i < std::min(files.size(), (c + 1) * chunk); ++i) read(i, own);
      ready[c % chunks].store(true, std::memory_order_release);
      ready[c % chunks].notify_one();
    }
  };
  grow = [&] {
    std::lock_guard<std::mutex> hold(extra_lock);
    try {
      for (int t = threads; t < std::max(threads, extra_readers); ++t) extra.emplace_back(worker);
    } catch (const std::system_error&) {
      // No more threads to be had: the readers there are read on.
    }
  };
  auto say_in_order = [&](size_t i) {
    size_t slot = i % in_order_batch;
    if (said_load(loaded[slot].path, loaded[slot].r, status) && !loaded[slot].r.skipped) emit(slot);
    bar.step(i + 1);
  };
  if (one_thread) {
    // One thread: each file read, then said.
    reader_state own;
    for (size_t i = 0; i < files.size(); ++i) {
      read(i, own);
      say_in_order(i);
    }
    return;
  }
  // jobs readers; this thread only says what they read.
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (size_t c = 0; c < total_chunks; ++c) {
    std::atomic<bool>& r = ready[c % chunks];
    while (!r.load(std::memory_order_acquire)) r.wait(false, std::memory_order_acquire);
    for (size_t i = c * chunk; i < std::min(files.size(), (c + 1) * chunk); ++i) say_in_order(i);
    r.store(false, std::memory_order_relaxed);
    lap[c % chunks].store(c / chunks + 1, std::memory_order_release);
    lap[c % chunks].notify_one();
  }
  for (std::thread& t : pool) t.join();
  // Every reader that could start one has ended.
  for (std::thread& t : extra) t.join();
}

void for_each_label(const std::vector<std::string>& paths, bool recursive, int& status,
                    const label_action& each) {
  for_each_loaded(label_files_said(paths, recursive, status), status, each);
}


bool cover_option(const std::string& path, std::shared_ptr<const page::cover_art>& art) {
  art.reset();
  std::string bytes, why;
  if (page::cover_read(path, false, bytes, why)) {
    art = page::cover_decode(bytes, why);
    if (art) return true;
    why = path + ": " + why;
  }
  say(why + "; the card goes without it");
  return false;
}

void add_layout_options(CLI::App& app, layout_options& o, bool per_page) {
  app.add_option("--paper", o.paper, "letter, a4, legal ... (any paper libpaper knows)");
  app.add_option("--offset", o.offset, "X,Y: millimetres the rendered page moves (right, down)");
  if (per_page)
    app.add_option("--per-page", o.per_page, "Labels on a sheet: 1, or 2 on the sheet turned")
        ->check(CLI::Range(1, 2));
  app.add_option("--start", o.start, "With --per-page 2: 2 leaves the first place empty")
      ->check(CLI::Range(1, 2));
  app.add_flag("--no-marks", o.no_marks, "No crop or fold marks");
  app.add_option("--style", o.style,
                 "The card: block (the printer's, the default) or jcard (typeset, with the "
                 "cover on its front)");
  app.add_option("--cover", o.cover,
                 "With --style jcard: the cover's picture (PNG or JPEG), else the one beside "
                 "the label with its name (NAME.JPG)");
  app.add_option("--panels", o.panels, "With --style jcard: 4, or 3 without the inside flap")
      ->check(CLI::Range(3, 4));
  app.add_option("--font", o.font, "With --style jcard: the typeface (DejaVu Sans)");
  app.add_option("--colors", o.colors,
                 "With --style jcard: plain (black on white) or art (from the cover)");
  app.add_flag("--no-program-name", o.no_program_name,
               "The printout's line with the program's name left blank (not on a printer "
               "device)");
}
