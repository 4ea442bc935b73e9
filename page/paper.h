// The paper a rendered page is laid out on.
#pragma once
#include <string_view>

namespace page {

enum class paper_size { letter, a4 };
struct paper_points {
  double width, height;
};
paper_points paper_dimensions(paper_size p);
// "letter" or "a4", any case.
bool paper_parse(std::string_view text, paper_size& out);
// The locale's LC_PAPER (as set in the environment), else Letter.
paper_size paper_from_locale();

}  // namespace page
