#include "platform/terminal_backend.h"
#include "shell/app.h"

int main(int argc, char** argv) { return pc::terminal_main(argc, argv, app_main); }
