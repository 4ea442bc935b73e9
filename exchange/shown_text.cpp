/*
 * Rewrites text so that control characters and broken UTF-8 appear as escapes, while other
 * characters keep their bytes. append_shown_text does the work; shown_text and put_shown_text wrap
 * it for a new string and for a caller's buffer. Text that needs no escape is copied whole.
 */
#include "exchange/shown_text.h"

#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

bool is_utf8(std::string_view text) { return pc::valid_utf8(text); }

std::string shown_text(std::string_view text, bool backslash) {
  std::string out;
  append_shown_text(out, text, backslash);
  return out;
}

namespace {

// Most names are plain ASCII with nothing to show otherwise.
bool shown_as_it_is(std::string_view text, bool backslash) {
  for (char c : text)
    if (c < 0x20 || c == 0x7F || (c == '\\' && backslash)) return false;
  return true;
}

}  // namespace

char* put_shown_text(char* out, std::string_view text, bool backslash) {
  // Declared outside the if because text may point into it until the copy is done.
  std::string shown;
  if (!shown_as_it_is(text, backslash)) {
    append_shown_text(shown, text, backslash);
    text = shown;
  }
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

void append_shown_text(std::string& out, std::string_view text, bool backslash) {
  if (shown_as_it_is(text, backslash)) {
    out += text;
    return;
  }
  char buf[12];
  for (size_t i = 0; i < text.size();) {
    char32_t u = 0;
    size_t n = pc::utf8_character(text.substr(i), u);
    if (n == 0) {
      // One bad byte is shown and skipped, so decoding resumes at the very next byte. The cast
      // keeps FFh from being printed as a negative int, "ffffffff".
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
          // Always three octal digits, so a digit that follows in the text cannot be read as part
          // of the escape: ESC gives "\033".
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
