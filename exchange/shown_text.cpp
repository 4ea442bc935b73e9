#include "exchange/shown_text.h"

#include <cstdio>

#include "platform/cp437.h"

bool is_utf8(std::string_view text) { return pc::valid_utf8(text); }

std::string shown_text(std::string_view text, bool backslash) {
  std::string out;
  append_shown_text(out, text, backslash);
  return out;
}

void append_shown_text(std::string& out, std::string_view text, bool backslash) {
  // Most names are plain ASCII with nothing to show otherwise.
  bool plain = true;
  for (char c : text)
    if (c < 0x20 || c == 0x7F || (c == '\\' && backslash)) {
      plain = false;
      break;
    }
  if (plain) {
    out += text;
    return;
  }
  char buf[12];
  for (size_t i = 0; i < text.size();) {
    char32_t u = 0;
    size_t n = pc::utf8_character(text.substr(i), u);
    if (n == 0) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[i]));
      out += buf;
      ++i;
      continue;
    }
    switch (u) {
      case '\\': out += backslash ? "\\\\" : "\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\v': out += "\\v"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(u));
          out += buf;
        } else if (u >= 0x80 && u <= 0x9F) {
          // C1 controls: a UTF-8 terminal takes U+009B for CSI.
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(u));
          out += buf;
        } else {
          out.append(text.substr(i, n));
        }
    }
    i += n;
  }
}
