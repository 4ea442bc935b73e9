// Modules of the program's own (shared objects installed beside it) that
// hold what only some work needs, opened on first use.
#pragma once
#include <mutex>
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

// Where the program's calls into one module go: the table of code linked
// into this program when it handed one over before the first call (the
// tests, the scripted PC), else the module file's, opened on the first
// call. Each call the program makes has exactly one definition, which asks
// its slot; nothing depends on which definition a linker meets first.
template <class table_type>
class module_slot {
 public:
  constexpr module_slot(const char* file, const char* symbol, int version)
      : file_(file), symbol_(symbol), version_(version) {}
  module_slot(const module_slot&) = delete;
  module_slot& operator=(const module_slot&) = delete;

  void link_in(const table_type* table) { linked_ = table; }
  // The table; null, with why, when there is none.
  const table_type* get(std::string& why) {
    std::call_once(once_, [this] {
      std::string ignored;
      table_ = linked_ ? linked_ : module_table<table_type>(file_, symbol_, version_, ignored);
    });
    // Why not, asked again: module_entry keeps what it found.
    if (!table_) module_table<table_type>(file_, symbol_, version_, why);
    return table_;
  }

 private:
  const char* file_;
  const char* symbol_;
  int version_;
  const table_type* linked_ = nullptr;
  const table_type* table_ = nullptr;
  std::once_flag once_;
};

}  // namespace pc
