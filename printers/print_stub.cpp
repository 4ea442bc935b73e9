// The renderer and the CUPS client as the zentrov binary has them: calls
// into the modules zentrov-render.so and zentrov-cups.so, each opened on
// the first call that needs it, so that neither the full-screen program
// nor list and find load cairo, fontconfig or libcups, and an export to PDF
// never loads libcups. Without a module a page cannot be made or no queue
// answers.
#include <mutex>
#include <string>

#include "platform/module.h"
#include "printers/print_module.h"

namespace printers {

namespace {

double answer_limit = 0;  // 0: the module's own
bool (*cancel_probe)() = nullptr;
const cups_module_table* cups_opened = nullptr;
std::string render_missing, cups_missing;  // why a module is not there, once looked for

// The table of a module, looked for once; null (why said in missing) when
// it is not there or not of this version.
template <class table_type>
const table_type* open_module(const char* file, const char* entry_name, std::string& missing) {
  return pc::module_table<table_type>(file, entry_name, print_module_version, missing);
}

const render_module_table* render_module() {
  static const render_module_table* t =
      open_module<render_module_table>("zentrov-render.so", "zentrov_render_module", render_missing);
  return t;
}

const cups_module_table* cups_module() {
  static const cups_module_table* t = [] {
    const cups_module_table* m =
        open_module<cups_module_table>("zentrov-cups.so", "zentrov_cups_module", cups_missing);
    if (m && answer_limit > 0) m->set_answer_limit(answer_limit);
    if (m && cancel_probe) m->set_cancel_probe(cancel_probe);
    cups_opened = m;
    return m;
  }();
  return t;
}

std::string no_renderer() { return "cannot render a page: " + render_missing; }

}  // namespace

// Told to the module now when it is open, else when it opens.
void set_cups_answer_limit(double seconds) {
  answer_limit = seconds;
  if (cups_opened) cups_opened->set_answer_limit(seconds);
}

void set_cups_cancel_probe(bool (*probe)()) {
  cancel_probe = probe;
  if (cups_opened) cups_opened->set_cancel_probe(probe);
}

pc::cups_queue_state cups_query(const std::string& queue, std::string* why) {
  const cups_module_table* m = cups_module();
  if (!m) {
    if (why) *why = "cannot reach CUPS: " + cups_missing;
    return pc::cups_queue_state{};
  }
  return m->query(queue, why);
}

std::string cups_default_queue() {
  const cups_module_table* m = cups_module();
  return m ? m->default_queue() : std::string();
}

std::string cups_default_media(const std::string& queue) {
  const cups_module_table* m = cups_module();
  return m ? m->default_media(queue) : std::string();
}

bool cups_submit(const std::string& queue, const std::string& title, const std::string& data,
                 job_format format, const std::string& media, std::string& why, int* job_id) {
  const cups_module_table* m = cups_module();
  if (!m) {
    why = "cannot reach CUPS: " + cups_missing;
    return false;
  }
  return m->submit(queue, title, data, format, media, why, job_id);
}

}  // namespace printers

namespace page {

bool render(const std::vector<printed_sheet>& sheets, image_format format,
            const render_settings& settings, std::string& out, std::string& why) {
  const printers::render_module_table* m = printers::render_module();
  if (!m) {
    why = printers::no_renderer();
    return false;
  }
  return m->render(sheets, format, settings, out, why);
}

struct pdf_document::impl {
  const printers::render_module_table* module = nullptr;
  void* doc = nullptr;
};

pdf_document::pdf_document(const render_settings& s) : impl_(std::make_unique<impl>()) {
  impl_->module = printers::render_module();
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
    why = printers::no_renderer();
    return false;
  }
  return impl_->module->pdf_finish(impl_->doc, out, why);
}

}  // namespace page

namespace page {

std::shared_ptr<const cover_art> cover_decode(const std::string& bytes, std::string& why) {
  const printers::render_module_table* m = printers::render_module();
  if (!m) {
    why = printers::no_renderer();
    return nullptr;
  }
  return m->cover_decode(bytes, why);
}

bool lay_out_card(const typeset_card& card, card_layout& out, std::string& why) {
  const printers::render_module_table* m = printers::render_module();
  if (!m) {
    why = printers::no_renderer();
    return false;
  }
  return m->lay_out_card(card, out, why);
}

}  // namespace page
