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

// A module's table of functions: its entry (symbol) returns a pointer to a
// struct whose first member is its int version. Null with why set when
// the module is not there or is not of this version.
template <class table_type>
const table_type* module_table(const char* file, const char* symbol, int version,
                               std::string& why) {
  auto entry = reinterpret_cast<const table_type* (*)()>(module_entry(file, symbol, why));
  if (!entry) return nullptr;
  const table_type* t = entry();
  if (!t || t->version != version) {
    why = std::string(file) + ": not this version's module";
    return nullptr;
  }
  return t;
}

}  // namespace pc
