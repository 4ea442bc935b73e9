/*
 * Turns the text a user gives for a printer port into a kind and a target, and back.
 * destination_parse picks the kind by prefix, checks what follows and keeps the target;
 * destination_words puts back a prefix that was cut off, so that a parsed destination gives its
 * original text again.
 */
#include "printers/destination.h"

#include <strings.h>

#include <string>

namespace printers {

namespace {

constexpr std::string_view prefixes[] = {"/dev/", "cups:", "cups-raw:", "file:", "pdf:"};

// A CUPS queue name: printable, no blank, '/', '\\', '#' or quote, at most 127.
bool valid_queue(std::string_view q) {
  // An empty name passes, which lets a bare "cups:" mean the default queue.
  if (q.size() > 127) return false;
  // Read as unsigned, bytes from 0x80 up are not taken for control characters, so a UTF-8 name
  // passes.
  for (unsigned char c : q)
    if (c <= ' ' || c == 0x7F || c == '/' || c == '\\' || c == '#' || c == '\'' || c == '"')
      return false;
  return true;
}

}  // namespace

bool looks_like_destination(std::string_view text) {
  for (std::string_view p : prefixes)
    if (text.starts_with(p)) return true;
  return false;
}

pc::result<destination> destination_parse(std::string_view text) {
  auto fail = [&](const char* what) {
    return pc::fail(what, "printer destination \"" + std::string(text) + "\"");
  };
  // A NUL would cut the target short wherever it is used as a C string.
  if (text.find('\0') != std::string_view::npos) return fail("contains a NUL byte");
  destination d;
  if (text.starts_with("/dev/")) {
    // Five characters is the bare "/dev/".
    if (text.size() == 5 || text.back() == '/') return fail("names no device");
    d.kind = destination_kind::device;
    // The prefix stays, being part of the path.
    d.target = text;
  } else if (text.starts_with("cups-raw:") || text.starts_with("cups:")) {
    bool raw = text.starts_with("cups-raw:");
    // "cups-raw:" is 9 characters and "cups:" is 5, so "cups-raw:Office" leaves "Office".
    std::string_view q = text.substr(raw ? 9 : 5);
    // A raw job needs a printer that speaks ESC/P: never just the default.
    if (raw && q.empty()) return fail("names no CUPS queue");
    if (!valid_queue(q)) return fail("is not a CUPS queue name");
    d.kind = raw ? destination_kind::cups_raw : destination_kind::cups;
    d.target = q;
  } else if (text.starts_with("file:") || text.starts_with("pdf:")) {
    bool pdf = text.starts_with("pdf:");
    std::string_view path = text.substr(pdf ? 4 : 5);
    if (path.empty() || path.back() == '/') return fail("names no file");
    d.kind = pdf ? destination_kind::pdf : destination_kind::file;
    d.target = path;
  } else {
    return fail("is none of /dev/DEVICE, cups:QUEUE, cups-raw:QUEUE, file:PATH, pdf:PATH");
  }
  return d;
}

std::string destination_words(const destination& d) {
  switch (d.kind) {
    case destination_kind::automatic: return {};
    case destination_kind::device: return d.target;
    case destination_kind::cups: return "cups:" + d.target;
    case destination_kind::cups_raw: return "cups-raw:" + d.target;
    case destination_kind::file: return "file:" + d.target;
    case destination_kind::pdf: return "pdf:" + d.target;
  }
  return d.target;
}

}  // namespace printers
