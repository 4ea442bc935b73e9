// The renderer's entry: its table, as zentrov-render.so exports it and a
// program with the renderer linked in hands it over.
#include "page/render_module.h"

#include "page/engine.h"

namespace {

void* pdf_open(const page::render_settings& s) { return new page::engine::pdf_document(s); }
void pdf_add(void* doc, page::printed_sheet&& sheet) {
  static_cast<page::engine::pdf_document*>(doc)->add(std::move(sheet));
}
bool pdf_finish(void* doc, std::string& out, std::string& why) {
  return static_cast<page::engine::pdf_document*>(doc)->finish(out, why);
}
void pdf_close(void* doc) { delete static_cast<page::engine::pdf_document*>(doc); }

const page::render_module_table table = {
    page::render_module_version, page::engine::render,       pdf_open, pdf_add, pdf_finish,
    pdf_close,                   page::engine::cover_decode, page::engine::lay_out_card,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const page::render_module_table*
zentrov_render_module() {
  return &table;
}
