// What the commands module (zentrov-commands.so) gives the zentrov binary:
// one versioned table, which the binary opens by name and checks.
#pragma once

inline constexpr int commands_module_version = 1;

struct commands_module_table {
  int version;
  int (*main)(int argc, char** argv);  // the whole command line
};

extern "C" const commands_module_table* zentrov_commands_module();
