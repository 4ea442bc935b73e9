// Modules of the program's own (shared objects installed beside it) that
// hold what only some work needs, opened on first use.
#pragma once
#include <mutex>
#include <string>

#include "platform/result.h"

namespace pc {

// The entry point symbol of module file, opened once: beside the binary
// only in the build tree it was built in, at the package's place relative
// to the binary, else where it was installed, and only a file (and
// folders) root's or the user's that nobody else may change. A failure
// when it is not there or refused.
result<void*> module_entry(const char* file, const char* symbol);

// A module's table of functions: its entry (symbol) returns a pointer to a
// struct whose first member is its int version. A failure when the module
// is not there or is not of this version.
template <class table_type>
result<const table_type*> module_table(const char* file, const char* symbol, int version) {
  result<void*> entry = module_entry(file, symbol);
  if (!entry) return entry.error();
  const table_type* t = reinterpret_cast<const table_type* (*)()>(*entry)();
  if (!t || t->version != version) return fail("not this version's module", file);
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
  // The table, or why there is none.
  result<const table_type*> get() {
    std::call_once(once_, [this] {
      if (linked_) return;
      if (result<const table_type*> t = module_table<table_type>(file_, symbol_, version_))
        table_ = *t;
    });
    if (linked_) return linked_;
    if (table_) return table_;
    // Why not, asked again: module_entry keeps what it found.
    return module_table<table_type>(file_, symbol_, version_);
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
