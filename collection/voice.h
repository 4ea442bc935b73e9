// How the commands and the collection's reader speak: one line at a time
// on standard error, a progress line for long work; and standard output
// written as a collection's many small records want it.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

// A progress line stands on the terminal, waiting to be drawn over.
extern std::atomic<bool> progress_standing;

// The one way the commands say something on standard error: a line that
// starts "zentrov: ", with every byte from outside (names, paths) shown
// safely (shown_text).
void say(const std::string& text);

// Standard error sent nowhere while one lives: for a library that says
// words of its own there (libcue's parser), where only the descriptor can
// catch them. A line said meanwhile, by any thread, waits for it to end
// rather than go nowhere with them.
class stderr_silenced {
 public:
  stderr_silenced();
  ~stderr_silenced();
  stderr_silenced(const stderr_silenced&) = delete;
  stderr_silenced& operator=(const stderr_silenced&) = delete;

 private:
  std::unique_lock<std::mutex> hold_;
  int saved_;
};

// A progress line on a terminal for long work; nothing when stderr is a
// file or a pipe.
class progress {
 public:
  explicit progress(size_t total);
  ~progress();
  progress(const progress&) = delete;
  progress& operator=(const progress&) = delete;
  void step(size_t done);

 private:
  size_t total_;
  bool on_, shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// Standard output written in blocks of 64 KB when it is no terminal (a
// collection's output is many small records), with terminal_too also on
// one (the caller flushes it when a person should see what came); call
// before writing to it.
void stdout_in_blocks(bool terminal_too = false);
