// A progress line on standard error for a command's long work, and
// standard output written as a collection's many small records want it.
#pragma once
#include <chrono>
#include <cstddef>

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
