// The calls of page/render.h and page/card.h that need the renderer, each
// through its table (page/render_module.h).
#include <string>

#include "page/render_module.h"
#include "platform/module.h"

namespace page {

namespace {

// Hands each drawing call on to the renderer's table, which all of them fetch through one shared
// slot. Calls that return a result pass on the error when there is no table; the others then do
// nothing. A PDF document keeps the outcome of its own fetch from construction on, so a failure
// there shows only at finish.
constinit pc::module_slot<render_module_table> renderer("zentrov-render.so",
                                                        "zentrov_render_module",
                                                        render_module_version);

// The table, or why there is no renderer.
pc::result<const render_module_table*> table() {
  pc::result<const render_module_table*> t = renderer.get();
  if (!t) return pc::fail("cannot render a page: " + t.message());
  return t;
}

}  // namespace

void link_in_renderer(const render_module_table* t) { renderer.link_in(t); }

pc::result<std::string> render(const std::vector<printed_sheet>& sheets, image_format format,
                               const render_settings& settings) {
  pc::result<const render_module_table*> m = table();
  if (!m) return m.error();
  return (*m)->render(sheets, format, settings);
}

struct pdf_document::impl {
  // Fetched once per document, so that open, add, finish and close all go by the same outcome.
  pc::result<const render_module_table*> module = table();
  void* doc = nullptr;  // the renderer's document, when there is a renderer
};

// A constructor has no result to return: without a renderer doc stays null and the error waits in
// module.
pdf_document::pdf_document(const render_settings& s) : impl_(std::make_unique<impl>()) {
  if (impl_->module) impl_->doc = (*impl_->module)->pdf_open(s);
}

pdf_document::~pdf_document() {
  // Runs after finish too, which leaves doc set: pdf_finish must not free what pdf_close is given
  // here.
  if (impl_->module) (*impl_->module)->pdf_close(impl_->doc);
}

void pdf_document::add(printed_sheet sheet) {
  // Without a renderer the sheet is dropped without a word; finish gives the reason.
  if (impl_->module) (*impl_->module)->pdf_add(impl_->doc, std::move(sheet));
}

pc::result<std::string> pdf_document::finish() {
  if (!impl_->module) return impl_->module.error();
  return (*impl_->module)->pdf_finish(impl_->doc);
}

pc::result<std::shared_ptr<const cover_art>> cover_decode(const std::string& bytes) {
  pc::result<const render_module_table*> m = table();
  if (!m) return m.error();
  return (*m)->cover_decode(bytes);
}

void warm_up() {
  // A failure is ignored here, as nothing was asked for yet.
  if (pc::result<const render_module_table*> m = table()) (*m)->warm_up();
}

pc::result<card_layout> lay_out_card(const typeset_card& card) {
  pc::result<const render_module_table*> m = table();
  if (!m) return m.error();
  return (*m)->lay_out_card(card);
}

}  // namespace page
