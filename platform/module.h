// Modules of the program's own (shared objects installed beside it) that
// hold what only some work needs, opened on first use.
#pragma once
#include <string>

namespace pc {

// The entry point symbol of module file, opened once: beside the binary
// only in the build tree it was built in, at the package's place relative
// to the binary, else where it was installed, and only a file (and
// folders) root's or the user's that nobody else may change. Null with why
// set when it is not there or refused.
void* module_entry(const char* file, const char* symbol, std::string& why);

}  // namespace pc
