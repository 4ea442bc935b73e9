#include "headless/backend.h"
#include "page/render_module.h"
#include "printers/cups_module.h"
#include "shell/app.h"

int main(int argc, char** argv) {
  // The scripted PC has the renderer and the CUPS client linked in.
  page::link_in_renderer(zentrov_render_module());
  printers::link_in_cups(zentrov_cups_module());
  return pc::headless_main(argc, argv, app_main);
}
