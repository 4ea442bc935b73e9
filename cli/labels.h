// Label files for the commands: found in folders and loaded with the
// program's loader.
#pragma once
#include <string>
#include <vector>

#include "label/label.h"

// Loads a label file as File > Load does (a regular file, read as DOS text;
// a PC must be set up); "" when it loaded, else the loader's words
// ("Unexpected eof encountered.").
// was_utf8 as label_file_read says it.
std::string load_label_file(const std::string& path, label_record& out,
                            bool* was_utf8 = nullptr);

// Whether folder ("" for this one) holds a file of that name in any case,
// as the program's DOS lookup finds it.
bool name_in_folder(const std::string& folder, const std::string& name);

// The label files a list of paths stands for: a file given by name
// whatever its name, a folder's *.LBL files (any case), with recursive its
// subfolders' too; sorted by path within each folder. Paths that are
// neither go to problems.
std::vector<std::string> label_files_in(const std::vector<std::string>& paths, bool recursive,
                                        std::vector<std::string>& problems);
