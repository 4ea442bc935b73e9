// Label files for the commands: found in folders, loaded with the program's
// loader, and turned into JSON and CSV.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "label/label.h"

// Loads a label file as File > Load does (a regular file, read as DOS text;
// a PC must be set up); "" when it loaded, else the loader's words
// ("Unexpected eof encountered.").
std::string load_label_file(const std::string& path, label_record& out);

// The label files a list of paths stands for: a file given by name
// whatever its name, a folder's *.LBL files (any case), with recursive its
// subfolders' too; sorted by path within each folder. Paths that are
// neither go to problems.
std::vector<std::string> label_files_in(const std::vector<std::string>& paths, bool recursive,
                                        std::vector<std::string>& problems);

// A field without its trailing blanks, as UTF-8.
std::string field_text(const char* field);
// The number of song slots on a side that hold a title or a count.
int songs_on_side(const char (*songs)[31], const char (*counts)[5]);

nlohmann::ordered_json label_to_json(const label_record& label);
// A label from label_to_json's form; "" when it worked, else what is wrong.
// Text is turned back into the code page's bytes; what it cannot hold or
// what is too long for a field is changed and noted.
std::string label_from_json(const nlohmann::json& j, label_record& out,
                            std::vector<std::string>& notes);
// Puts UTF-8 text into a fixed-width field (blank-padded); notes what was
// transliterated or cut, with where in front.
void put_field(char* field, int width, const std::string& utf8, const std::string& where,
               bool control_glyphs, std::vector<std::string>& notes);

// One CSV record (RFC 4180: quoted where needed, CRLF at its end).
std::string csv_row(const std::vector<std::string>& cells);
std::vector<std::string> label_csv_header();
std::vector<std::string> label_csv_cells(const std::string& file, const label_record& label);
