// The commands on label files, as a table: each names itself, says what it
// does, adds its options to its part of the command line and runs. Each
// returns the exit status: 0 when all went well, 1 when some file failed
// (the others still done), 2 when the command cannot start.
#pragma once
#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

#include "settings/settings.h"

// What the whole command line says for every command.
struct shared_options {
  settings_file settings;  // the user's settings file, as read once for the command
  std::string lpt[2];  // the configured destinations (--lpt1/--lpt2, else environment)
  std::string paper;   // --paper before the command
  std::string offset;  // --offset before the command
};

using command_run = std::function<int(const shared_options&)>;

struct command {
  const char* name;
  const char* help;
  // Adds the command's options to its subcommand and gives back how it
  // runs once they are parsed.
  command_run (*add)(CLI::App& sub);
};

// Every command, in the order --help lists them.
const std::vector<command>& commands();

// The command a mistyped word was meant to be (within two edits of its
// name, the nearest), or "".
std::string nearest_command(const std::string& word);

// One file each.
command print_command_entry();
command export_command_entry();
command import_command_entry();
command list_command_entry();
command find_command_entry();
command deck_command_entry();
command timing_command_entry();
command recover_command_entry();
command preview_command_entry();
command catalogue_command_entry();
