// What zentrov-cups.so gives the program: the CUPS client's functions as
// one versioned table. The calls of printers/cups_queue.h go through it:
// the module is opened when a CUPS queue is first asked, so that an export
// to PDF never loads libcups. A program that has the client linked in (the
// tests, the scripted PC) hands its own table over instead.
#pragma once
#include <string>

#include "printers/cups_queue.h"

namespace printers {

inline constexpr int cups_module_version = 6;

struct cups_module_table {
  int version;
  // Each call with how long the server has to answer (cups_wait).
  pc::result<pc::cups_queue_state> (*query)(const cups_wait& wait, const std::string& queue);
  std::string (*default_queue)(const cups_wait& wait);
  std::string (*default_media)(const cups_wait& wait, const std::string& queue);
  pc::result<int> (*submit)(const cups_wait& wait, const std::string& queue,
                            const std::string& title, const std::string& data, job_format format,
                            const std::string& media, const job_extras& extras);
  cups_sides (*sides)(const cups_wait& wait, const std::string& queue);
  pc::result<> (*release)(const cups_wait& wait, const std::string& queue, int job);
};

// Before the first call: the client linked into this program, so that no
// module is opened.
void link_in_cups(const cups_module_table* table);

}  // namespace printers

// The module's one entry point (printers/cups_module.cpp).
extern "C" const printers::cups_module_table* zentrov_cups_module();
