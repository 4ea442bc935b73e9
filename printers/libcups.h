// The CUPS client itself (libcups) as zentrov-cups.so holds it and a
// program with it linked in hands it over (printers/cups_module.h): the
// functions of printers/cups_queue.h, which everything else calls.
#pragma once
#include <string>

#include "printers/cups_queue.h"

namespace printers::libcups {

void set_cups_answer_limit(double seconds);
void set_cups_cancel_probe(bool (*probe)());
pc::result<pc::cups_queue_state> cups_query(const std::string& queue);
std::string cups_default_queue();
std::string cups_default_media(const std::string& queue);
pc::result<int> cups_submit(const std::string& queue, const std::string& title,
                            const std::string& data, job_format format, const std::string& media,
                            const job_extras& extras);
cups_sides cups_queue_sides(const std::string& queue);
pc::result<> cups_release(const std::string& queue, int job);

}  // namespace printers::libcups
