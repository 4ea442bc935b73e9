#include "cli/command_support.h"

#include <fcntl.h>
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

#include "cli/batch_pc.h"
#include "cli/labels.h"
#include "exchange/shown_text.h"
#include "options/options.h"
#include "platform/dos_file.h"
#include "screen/display.h"
#include "platform/backend.h"
#include "platform/printer.h"
#include "print/print_layout.h"
#include "print/printer_channel.h"
#include "printers/port.h"
#include "screen/message.h"
#include "screen/window.h"

namespace {

// A progress line stands on the terminal, waiting to be drawn over.
bool progress_standing = false;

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

void say(const std::string& text) {
  static std::mutex one_at_a_time;
  std::lock_guard<std::mutex> hold(one_at_a_time);
  std::string line = text.rfind("zentrov: ", 0) == 0 ? text : "zentrov: " + text;
  line = shown_text(line, false) + "\n";
  // A message never runs on from a progress line: it takes the line, and
  // the progress comes back below it.
  if (progress_standing) line.insert(0, "\r\033[K");
  progress_standing = false;
  std::fwrite(line.data(), 1, line.size(), stderr);
}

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

void for_each_loaded(const std::vector<std::string>& files, int& status, const label_action& each) {
  progress bar(files.size());
  label_record label;
  std::string buffer;
  for (size_t i = 0; i < files.size(); ++i) {
    quick_load loaded = load_label_quick(files[i], label, buffer);
    bool utf8 = loaded.utf8;
    const std::string& problem = loaded.problem;
    if (utf8 && problem.empty())
      say(files[i] + ": read as UTF-8 text (a text editor's) and turned into code page 437");
    if (problem.empty()) {
      each(files[i], label);
    } else {
      say(files[i] + ": " + problem);
      status = 1;
    }
    bar.step(i + 1);
  }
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

std::string read_text_file(const std::string& path, bool& ok, size_t most) {
  ok = false;
  // "-": standard input.
  int fd = path == "-" ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    say(path + ": " + std::strerror(errno));
    return {};
  }
  std::string text;
  char buf[65536];
  int err = 0;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > most) break;
  }
  ::close(fd);
  if (err) {
    say(path + ": " + std::strerror(err));
    return {};
  }
  if (text.size() > most) {
    say(path + ": longer than " + std::to_string(most / 1024) + " KB; refused");
    return {};
  }
  ok = true;
  return text;
}

std::string json_text(const nlohmann::ordered_json& j, const std::string& file) {
  if (!is_utf8(file)) say(file + ": the name is no UTF-8; JSON carries it with U+FFFD");
  return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

settings_file user_settings;

bool load_user_settings() {
  std::string path = pc::user_config_path("config.toml");
  if (path.empty()) return true;
  // No file there (or a folder this user may not look into): the
  // defaults. A file that is there but cannot be read is said.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  bool ok = true;
  std::string text = read_text_file(path, ok, 1 << 20);
  if (!ok) return false;
  std::string problem = settings_parse(
      text, path,
      [](std::string_view name) {
        page::paper_size p;
        return page::paper_parse(name, p);
      },
      user_settings);
  if (problem.empty()) return true;
  say(problem);
  return false;
}

namespace {

bool offset_parse(const std::string& text, double mm[2]) {
  size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  try {
    size_t used = 0;
    mm[0] = std::stod(text.substr(0, comma), &used);
    if (used != comma) return false;
    std::string y = text.substr(comma + 1);
    mm[1] = std::stod(y, &used);
    if (used != y.size()) return false;
  } catch (const std::exception&) {
    return false;
  }
  return std::isfinite(mm[0]) && std::isfinite(mm[1]) && std::abs(mm[0]) <= 50 &&
         std::abs(mm[1]) <= 50;
}

constexpr double points_per_mm = 72 / 25.4;

}  // namespace

bool page_layout(const std::string& destination, const layout_options& o,
                 page::render_settings& out) {
  page::render_settings s;
  const page_choice* mine = nullptr;
  if (auto it = user_settings.destinations.find(destination);
      !destination.empty() && it != user_settings.destinations.end())
    mine = &it->second;
  std::string paper = !o.paper.empty()                 ? o.paper
                      : mine && !mine->paper.empty() ? mine->paper
                                                     : user_settings.page.paper;
  if (paper.empty()) {
    s.paper = page::paper_default();
  } else if (page::paper_parse(paper, s.paper)) {
    s.paper_given = true;
  } else {
    say("--paper: \"" + paper + "\" is no paper libpaper knows (letter, a4, legal, a5 ...)");
    return false;
  }
  double mm[2] = {0, 0};
  if (!o.offset.empty()) {
    if (!offset_parse(o.offset, mm)) {
      say("--offset: \"" + o.offset + "\" is no X,Y in millimetres (each at most 50)");
      return false;
    }
  } else if (mine && mine->has_offset) {
    mm[0] = mine->offset_mm[0];
    mm[1] = mine->offset_mm[1];
  } else if (user_settings.page.has_offset) {
    mm[0] = user_settings.page.offset_mm[0];
    mm[1] = user_settings.page.offset_mm[1];
  }
  s.offset_x = mm[0] * points_per_mm;
  s.offset_y = mm[1] * points_per_mm;
  s.per_page = o.per_page ? o.per_page : user_settings.per_page ? user_settings.per_page : 1;
  s.start = o.start;
  s.marks = !o.no_marks;
  out = s;
  return true;
}

namespace {

// The label files paths stand for (none: this folder), what is not there
// said.
std::vector<std::string> label_files_said(const std::vector<std::string>& paths, bool recursive,
                                          int& status) {
  std::vector<std::string> problems;
  std::vector<std::string> files =
      label_files_in(paths.empty() ? std::vector<std::string>{"."} : paths, recursive, problems);
  for (const std::string& p : problems) {
    say(p);
    status = 1;
  }
  return files;
}

}  // namespace

int default_jobs() {
  // Past eight readers at once the kernel's lock on the process's file
  // table (every open and close takes it) costs more than the cores give:
  // measured with bench/cli_bench.py on 15 cores, 8 readers are the
  // fastest, 15 half again as slow.
  unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 8u));
}

void for_each_in_order(const std::vector<std::string>& paths, bool recursive, int jobs, int& status,
                       bool (*wanted)(std::string_view, const void*), const void* context,
                       const std::function<void(size_t, const std::string&, const label_record&)>& work,
                       const std::function<void(size_t)>& emit) {
  std::vector<std::string> files = label_files_said(paths, recursive, status);
  batch_pc files_pc{batch_config{}};  // for a file only the program's own load can read
  progress bar(files.size());
  // A window of in_order_batch files in chunks: the workers take the next
  // chunk as long as it is within the window, this thread says what each
  // file gave in order and moves the window on a chunk at a time (one
  // wake-up a chunk, not a file).
  constexpr size_t chunk = 32, chunks = in_order_batch / chunk;
  static_assert(in_order_batch % chunk == 0);
  std::vector<quick_load> loaded(in_order_batch);
  std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[chunks]);
  for (size_t k = 0; k < chunks; ++k) ready[k] = false;
  std::atomic<size_t> next{0}, done{0};  // in chunks
  size_t total_chunks = (files.size() + chunk - 1) / chunk;
  auto worker = [&] {
    label_record label;
    std::string buffer;
    for (size_t c; (c = next.fetch_add(1)) < total_chunks;) {
      for (size_t d = done.load(); c >= d + chunks; d = done.load()) done.wait(d);
      for (size_t i = c * chunk; i < std::min(files.size(), (c + 1) * chunk); ++i) {
        size_t slot = i % in_order_batch;
        quick_load& r = loaded[slot];
        r = load_label_quick(files[i], label, buffer, wanted, context);
        if (r.problem.empty() && !r.skipped) work(slot, files[i], label);
      }
      ready[c % chunks].store(true, std::memory_order_release);
      ready[c % chunks].notify_one();
    }
  };
  int threads = std::clamp(jobs, 1, 256);
  if (files.size() < 64) threads = 1;
  auto say_in_order = [&](size_t i) {
    size_t slot = i % in_order_batch;
    const quick_load& r = loaded[slot];
    if (r.utf8 && r.problem.empty())
      say(files[i] + ": read as UTF-8 text (a text editor's) and turned into code page 437");
    if (!r.problem.empty()) {
      say(files[i] + ": " + r.problem);
      status = 1;
    } else if (!r.skipped) {
      emit(slot);
    }
    bar.step(i + 1);
  };
  if (threads == 1) {
    // One thread: each file read, then said.
    label_record label;
    std::string buffer;
    for (size_t i = 0; i < files.size(); ++i) {
      size_t slot = i % in_order_batch;
      quick_load& r = loaded[slot];
      r = load_label_quick(files[i], label, buffer, wanted, context);
      if (r.problem.empty() && !r.skipped) work(slot, files[i], label);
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
    done.store(c + 1);
    done.notify_all();
  }
  for (std::thread& t : pool) t.join();
}

void for_each_label(const std::vector<std::string>& paths, bool recursive, int& status,
                    const label_action& each) {
  batch_pc files_pc{batch_config{}};  // the files are read as the program reads them
  for_each_loaded(label_files_said(paths, recursive, status), status, each);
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
}
