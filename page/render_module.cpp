// The renderer's entry: its table, as zentrov-render.so exports it and a
// program with the renderer linked in hands it over.
#include "page/render_module.h"

#include "page/engine.h"

namespace {

const page::render_module_table table = {
    page::render_module_version, page::engine::render,       page::engine::pdf_open,
    page::engine::pdf_add,       page::engine::pdf_finish,   page::engine::pdf_close,
    page::engine::cover_decode,  page::engine::lay_out_card,   page::engine::warm_up,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const page::render_module_table*
zentrov_render_module() {
  return &table;
}
