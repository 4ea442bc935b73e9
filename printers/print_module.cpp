// The printing module's entry: the real renderer and CUPS client as the
// table the program calls through.
#include "printers/print_module.h"

namespace {

// The caller owns the document and hands the pointer back to pdf_close, which deletes it. The
// calls between cast it back unchecked, so it must come from pdf_open.
void* pdf_open(const page::render_settings& s) { return new page::pdf_document(s); }
void pdf_add(void* doc, page::printed_sheet&& sheet) {
  static_cast<page::pdf_document*>(doc)->add(std::move(sheet));
}
bool pdf_finish(void* doc, std::string& out, std::string& why) {
  return static_cast<page::pdf_document*>(doc)->finish(out, why);
}
void pdf_close(void* doc) { delete static_cast<page::pdf_document*>(doc); }

const printers::print_module_table table = {
    printers::print_module_version,
    page::render,
    pdf_open,
    pdf_add,
    pdf_finish,
    pdf_close,
    printers::set_cups_answer_limit,
    printers::set_cups_cancel_probe,
    printers::cups_query,
    printers::cups_default_queue,
    printers::cups_default_media,
    printers::cups_submit,
};

}  // namespace

// C linkage and default visibility keep this name as written in the module's exports, where it can
// be looked up.
extern "C" __attribute__((visibility("default"))) const printers::print_module_table* zentrov_print_module() {
  return &table;
}
