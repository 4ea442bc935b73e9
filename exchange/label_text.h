// A label's fields as text for people and programs (UTF-8), and text put
// back into fields (code page 437, fixed width).
#pragma once
#include <string>
#include <vector>

#include "label/label.h"
#include "platform/result.h"

struct label_field;

// A field without its trailing blanks, as UTF-8.
std::string field_text(const char* field);
// The same added to out.
void append_field_text(std::string& out, const char* field);
// The number of song slots on a side (0 A, 1 B) that hold a title or a
// count: the songs up to the last one used.
int songs_on_side(const label_record& label, int side);
// Puts UTF-8 text into a fixed-width field (blank-padded); notes what was
// transliterated, made blank (the control bytes a label file cannot hold:
// NUL, line feed, carriage return, Ctrl-Z)
// or cut, with where in front; many changes to one field are one note.
void put_field(char* field, int width, const std::string& utf8, const std::string& where,
               bool control_glyphs, std::vector<std::string>& notes);

// A field's value given as text (a JSON value, --set KEY=VALUE) put into
// l, checked as the editor checks what is typed: a date as MM/DD/YY or
// MMDDYY, a tape id or a count as up to its width of digits (with leading
// zeros, as the form leaves a number), each of them or nothing; a noise
// reduction or equalisation that names a choice of its pick-list in any
// case becomes that choice (any other is refused when strict_choices, else
// kept as text); any other field as put_field puts it, notes after where.
// A value the field cannot hold is refused with what it takes, and l is
// left as it was.
pc::result<> put_field_value(const label_field& f, const std::string& value, label_record& l,
                             const std::string& where, bool control_glyphs, bool strict_choices,
                             std::vector<std::string>& notes);
