// DOS file names: which names a label file may have.
#pragma once
#include <string>

// The name a prompt's field stands for (blanks gone, a trailing period
// dropped), or false when it is no valid DOS file name.
bool file_name_parse(const char* field, std::string& name);
// The rule file_name_parse keeps, in words for people.
inline constexpr const char* file_name_rule =
    "1 to 8 characters, optionally a period and 1 to 3 more, no blanks and none of "
    "\"*+,/:;<=>?[\\]|";
// Whether a name's part before the period is a DOS device (CON, PRN,
// LPT1 ...), which DOS would open instead of a file, in any case.
bool is_device_name(std::string base);
// Whether c may stand in a DOS file name.
bool is_name_char(int c);
