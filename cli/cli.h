// The zentrov command: the commands that work on label files from the
// shell, and the full-screen program, which the program's host runs.
#pragma once

struct program_table;

// The whole command line; program runs the full-screen program when the
// line asks for it.
int cli_main(int argc, char** argv, const program_table& program);
