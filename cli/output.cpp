/*
 * Puts command results on standard output or into a file, and turns write errors into results that
 * name where they happened. Small output goes through stdio; large rows are queued and handed to
 * the kernel directly, so stdio is flushed first to keep the order. A row writer remembers its
 * first failure and writes nothing after it, so the caller flushes last and then asks how it went.
 */
#include "cli/output.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "cli/front.h"
#include "exchange/label_json.h"
#include "exchange/shown_text.h"
#include "printers/port.h"

pc::result<> write_out(const std::string& path, const std::string& data) {
  if (path.empty() || path == "-") {
    std::fwrite(data.data(), 1, data.size(), stdout);
    if (std::fflush(stdout) != 0) return pc::fail_errno(errno, "standard output");
    return {};
  }
  return printers::replace_file(path, data);
}

pc::result<> stdout_written() {
  // fflush speaks only for what it writes now; ferror still knows of an earlier write that failed.
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return pc::fail_errno(errno ? errno : EIO, "standard output");
  return {};
}

void stdout_rows::add(std::string& row) {
  held_.emplace_back();
  held_.back().swap(row);
  bytes_ += held_.back().size();
  // Strings already written out come back to the caller, so making the next row needs no new
  // allocation.
  if (!spare_.empty()) {
    row.swap(spare_.back());
    spare_.pop_back();
  }
  // As much as a pipe holds, in fewer parts than a writev takes.
  if (bytes_ >= (1u << 16) || held_.size() >= 256) flush();
}

void stdout_rows::flush() {
  if (held_.empty()) return;
  std::vector<iovec> parts;
  for (std::string& row : held_)
    if (!row.empty()) parts.push_back({row.data(), row.size()});
  // What went through stdio before these rows goes out first.
  if (std::fflush(stdout) != 0 && !failed_) failed_ = errno ? errno : EIO;
  // writev may take less than offered. With parts of 100 and 50 bytes and 120 taken, the first is
  // done, the second moves on by 20, and the next call offers its last 30.
  for (size_t at = 0; !failed_ && at < parts.size();) {
    ssize_t n = ::writev(STDOUT_FILENO, parts.data() + at,
                         static_cast<int>(std::min<size_t>(parts.size() - at, IOV_MAX)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = n < 0 ? errno : EIO;
      break;
    }
    // A short write (a pipe, a signal): on from where it stopped.
    for (auto left = static_cast<size_t>(n); left > 0 && at < parts.size();) {
      size_t took = std::min(left, parts[at].iov_len);
      parts[at].iov_base = static_cast<char*>(parts[at].iov_base) + took;
      parts[at].iov_len -= took;
      left -= took;
      if (parts[at].iov_len == 0) ++at;
    }
  }
  // Rows are emptied after a failure too, so memory does not grow while the caller goes on adding.
  for (std::string& row : held_) {
    row.clear();
    spare_.push_back(std::move(row));
  }
  held_.clear();
  bytes_ = 0;
}

pc::result<> stdout_rows::written() const {
  if (failed_) return pc::fail_errno(failed_, "standard output");
  return {};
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

