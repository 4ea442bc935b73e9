// The commands module's entry (zentrov-commands.so): the whole command line
// as its table.
#include "cli/commands_module.h"

#include "cli/cli.h"

namespace {

int commands_main(int argc, char** argv, const program_table* program) {
  return cli_main(argc, argv, *program);
}

const commands_module_table table = {commands_module_version, commands_main};

}  // namespace

extern "C" __attribute__((visibility("default"))) const commands_module_table*
zentrov_commands_module() {
  return &table;
}
