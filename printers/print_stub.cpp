// The renderer and the CUPS client as the zentrov binary has them: calls
// into the printing module, opened on the first of them, so that neither
// the full-screen program nor list and find load cairo, fontconfig or
// libcups. Without the module a page cannot be made and no queue answers.
#include <mutex>
#include <string>

#include "platform/module.h"
#include "printers/print_module.h"

namespace printers {

namespace {

double answer_limit = 0;  // 0: the module's own
bool (*cancel_probe)() = nullptr;
std::string missing;  // why the module is not there, once looked for
const print_module_table* opened = nullptr;

const print_module_table* module() {
  static std::once_flag once;
  static const print_module_table* table = nullptr;
  std::call_once(once, [] {
    auto entry = reinterpret_cast<const print_module_table* (*)()>(
        pc::module_entry("zentrov-print.so", "zentrov_print_module", missing));
    const print_module_table* t = entry ? entry() : nullptr;
    if (entry && (!t || t->version != print_module_version)) {
      missing = "zentrov-print.so: not this version's printing module";
      return;
    }
    if (!t) return;
    if (answer_limit > 0) t->set_answer_limit(answer_limit);
    if (cancel_probe) t->set_cancel_probe(cancel_probe);
    table = t;
    opened = t;
  });
  return table;
}

std::string no_module() { return "cannot print or render: " + missing; }

}  // namespace

// Told to the module now when it is open, else when it opens.
void set_cups_answer_limit(double seconds) {
  answer_limit = seconds;
  if (opened) opened->set_answer_limit(seconds);
}

void set_cups_cancel_probe(bool (*probe)()) {
  cancel_probe = probe;
  if (opened) opened->set_cancel_probe(probe);
}

pc::cups_queue_state cups_query(const std::string& queue, std::string* why) {
  const print_module_table* m = module();
  if (!m) {
    if (why) *why = no_module();
    return pc::cups_queue_state{};
  }
  return m->query(queue, why);
}

std::string cups_default_queue() {
  const print_module_table* m = module();
  return m ? m->default_queue() : std::string();
}

std::string cups_default_media(const std::string& queue) {
  const print_module_table* m = module();
  return m ? m->default_media(queue) : std::string();
}

bool cups_submit(const std::string& queue, const std::string& title, const std::string& data,
                 job_format format, const std::string& media, std::string& why, int* job_id) {
  const print_module_table* m = module();
  if (!m) {
    why = no_module();
    return false;
  }
  return m->submit(queue, title, data, format, media, why, job_id);
}

}  // namespace printers

namespace page {

bool render(const std::vector<printed_sheet>& sheets, image_format format,
            const render_settings& settings, std::string& out, std::string& why) {
  const printers::print_module_table* m = printers::module();
  if (!m) {
    why = printers::no_module();
    return false;
  }
  return m->render(sheets, format, settings, out, why);
}

struct pdf_document::impl {
  const printers::print_module_table* module = nullptr;
  void* doc = nullptr;
};

pdf_document::pdf_document(const render_settings& s) : impl_(std::make_unique<impl>()) {
  impl_->module = printers::module();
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
    why = printers::no_module();
    return false;
  }
  return impl_->module->pdf_finish(impl_->doc, out, why);
}

}  // namespace page
