// Text from outside (file names, paths, what a file holds) made safe to
// put on a terminal: control bytes and bytes that are no UTF-8 are shown,
// never sent, the way ls shows them ("\033", "\t", "\n", "\xff").
#pragma once
#include <string>
#include <string_view>

// backslash: a backslash is shown doubled, so that the shown text reads
// back unambiguously (tables, TSV); a message leaves it as it is.
std::string shown_text(std::string_view text, bool backslash = true);
// shown_text(text, backslash) put at the end of out.
void append_shown_text(std::string& out, std::string_view text, bool backslash = true);
// The same put at out, which has room for four bytes a byte of text;
// where it ends.
char* put_shown_text(char* out, std::string_view text, bool backslash = true);
// Whether text is all UTF-8 (what JSON can carry as it is).
bool is_utf8(std::string_view text);
