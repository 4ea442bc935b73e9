/*
 * Builds CLI11 validators that give an empty string for a good value and otherwise the value
 * itself followed by what was wanted. The checks on whole numbers share one strict parser and
 * differ in bounds and wording; the one for decimals parses by itself. Each validator keeps its
 * own copy of bounds and words, since it runs later, when CLI11 parses the arguments.
 */
#include "cli/number_checks.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::string shown(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The whole number text is, when it is one and nothing more.
bool whole(const std::string& text, long& out) {
  // Without this, strtol would stop at once on the end of "" and it would pass as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol sets errno only on overflow and never clears it, so an older error would refuse a good
  // number.
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = v;
  return true;
}

}  // namespace

CLI::Validator whole_number(long lo, long hi) {
  std::string words = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
  return CLI::Validator(
      [lo, hi, words](std::string& text) -> std::string {
        long v = 0;
        return whole(text, v) && v >= lo && v <= hi ? std::string() : text + ": " + words;
      },
      "", "WHOLE_NUMBER");
}

CLI::Validator number_between(double lo, double hi) {
  std::string words = "a number from " + shown(lo) + " to " + shown(hi);
  return CLI::Validator(
      [lo, hi, words](std::string& text) -> std::string {
        char* end = nullptr;
        double v = text.empty() ? NAN : std::strtod(text.c_str(), &end);
        // strtod also reads "nan" and "inf", which isfinite refuses.
        bool ok = !text.empty() && *end == '\0' && std::isfinite(v) && v >= lo && v <= hi;
        return ok ? std::string() : text + ": " + words;
      },
      "", "NUMBER");
}

CLI::Validator counting_number(const std::string& words, long most) {
  return CLI::Validator(
      [words, most](std::string& text) -> std::string {
        long v = 0;
        return whole(text, v) && v >= 1 && v <= most ? std::string() : text + ": " + words;
      },
      "", "COUNTING_NUMBER");
}
