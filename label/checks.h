// What a field may hold, as answers with no screen: the pick-lists of the
// noise reduction and equalisation fields and the check of the number
// fields. The editor shows its messages on them; import and --set take
// the same answers.
#pragma once
#include <string>

// The pick-lists' lines: the noise reduction and the equalisation a field
// may hold, each after its leading blanks.
inline constexpr int nr_line_count = 7, eq_line_count = 3;
extern const char* const nr_lines[nr_line_count];
extern const char* const eq_lines[eq_line_count];

// The choice of a pick-list a value names in any case ("dolby b": "Dolby
// B"), "" for none; all is every choice, "Dolby A, Dolby B, ...".
std::string pick_list_choice(const std::string& value, const char* const* lines, int count,
                             std::string& all);

// Whether the first n characters of a number field's text (the id, a
// count, a date) are blank or digits only.
bool digits_or_blank(const char* text, int n);
