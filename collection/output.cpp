#include "collection/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "collection/voice.h"
#include "exchange/shown_text.h"
#include "platform/safe_file.h"

pc::result<> write_out(const std::string& path, const std::string& data) {
  if (path.empty() || path == "-") {
    std::fwrite(data.data(), 1, data.size(), stdout);
    if (std::fflush(stdout) != 0) return pc::fail_errno(errno, "standard output");
    return {};
  }
  return pc::replace_with(path, pc::replace_mode::output, data);
}

pc::result<> stdout_written() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return pc::fail_errno(errno ? errno : EIO, "standard output");
  return {};
}

void row_block::grow(size_t n) {
  // What it holds and the room asked, and some: a block grows a few times
  // over its first uses, then keeps its size.
  size_t size = used_ + n + 4096;
  auto bigger = std::make_unique_for_overwrite<char[]>(size);
  if (used_) std::memcpy(bigger.get(), bytes_.get(), used_);
  bytes_ = std::move(bigger);
  size_ = size;
}

void say_if_name_lossy(const std::string& file) {
  if (!is_utf8(file)) say(file + ": the name is no UTF-8; JSON carries it with U+FFFD");
}
