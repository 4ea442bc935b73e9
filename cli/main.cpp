// The zentrov binary: with no arguments the full-screen program at once;
// with any, the command line (CLI11 and every command), which is a module of
// its own (zentrov-commands.so) so that the full-screen program starts
// without loading it.
#include <string>

#include "cli/commands_module.h"
#include "cli/front.h"
#include "platform/module.h"

int main(int argc, char** argv) {
  if (argc <= 1) {
    if (!worked_or_said(load_user_settings())) return exit_usage;
    std::string lpt[2];
    return full_screen(lpt, layout_options{}, "");
  }
  pc::result<const commands_module_table*> commands = pc::module_table<commands_module_table>(
      "zentrov-commands.so", "zentrov_commands_module", commands_module_version);
  if (!commands) {
    say("the command line needs its module: " + commands.message());
    return exit_usage;
  }
  return (*commands)->main(argc, argv);
}
