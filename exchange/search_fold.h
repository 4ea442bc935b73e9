// Text folded for searching as people search: case and accents do not
// matter ("Motörhead" is "motorhead", "Straße" is "strasse").
#pragma once
#include <string>
#include <string_view>

// Code page 437 text folded: letters in lower case without their accents,
// ß as ss, æ as ae; every other byte as it is.
std::string search_fold(std::string_view cp437);
// With exact, case alone is folded (accents matter).
std::string case_fold(std::string_view cp437);
