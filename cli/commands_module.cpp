// The commands module's entry (zentrov-commands.so): the whole command line
// as its table.
#include "cli/commands_module.h"

#include "cli/cli.h"

namespace {

const commands_module_table table = {commands_module_version, cli_main};

}  // namespace

extern "C" __attribute__((visibility("default"))) const commands_module_table*
zentrov_commands_module() {
  return &table;
}
