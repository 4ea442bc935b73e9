// The CUPS client's entry: its table, as zentrov-cups.so exports it and a
// program with the client linked in hands it over.
#include "printers/cups_module.h"

#include "printers/libcups.h"

namespace {

const printers::cups_module_table table = {
    printers::cups_module_version,
    printers::libcups::cups_query,
    printers::libcups::cups_default_queue,
    printers::libcups::cups_default_media,
    printers::libcups::cups_submit,
    printers::libcups::cups_queue_sides,
    printers::libcups::cups_release,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const printers::cups_module_table*
zentrov_cups_module() {
  return &table;
}
