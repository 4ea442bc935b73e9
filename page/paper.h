// The paper a rendered page is laid out on: any paper libpaper knows
// (letter, a4, legal, a5 ...), found where Linux keeps the user's choice.
#pragma once
#include <string>
#include <string_view>

namespace page {

struct paper_size {
  std::string name = "letter";  // as libpaper names it
  double width = 612, height = 792;  // points, portrait

  bool operator==(const paper_size&) const = default;
};
paper_size letter_paper();
paper_size a4_paper();

// A paper by its name, any case ("Letter", "A4", "legal"); false when
// libpaper knows no such paper.
bool paper_parse(std::string_view text, paper_size& out);
// The system's paper through libpaper: PAPERSIZE, else the papersize file
// (PAPERCONF, else /etc/papersize); false when neither is there.
bool paper_from_system(paper_size& out);
// The locale's LC_PAPER (as set in the environment), else Letter.
paper_size paper_from_locale();
// What a user who said nothing gets: the system's paper, else the locale's,
// else Letter.
paper_size paper_default();

// A paper from a CUPS media name ("iso_a4_210x297mm", "na_letter_8.5x11in",
// "A4", "Letter"); false when it is none that is known.
bool paper_from_media(std::string_view media, paper_size& out);
// The IPP media name of a paper ("na_letter_8.5x11in", "iso_a4_210x297mm",
// else "custom_NAME_WxHin" from its size).
std::string paper_media(const paper_size& paper);

}  // namespace page
