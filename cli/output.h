// What the commands write: files and standard output, file names in JSON.
#pragma once
#include <string>

#include "platform/result.h"

// Writes data to path ("" or "-": standard output).
pc::result<> write_out(const std::string& path, const std::string& data);
// What the command wrote to standard output, all of it there (a full disk,
// a closed file say why).
pc::result<> stdout_written();
// A file's name as a JSON string, with U+FFFD for bytes that are no UTF-8
// (the caller says so, as say_if_name_lossy does).
std::string json_name(const std::string& file);
// Says that JSON carries file's name with U+FFFD for its bad bytes, when
// it is no UTF-8.
void say_if_name_lossy(const std::string& file);
