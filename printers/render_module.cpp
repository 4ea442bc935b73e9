// The rendering module's entry (zentrov-render.so): the real renderer as
// the table the program calls through.
#include "printers/print_module.h"

namespace {

// The document travels as a void pointer; it belongs to the caller until pdf_close deletes it.
void* pdf_open(const page::render_settings& s) { return new page::pdf_document(s); }
void pdf_add(void* doc, page::printed_sheet&& sheet) {
  static_cast<page::pdf_document*>(doc)->add(std::move(sheet));
}
bool pdf_finish(void* doc, std::string& out, std::string& why) {
  return static_cast<page::pdf_document*>(doc)->finish(out, why);
}
void pdf_close(void* doc) { delete static_cast<page::pdf_document*>(doc); }

// Filled by position, so the order must match the members of render_module_table.
const printers::render_module_table table = {
    printers::print_module_version, page::render, pdf_open, pdf_add, pdf_finish, pdf_close,
    page::cover_decode, page::lay_out_card,
};

}  // namespace

// The name must stay the one print_stub.cpp passes to open_module as a string.
extern "C" __attribute__((visibility("default"))) const printers::render_module_table*
zentrov_render_module() {
  return &table;
}
