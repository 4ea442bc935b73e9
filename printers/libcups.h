// The CUPS client itself (libcups) as zentrov-cups.so holds it and a
// program with it linked in hands it over (printers/cups_module.h): the
// functions of printers/cups_queue.h, which everything else calls.
#pragma once
#include <string>

#include "printers/cups_queue.h"

namespace printers::libcups {

pc::result<pc::cups_queue_state> cups_query(const cups_wait& wait, const std::string& queue);
std::string cups_default_queue(const cups_wait& wait);
std::string cups_default_media(const cups_wait& wait, const std::string& queue);
pc::result<int> cups_submit(const cups_wait& wait, const std::string& queue,
                            const std::string& title, const std::string& data, job_format format,
                            const std::string& media, const job_extras& extras);
cups_sides cups_queue_sides(const cups_wait& wait, const std::string& queue);
pc::result<> cups_release(const cups_wait& wait, const std::string& queue, int job);

}  // namespace printers::libcups
