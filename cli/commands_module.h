// What the commands module (zentrov-commands.so) and the zentrov binary
// give each other: the module one versioned table, which the binary opens
// by name and checks; the binary the full-screen program, which only it
// holds, for the command line that starts it (zentrov NAME.LBL).
#pragma once
#include <string>

struct layout_options;

inline constexpr int commands_module_version = 2;

struct program_table {
  // full_screen (cli/front.h): the exit status.
  int (*full_screen)(const std::string lpt[2], const layout_options& layout, std::string label);
};

struct commands_module_table {
  int version;
  int (*main)(int argc, char** argv, const program_table* program);  // the whole command line
};

extern "C" const commands_module_table* zentrov_commands_module();
