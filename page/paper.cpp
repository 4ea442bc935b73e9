#include "page/paper.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace page {

paper_points paper_dimensions(paper_size p) {
  if (p == paper_size::a4) return {595.2756, 841.8898};  // 210 x 297 mm
  return {612, 792};
}

bool paper_parse(std::string_view text, paper_size& out) {
  std::string t(text);
  if (strcasecmp(t.c_str(), "letter") == 0) {
    out = paper_size::letter;
    return true;
  }
  if (strcasecmp(t.c_str(), "a4") == 0) {
    out = paper_size::a4;
    return true;
  }
  return false;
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
    return paper_size::letter;
  // Read without disturbing the program's own locale settings.
  locale_t loc = ::newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return paper_size::letter;
  const char* h = ::nl_langinfo_l(_NL_PAPER_HEIGHT, loc);
  // The value is an int stored in the pointer.
  auto height = static_cast<int>(reinterpret_cast<intptr_t>(h));
  ::freelocale(loc);
  return height == 297 ? paper_size::a4 : paper_size::letter;
}

}  // namespace page
