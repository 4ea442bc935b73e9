#include "printers/cups_queue.h"

#include <cups/cups.h>

#include <cstdlib>
#include <sstream>

namespace printers {

namespace {

// One destination as the server describes it; nullptr when there is none.
struct dest_handle {
  cups_dest_t* dest = nullptr;
  explicit dest_handle(const std::string& queue)
      : dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.empty() ? nullptr : queue.c_str(),
                              nullptr)) {}
  ~dest_handle() {
    if (dest) cupsFreeDests(1, dest);
  }
  dest_handle(const dest_handle&) = delete;
  dest_handle& operator=(const dest_handle&) = delete;
  const char* option(const char* name) const {
    return cupsGetOption(name, dest->num_options, dest->options);
  }
};

// A job's options, freed with it.
struct job_options {
  cups_option_t* list = nullptr;
  int count = 0;
  job_options() = default;
  ~job_options() { cupsFreeOptions(count, list); }
  job_options(const job_options&) = delete;
  job_options& operator=(const job_options&) = delete;
  void add(const char* name, const char* value) {
    count = cupsAddOption(name, value, count, &list);
  }
};

}  // namespace

pc::cups_queue_state cups_query(const std::string& queue) {
  pc::cups_queue_state s;
  dest_handle d(queue);
  if (!d.dest) return s;
  s.found = true;
  if (const char* v = d.option("printer-state")) s.state = std::atoi(v);
  const char* accepting = d.option("printer-is-accepting-jobs");
  s.accepting = accepting && (std::string(accepting) == "true" || std::string(accepting) == "1");
  if (const char* v = d.option("printer-state-reasons")) {
    std::stringstream in(v);
    std::string reason;
    while (std::getline(in, reason, ','))
      if (!reason.empty()) s.reasons.push_back(reason);
  }
  return s;
}

std::string cups_default_queue() {
  dest_handle d("");
  return d.dest && d.dest->name ? d.dest->name : "";
}

bool cups_submit(const std::string& queue, const std::string& title, const std::string& data,
                 job_format format, std::string& why) {
  std::string name = queue.empty() ? cups_default_queue() : queue;
  if (name.empty()) {
    why = "no default CUPS destination";
    return false;
  }
  job_options options;
  // True size: never scaled to the printer's page.
  if (format == job_format::pdf) options.add("print-scaling", "none");
  int job =
      cupsCreateJob(CUPS_HTTP_DEFAULT, name.c_str(), title.c_str(), options.count, options.list);
  if (job <= 0) {
    why = cupsLastErrorString();
    return false;
  }
  const char* type = format == job_format::pdf ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW;
  bool ok =
      cupsStartDocument(CUPS_HTTP_DEFAULT, name.c_str(), job, title.c_str(), type, 1) ==
          HTTP_STATUS_CONTINUE &&
      cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.data(), data.size()) == HTTP_STATUS_CONTINUE;
  // Finished even after a failed write, so that the connection is usable.
  ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str());
  if (!ok || finished > IPP_STATUS_OK_CONFLICTING) {
    why = cupsLastErrorString();
    cupsCancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
    return false;
  }
  return true;
}

}  // namespace printers
