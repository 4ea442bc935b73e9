// A CUPS server's print queues, through libcups (the server of CUPS_SERVER
// or the user's client.conf, else the local one).
#pragma once
#include <string>

#include "platform/printer.h"
#include "platform/result.h"

namespace printers {

// How long a call gives the server to answer, and what stops it sooner
// (the user's Esc while printing): handed to every call.
struct cups_wait {
  double answer_limit = 10;  // seconds
  bool (*cancel)() = nullptr;
};

// The state of a queue; "" is the user's default destination. A failure
// says why there is no state to tell ("no answer from the CUPS server in
// 10 s", "no CUPS server answers (is cupsd running?)", "no such queue on
// the CUPS server", "cancelled").
pc::result<pc::cups_queue_state> cups_query(const cups_wait& wait, const std::string& queue);
// The user's default destination, or "" when there is no server or none.
std::string cups_default_queue(const cups_wait& wait);

// The paper a queue prints on when asked for none (its media-default, an
// IPP media name such as "iso_a4_210x297mm"); "" when it says none.
std::string cups_default_media(const cups_wait& wait, const std::string& queue);

// Whether a queue prints both sides of a sheet (its sides-supported) and
// how it binds when asked for nothing (sides-default): "long", "short" or
// "" for one-sided or unknown.
struct cups_sides {
  bool two_sided = false;
  std::string edge;
};
cups_sides cups_queue_sides(const cups_wait& wait, const std::string& queue);
// A job held at a queue released to print.
pc::result<> cups_release(const cups_wait& wait, const std::string& queue, int job);

enum class job_format { raw, pdf };
// What a job asks of the queue besides its media: both sides of the sheet
// ("two-sided-long-edge"), its pages ("2"), held until the user releases
// it (job-hold-until indefinite).
struct job_extras {
  std::string sides, pages;
  bool held = false;
};
// Sends data as one job: its number, or why the server refused it. A PDF
// job carries its media (when given) and is never scaled.
pc::result<int> cups_submit(const cups_wait& wait, const std::string& queue,
                            const std::string& title, const std::string& data, job_format format,
                            const std::string& media, const job_extras& extras = {});

}  // namespace printers
