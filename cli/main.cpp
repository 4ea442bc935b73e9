// The zentrov binary: with no arguments the full-screen program at once;
// with any, the command line (CLI11 and every command), which is a module of
// its own (zentrov-commands.so) so that the full-screen program starts
// without loading it.
#include <string>
#include <utility>

#include "cli/commands_module.h"
#include "cli/front.h"
#include "platform/module.h"

namespace {

// The full-screen program as the commands module starts it: with the
// settings file read here, into the binary's own settings (the module's
// are its own).
int full_screen_for_commands(const std::string lpt[2], const layout_options& layout,
                             std::string label) {
  if (!worked_or_said(load_user_settings())) return exit_usage;
  return full_screen(lpt, layout, std::move(label));
}

}  // namespace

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
  static const program_table program = {full_screen_for_commands};
  return (*commands)->main(argc, argv, &program);
}
