// Text from outside (file names, paths, what a file holds) made safe to
// put on a terminal: control bytes and bytes that are no UTF-8 are shown,
// never sent, the way ls shows them ("\033", "\t", "\n", "\xff").
#pragma once
#include <string>
#include <string_view>

std::string shown_text(std::string_view text);
// Whether text is all UTF-8 (what JSON can carry as it is).
bool is_utf8(std::string_view text);
