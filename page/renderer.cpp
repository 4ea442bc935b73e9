// The calls of page/render.h and page/card.h that need the renderer, each
// through its table (page/render_module.h).
#include <string>

#include "page/render_module.h"
#include "platform/module.h"

namespace page {

namespace {

constinit pc::module_slot<render_module_table> renderer("zentrov-render.so", "zentrov_render_module",
                                              render_module_version);

// The table, or null with why saying there is no renderer.
const render_module_table* table(std::string& why) {
  const render_module_table* t = renderer.get(why);
  if (!t) why = "cannot render a page: " + why;
  return t;
}

}  // namespace

void link_in_renderer(const render_module_table* t) { renderer.link_in(t); }

bool render(const std::vector<printed_sheet>& sheets, image_format format,
            const render_settings& settings, std::string& out, std::string& why) {
  const render_module_table* m = table(why);
  return m && m->render(sheets, format, settings, out, why);
}

struct pdf_document::impl {
  const render_module_table* module = nullptr;
  void* doc = nullptr;
  std::string missing;  // why there is no renderer
};

pdf_document::pdf_document(const render_settings& s) : impl_(std::make_unique<impl>()) {
  impl_->module = table(impl_->missing);
  if (impl_->module) impl_->doc = impl_->module->pdf_open(s);
}

pdf_document::~pdf_document() {
  if (impl_->doc) impl_->module->pdf_close(impl_->doc);
}

void pdf_document::add(printed_sheet sheet) {
  if (impl_->doc) impl_->module->pdf_add(impl_->doc, std::move(sheet));
}

bool pdf_document::finish(std::string& out, std::string& why) {
  if (!impl_->doc) {
    why = impl_->missing;
    return false;
  }
  return impl_->module->pdf_finish(impl_->doc, out, why);
}

std::shared_ptr<const cover_art> cover_decode(const std::string& bytes, std::string& why) {
  const render_module_table* m = table(why);
  return m ? m->cover_decode(bytes, why) : nullptr;
}

bool lay_out_card(const typeset_card& card, card_layout& out, std::string& why) {
  const render_module_table* m = table(why);
  return m && m->lay_out_card(card, out, why);
}

}  // namespace page
