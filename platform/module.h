// Modules of the program's own (shared objects installed beside it) that
// hold what only some work needs, opened on first use.
#pragma once
#include <string>

namespace pc {

// The entry point symbol of module file (found as installed_module_file
// finds it), opened once; null with why set when it is not there.
void* module_entry(const char* file, const char* symbol, std::string& why);

}  // namespace pc
