// Text folded for searching as people search: case and accents do not
// matter ("Motörhead" is "motorhead", "Straße" is "strasse").
#pragma once
#include <string>
#include <string_view>
#include <vector>

// Code page 437 text folded: letters in lower case without their accents,
// ß as ss, æ as ae; every other byte as it is.
std::string search_fold(std::string_view cp437);
// With exact, case alone is folded (accents matter).
std::string case_fold(std::string_view cp437);
// The spellings a folded query stands for: German writes ä, ö, ü as ae,
// oe, ue where it has no umlauts, so each "ae", "oe", "ue" of the query is
// also looked for as the plain vowel that a folded ä, ö, ü became
// ("staedte" finds "Städte"). The query itself first; at most 64.
std::vector<std::string> search_spellings(const std::string& folded);
