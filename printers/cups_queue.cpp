// The calls of printers/cups_queue.h, each through the CUPS client's table
// (printers/cups_module.h). Without it no queue answers.
#include "printers/cups_queue.h"

#include <string>

#include "platform/module.h"
#include "printers/cups_module.h"

namespace printers {

namespace {

constinit pc::module_slot<cups_module_table> client("zentrov-cups.so", "zentrov_cups_module",
                                                    cups_module_version);
double answer_limit = 0;  // 0: the client's own
bool (*cancel_probe)() = nullptr;
const cups_module_table* opened = nullptr;  // once the client was asked for

// The client, told the limit and the probe when it is first opened, or
// why there is none.
pc::result<const cups_module_table*> cups() {
  static const pc::result<const cups_module_table*> t = [] {
    pc::result<const cups_module_table*> m = client.get();
    if (!m)
      return pc::result<const cups_module_table*>(pc::fail("cannot reach CUPS: " + m.message()));
    if (answer_limit > 0) (*m)->set_answer_limit(answer_limit);
    if (cancel_probe) (*m)->set_cancel_probe(cancel_probe);
    opened = *m;
    return m;
  }();
  return t;
}

}  // namespace

void link_in_cups(const cups_module_table* table) { client.link_in(table); }

// Told to the client now when it is open, else when it opens.
void set_cups_answer_limit(double seconds) {
  answer_limit = seconds;
  if (opened) opened->set_answer_limit(seconds);
}

void set_cups_cancel_probe(bool (*probe)()) {
  cancel_probe = probe;
  if (opened) opened->set_cancel_probe(probe);
}

pc::result<pc::cups_queue_state> cups_query(const std::string& queue) {
  pc::result<const cups_module_table*> m = cups();
  if (!m) return m.error();
  return (*m)->query(queue);
}

std::string cups_default_queue() {
  pc::result<const cups_module_table*> m = cups();
  return m ? (*m)->default_queue() : std::string();
}

std::string cups_default_media(const std::string& queue) {
  pc::result<const cups_module_table*> m = cups();
  return m ? (*m)->default_media(queue) : std::string();
}

pc::result<> cups_release(const std::string& queue, int job) {
  pc::result<const cups_module_table*> m = cups();
  if (!m) return m.error();
  return (*m)->release(queue, job);
}

cups_sides cups_queue_sides(const std::string& queue) {
  pc::result<const cups_module_table*> m = cups();
  return m ? (*m)->sides(queue) : cups_sides{};
}

pc::result<int> cups_submit(const std::string& queue, const std::string& title,
                            const std::string& data, job_format format, const std::string& media,
                            const job_extras& extras) {
  pc::result<const cups_module_table*> m = cups();
  if (!m) return m.error();
  return (*m)->submit(queue, title, data, format, media, extras);
}

}  // namespace printers
