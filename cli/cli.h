// The zentrov command: the full-screen program, and the commands that work
// on label files from the shell.
#pragma once

int cli_main(int argc, char** argv);
