// What the commands module (zentrov-commands.so) and the zentrov binary
// give each other: the module one versioned table, which the binary opens
// by name and checks; the binary the full-screen program, which only it
// holds, for the command line that starts it (zentrov NAME.LBL).
#pragma once
#include <string>

struct layout_options;
struct settings_file;

inline constexpr int commands_module_version = 3;

struct program_table {
  // full_screen (cli/front.h), with the settings the command line read:
  // the exit status.
  int (*full_screen)(const settings_file& settings, const std::string lpt[2],
                     const layout_options& layout, std::string label);
};

struct commands_module_table {
  int version;
  int (*main)(int argc, char** argv, const program_table* program);  // the whole command line
};

extern "C" const commands_module_table* zentrov_commands_module();
