#include "cli/command_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli/batch_pc.h"
#include "cli/labels.h"
#include "exchange/shown_text.h"
#include "options/options.h"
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
  std::string line = text.rfind("zentrov: ", 0) == 0 ? text : "zentrov: " + text;
  line = shown_text(line) + "\n";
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

std::string read_text_file(const std::string& path, bool& ok, size_t most) {
  ok = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    say(path + ": longer than " + std::to_string(most / 1024) + " KB; not what import reads");
    return {};
  }
  ok = true;
  return text;
}

std::string json_text(const nlohmann::ordered_json& j, const std::string& file) {
  if (!is_utf8(file)) say(file + ": the name is no UTF-8; JSON carries it with U+FFFD");
  return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool paper_option(const std::string& text, page::paper_size& out) {
  out = page::paper_default();
  if (text.empty() || page::paper_parse(text, out)) return true;
  say("--paper: \"" + text + "\" is no paper libpaper knows (letter, a4, legal, a5 ...)");
  return false;
}

void for_each_label(const std::vector<std::string>& paths, bool recursive, int& status,
                    const label_action& each) {
  batch_pc files_pc{batch_config{}};  // the files are read as the program reads them
  std::vector<std::string> problems;
  std::vector<std::string> files =
      label_files_in(paths.empty() ? std::vector<std::string>{"."} : paths, recursive, problems);
  for (const std::string& p : problems) {
    say(p);
    status = 1;
  }
  for_each_loaded(files, status, each);
}

