// A label's fields as text for people and programs (UTF-8), and text put
// back into fields (code page 437, fixed width).
#pragma once
#include <string>
#include <vector>

#include "label/label.h"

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
