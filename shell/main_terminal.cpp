/*
 * Hands the command line and app_main to the terminal front end.
 */
#include "shell/app.h"
#include "terminal/backend.h"

int main(int argc, char** argv) { return pc::terminal_main(argc, argv, app_main); }
