#include "headless/backend.h"
#include "shell/app.h"

int main(int argc, char** argv) { return pc::headless_main(argc, argv, app_main); }
