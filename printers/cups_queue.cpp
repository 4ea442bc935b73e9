// The calls of printers/cups_queue.h, each through the CUPS client's table
// (printers/cups_module.h). Without it no queue answers.
#include "printers/cups_queue.h"

#include <string>

#include "platform/module.h"
#include "printers/cups_module.h"

namespace printers {

namespace {

// constinit has the slot ready before run-time initialisers start, so link_in_cups may be called
// from one of them.
constinit pc::module_slot<cups_module_table> client("zentrov-cups.so", "zentrov_cups_module",
                                                    cups_module_version);
// The client, opened on first use, or why there is none.
pc::result<const cups_module_table*> cups() {
  // The first call settles the answer for the rest of the run. A failure is kept just as a table
  // is, so a module that did not open is not tried again.
  static const pc::result<const cups_module_table*> t = [] {
    pc::result<const cups_module_table*> m = client.get();
    if (!m)
      return pc::result<const cups_module_table*>(pc::fail("cannot reach CUPS: " + m.message()));
    return m;
  }();
  return t;
}

}  // namespace

// Has to come before the first call of cups(), whose kept result does not change afterwards.
void link_in_cups(const cups_module_table* table) { client.link_in(table); }

pc::result<pc::cups_queue_state> cups_query(const cups_wait& wait, const std::string& queue) {
  pc::result<const cups_module_table*> m = cups();
  // Tested before *m is used, since there is a table only on success; the caller gets the reason
  // cups() kept.
  if (!m) return m.error();
  return (*m)->query(wait, queue);
}

std::string cups_default_queue(const cups_wait& wait) {
  pc::result<const cups_module_table*> m = cups();
  // A plain string has no room for a reason, so a missing client reads the same as no default
  // queue.
  return m ? (*m)->default_queue(wait) : std::string();
}

std::string cups_default_media(const cups_wait& wait, const std::string& queue) {
  pc::result<const cups_module_table*> m = cups();
  return m ? (*m)->default_media(wait, queue) : std::string();
}

pc::result<> cups_release(const cups_wait& wait, const std::string& queue, int job) {
  pc::result<const cups_module_table*> m = cups();
  if (!m) return m.error();
  return (*m)->release(wait, queue, job);
}

cups_sides cups_queue_sides(const cups_wait& wait, const std::string& queue) {
  pc::result<const cups_module_table*> m = cups();
  // Without the client the queue counts as one-sided with no known binding.
  return m ? (*m)->sides(wait, queue) : cups_sides{};
}

pc::result<int> cups_submit(const cups_wait& wait, const std::string& queue,
                            const std::string& title, const std::string& data, job_format format,
                            const std::string& media, const job_extras& extras) {
  pc::result<const cups_module_table*> m = cups();
  if (!m) return m.error();
  return (*m)->submit(wait, queue, title, data, format, media, extras);
}

}  // namespace printers
