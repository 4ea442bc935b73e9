// Label files for the commands: found in folders and loaded with the
// program's loader.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "label/label.h"

// Loads a label file as File > Load does (a regular file, read as DOS text;
// a PC must be set up); "" when it loaded, else the loader's words
// ("Unexpected eof encountered.").
// was_utf8 as label_file_read says it.
std::string load_label_file(const std::string& path, label_record& out,
                            bool* was_utf8 = nullptr);

// What a quick load found.
struct quick_load {
  std::string problem;   // the loader's words, "" when it loaded
  bool utf8 = false;     // the file was UTF-8 text turned into the code page
  bool skipped = false;  // wanted said no: the label was not decoded
};
// load_label_file in four system calls a file (open, fstat, read, close):
// the same label and the same words. wanted, when given, sees the label's
// text (code page 437, as the loader reads it) first; when it says no the
// label is not decoded; the text it sees may still hold carriage returns,
// which are no part of any field. buffer is the caller's, kept from file
// to file.
using text_wanted = bool (*)(std::string_view text, const void* context);
quick_load load_label_quick(const std::string& path, label_record& out, std::string& buffer,
                            text_wanted wanted = nullptr, const void* context = nullptr);

// Whether folder ("" for this one) holds a file of that name in any case,
// as the program's DOS lookup finds it.
bool name_in_folder(const std::string& folder, const std::string& name);

// The label files a list of paths stands for: a file given by name
// whatever its name, a folder's *.LBL files (any case), with recursive its
// subfolders' too; sorted by path within each folder. Paths that are
// neither go to problems.
std::vector<std::string> label_files_in(const std::vector<std::string>& paths, bool recursive,
                                        std::vector<std::string>& problems);
