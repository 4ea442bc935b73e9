#include "cli/output.h"

#include <algorithm>
#include <cerrno>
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
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return pc::fail_errno(errno ? errno : EIO, "standard output");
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

