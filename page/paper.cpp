#include "page/paper.h"

#include <langinfo.h>
#include <paper.h>
#include <strings.h>
#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace page {

namespace {

void init_libpaper() {
  static std::once_flag once;
  std::call_once(once, [] { paperinit(); });
}

// Names as the program writes them: lower case.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The IPP names of the papers people use (PWG 5101.1), by libpaper name.
struct media_name {
  const char* paper;
  const char* media;
};
constexpr media_name media_names[] = {
    {"letter", "na_letter_8.5x11in"}, {"legal", "na_legal_8.5x14in"},
    {"executive", "na_executive_7.25x10.5in"}, {"a3", "iso_a3_297x420mm"},
    {"a4", "iso_a4_210x297mm"},       {"a5", "iso_a5_148x210mm"},
    {"a6", "iso_a6_105x148mm"},       {"b5", "iso_b5_176x250mm"},
};

}  // namespace

paper_size letter_paper() { return {"letter", 612, 792}; }
paper_size a4_paper() { return {"a4", 595.2756, 841.8898}; }

bool paper_parse(std::string_view text, paper_size& out) {
  std::string name = lower(text);
  if (name.empty()) return false;
  // The two every printer has, exactly as before, whatever libpaper rounds.
  if (name == "letter" || name == "a4") {
    out = name == "letter" ? letter_paper() : a4_paper();
    return true;
  }
  init_libpaper();
  const struct paper* p = paperinfo(name.c_str());
  if (!p) return false;
  out = {lower(papername(p)), paperpswidth(p), paperpsheight(p)};
  return true;
}

bool paper_from_system(paper_size& out) {
  const char* env = std::getenv("PAPERSIZE");
  bool said = env && *env;
  if (!said) {
    const char* conf = std::getenv("PAPERCONF");
    struct stat st {};
    said = ::stat(conf && *conf ? conf : "/etc/papersize", &st) == 0;
  }
  if (!said) return false;
  init_libpaper();
  char* name = systempapername();
  bool ok = name && paper_parse(name, out);
  std::free(name);
  return ok;
}

paper_size paper_from_locale() {
  // The C locale's paper is A4, but a C locale is no choice of the user's.
  std::string name;
  for (const char* var : {"LC_ALL", "LC_PAPER", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      name = v;
      break;
    }
  }
  if (name.empty() || name == "C" || name == "POSIX" || name.starts_with("C."))
    return letter_paper();
  // Read without disturbing the program's own locale settings.
  locale_t loc = ::newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return letter_paper();
  const char* h = ::nl_langinfo_l(_NL_PAPER_HEIGHT, loc);
  // The value is an int stored in the pointer.
  auto height = static_cast<int>(reinterpret_cast<intptr_t>(h));
  ::freelocale(loc);
  return height == 297 ? a4_paper() : letter_paper();
}

paper_size paper_default() {
  paper_size p;
  if (paper_from_system(p)) return p;
  return paper_from_locale();
}

bool paper_from_media(std::string_view media, paper_size& out) {
  std::string m = lower(media);
  for (const media_name& n : media_names)
    if (m == n.media) return paper_parse(n.paper, out);
  // "A4", "Letter": PPD names, which are libpaper's too.
  return paper_parse(m, out);
}

std::string paper_media(const paper_size& paper) {
  for (const media_name& n : media_names)
    if (paper.name == n.paper) return n.media;
  char buf[96];
  std::snprintf(buf, sizeof buf, "custom_%s_%.2fx%.2fin", paper.name.c_str(), paper.width / 72,
                paper.height / 72);
  return buf;
}

}  // namespace page
