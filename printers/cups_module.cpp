// The CUPS module's entry (zentrov-cups.so): the real CUPS client as the
// table the program calls through.
#include "printers/print_module.h"

namespace {

const printers::cups_module_table table = {
    printers::print_module_version,
    printers::set_cups_answer_limit,
    printers::set_cups_cancel_probe,
    printers::cups_query,
    printers::cups_default_queue,
    printers::cups_default_media,
    printers::cups_submit,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const printers::cups_module_table* zentrov_cups_module() {
  return &table;
}
