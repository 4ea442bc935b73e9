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
    pc::result<settings_file> settings = read_user_settings();
    if (!worked_or_said(settings)) return exit_usage;
    std::string lpt[2];
    return full_screen(*settings, lpt, layout_options{}, "");
  }
  pc::result<const commands_module_table*> commands = pc::module_table<commands_module_table>(
      "zentrov-commands.so", "zentrov_commands_module", commands_module_version);
  if (!commands) {
    say("the command line needs its module: " + commands.message());
    return exit_usage;
  }
  static const program_table program = {full_screen};
  return (*commands)->main(argc, argv, &program);
}
