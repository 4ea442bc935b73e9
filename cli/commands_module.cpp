// The commands module's entry (zentrov-commands.so): the whole command line.
#include "cli/cli.h"

extern "C" __attribute__((visibility("default"))) int zentrov_commands_main(int argc, char** argv) {
  return cli_main(argc, argv);
}
