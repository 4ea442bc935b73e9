// Text routines for fixed-width fields and text lines.
#pragma once
#include <string_view>

namespace pc {
struct dos_file;
}

// A field filled with blanks to its full width (size includes the terminator).
void blank_field(char* field, int size);
bool is_blank(const char* text);
void zero_fill(char* text);
bool is_empty(const char* text);
void text_copy(char* destination, const char* source);
void text_copy_n(char* destination, const char* source, int n);
int last_nonblank(const char* text);
void char_replace(char* text, char from, char to);
void unterminate(char* text);
int word_length(const char* text);
// Whether a and b are the same text but for the case of ASCII letters.
bool same_ignoring_case(std::string_view a, std::string_view b);
// 0, or -1 when the end of the stream ended the line.
int line_read(pc::dos_file* stream, char* buffer, int capacity);
// The text and a line end; 0, or -1 when the stream refused a byte.
int line_write(pc::dos_file* stream, const char* text);

// A date field's text (MMDDYY) as the check sees it, with no screen: blank,
// a date, not six digits, or no such day.
enum class date_verdict { blank, valid, not_digits, no_such_day };
date_verdict date_valid(const char* text);
