#include "collection/voice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "exchange/shown_text.h"

// Commands in threads of one process share the one standard error.
std::atomic<bool> progress_standing = false;

namespace {

// Held while a line goes out, and while standard error is silenced.
std::mutex speaking;

}  // namespace

void say(const std::string& text) {
  std::lock_guard<std::mutex> hold(speaking);
  std::string line = text.rfind("zentrov: ", 0) == 0 ? text : "zentrov: " + text;
  line = shown_text(line, false) + "\n";
  // A message never runs on from a progress line: it takes the line, and
  // the progress comes back below it.
  if (progress_standing) line.insert(0, "\r\033[K");
  progress_standing = false;
  std::fwrite(line.data(), 1, line.size(), stderr);
}

progress::progress(size_t total) : total_(total), on_(total > 50 && ::isatty(STDERR_FILENO)) {}

progress::~progress() {
  if (on_ && shown_ && progress_standing) std::fprintf(stderr, "\r\033[K");
  progress_standing = false;
}

void progress::step(size_t done) {
  if (!on_) return;
  auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_ < std::chrono::milliseconds(100) && done != total_) return;
  last_ = now;
  shown_ = true;
  std::fprintf(stderr, "\rzentrov: %zu/%zu files", done, total_);
  std::fflush(stderr);
  progress_standing = true;
}

void stdout_in_blocks(bool terminal_too) {
  // A pipe holds 64 KB: a megabyte (what anyone may ask for) lets this
  // end write on while the reader is off its core, and wakes it a
  // sixteenth as often.
  struct stat st;
  if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
  if (!terminal_too && ::isatty(STDOUT_FILENO)) return;
  static char block[1 << 16];
  std::setvbuf(stdout, block, _IOFBF, sizeof block);
}

stderr_silenced::stderr_silenced() : hold_(speaking), saved_(::dup(STDERR_FILENO)) {
  std::fflush(stderr);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
  if (null >= 0) ::close(null);
}

stderr_silenced::~stderr_silenced() {
  if (saved_ < 0) return;
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
}
