#include "timing/deck.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "timing/track_list.h"

double deck_seconds(const deck_profile& d, double counter) {
  if (d.model == "linear") return d.rate > 0 ? counter / d.rate : 0;
  return d.a * counter * counter + d.b * counter;
}

double deck_counter(const deck_profile& d, double seconds) {
  if (d.model == "linear") return d.rate * seconds;
  if (d.a == 0) return d.b > 0 ? seconds / d.b : 0;
  // c = (−b + √(b² + 4at)) / 2a, written so that a small a loses nothing.
  // A supply-reel counter (a < 0) reaches its last reading at b²/−4a:
  // later times have none.
  double square = d.b * d.b + 4 * d.a * seconds;
  if (square < 0) return 1e9;
  return 2 * seconds / (d.b + std::sqrt(square));
}

pc::result<double> deck_fit(deck_profile& d) {
  if (d.model != "reel" && d.model != "linear") return pc::fail("the model is reel or linear");
  for (const auto& [c, t] : d.points)
    if (!std::isfinite(c) || !std::isfinite(t) || c < 0 || t < 0 || c > 9999)
      return pc::fail("a point is a counter from 0 to 9999 and a time from the side's start");
  if (d.model == "linear") {
    // t = k·c, least squares in seconds: k = Σct / Σc².
    double ct = 0, cc = 0;
    for (const auto& [c, t] : d.points) {
      ct += c * t;
      cc += c * c;
    }
    if (cc == 0 || ct <= 0) return pc::fail("a linear counter needs a point past 0 (1000=16:40)");
    d.rate = cc / ct;
  } else {
    // t = a·c² + b·c: the normal equations of the two unknowns.
    double s4 = 0, s3 = 0, s2 = 0, t2 = 0, t1 = 0;
    for (const auto& [c, t] : d.points) {
      s4 += c * c * c * c;
      s3 += c * c * c;
      s2 += c * c;
      t2 += t * c * c;
      t1 += t * c;
    }
    double det = s4 * s2 - s3 * s3;
    // Two readings past 0 that differ, or the curve is not fixed.
    if (!(std::abs(det) > 1e-9 * s4 * s2))
      return pc::fail("a reel counter needs two points at different readings past 0");
    d.a = (t2 * s2 - s3 * t1) / det;
    d.b = (s4 * t1 - s3 * t2) / det;
    double top = 0;
    for (const auto& [c, t] : d.points) top = std::max(top, c);
    // Points on a line: no curve, not a curve of a vanishing bend.
    if (std::abs(d.a) * top * top < 1e-9 * std::abs(d.b) * top) d.a = 0;
    // A take-up reel's counter slows down (a > 0), a supply reel's speeds up
    // (a < 0); either is a counter while it runs forward over the
    // readings used: dt/dc = 2ac + b > 0 up to the last of them.
    if (d.b <= 0 || 2 * d.a * top + d.b <= 0) {
      std::string words = "these points give no counter that only runs forward";
      deck_profile line = d;
      line.model = "linear";
      if (pc::result<double> fits = deck_fit(line)) {
        double off = *fits;
        double longest = 0;
        for (const auto& [c, t] : d.points) longest = std::max(longest, t);
        char tail[96];
        std::snprintf(tail, sizeof tail, "; --model linear fits them within %.1f s", off);
        if (off <= std::max(5.0, 0.02 * longest)) words += tail;
      }
      return pc::fail(words);
    }
  }
  double worst = 0;
  for (const auto& [c, t] : d.points) worst = std::max(worst, std::abs(deck_seconds(d, c) - t));
  return worst;
}

namespace {

int minutes_named(const std::string& name) {
  if (name.size() < 2 || name.size() > 4 || (name[0] != 'C' && name[0] != 'c')) return 0;
  int minutes = 0;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    minutes = minutes * 10 + (name[i] - '0');
  }
  return minutes >= 2 && minutes <= 240 ? minutes : 0;
}

}  // namespace

pc::result<int> tape_minutes(const std::string& name) {
  if (int minutes = minutes_named(name)) return minutes;
  std::string digits = name.size() > 1 ? name.substr(1) : "";
  if (!digits.empty() && (name[0] == 'C' || name[0] == 'c') && digits[0] == '-')
    return pc::fail("a tape is written C and its minutes with no dash (C90), C2 to C240");
  return pc::fail("a tape is C and its minutes, C2 to C240 (C46, C60, C90, C120)");
}

pc::result<> counter_check(const std::string& reading) {
  if (reading.empty() || reading.find_first_not_of("0123456789") != std::string::npos)
    return pc::fail("a counter reading is four digits (0500)", reading);
  if (reading.size() > 4) return pc::fail("a tape counter has four digits, 0000 to 9999", reading);
  return {};
}

double time_seconds(const std::string& text) {
  if (text.empty()) return -1;
  if (text.find_first_not_of("0123456789") == std::string::npos)
    return text.size() <= 6 ? std::atoi(text.c_str()) : -1;
  return duration_seconds(text);
}

std::string time_text(double seconds) {
  // No number, or past a year: no time a tape holds.
  if (!(seconds < 3.2e7)) seconds = 0;
  long s = static_cast<long>((seconds < 0 ? 0 : seconds) + 0.5);
  char out[32];
  if (s >= 3600)
    std::snprintf(out, sizeof out, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(out, sizeof out, "%ld:%02ld", s / 60, s % 60);
  return out;
}
