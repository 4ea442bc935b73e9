/*
 * Talks to a CUPS server over IPP: asks for queue states, paper and sides, sends jobs and releases
 * held ones. Each public call builds its own cups_link, which holds the connection, the clock and
 * the reason for stopping early. An empty queue name is first turned into the default queue where
 * the server has to be asked about it, and the answer is read from the IPP attributes. After a
 * failure the link's stopped() is consulted before libcups's own error, so that a time-out or a
 * cancel is told as such.
 */
#include "printers/libcups.h"

#include <cups/cups.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>

namespace printers {

namespace {

// An IPP message, deleted when its owner goes.
struct ipp_deleter {
  void operator()(ipp_t* p) const { ippDelete(p); }
};
using ipp_ptr = std::unique_ptr<ipp_t, ipp_deleter>;

// One connection to the server for one piece of work: every wait in it is
// bounded by the answer limit, and cut short when the user cancels. A
// server that stops answering never holds the program.
class cups_link {
 public:
  // A limit of zero or less falls back to the default of cups_wait, 10 seconds. The clock starts
  // before the connection is made, so the time spent connecting counts against the same limit.
  explicit cups_link(const cups_wait& wait)
      : limit_(wait.answer_limit > 0 ? wait.answer_limit : cups_wait{}.answer_limit),
        cancel_(wait.cancel),
        start_(std::chrono::steady_clock::now()) {
    // httpConnect2 takes milliseconds: a limit of 2.5 s becomes 2500.
    int ms = static_cast<int>(std::lround(limit_ * 1000));
    http_ =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, ms, nullptr);
    // libcups calls on_wait after each 0.1 s without data, which is how often a cancel or the
    // limit can be noticed during a wait.
    if (http_) httpSetTimeout(http_, 0.1, on_wait, this);
  }
  ~cups_link() {
    if (http_) httpClose(http_);
  }
  // Not copyable: the callback holds this object's address, and two copies would close the same
  // connection.
  cups_link(const cups_link&) = delete;
  cups_link& operator=(const cups_link&) = delete;

  http_t* http() const { return http_; }
  // Why the work was cut short, or "" when it was not.
  std::string stopped() const {
    if (cancelled_) return "cancelled";
    // Without a connection the limit decides the wording. A server that refuses at once leaves
    // this empty, and the caller then says that no server answers; one that used up the whole
    // limit is reported as a time-out.
    if (timed_out_ || (!http_ && elapsed() >= limit_))
      return "no answer from the CUPS server in " + seconds() + " s";
    return {};
  }

 private:
  // Returning 1 tells libcups to go on waiting, 0 to give up. The flag is set first, so that
  // stopped() can tell afterwards why the request failed.
  static int on_wait(http_t*, void* data) {
    auto* link = static_cast<cups_link*>(data);
    if (link->cancel_ && link->cancel_()) {
      link->cancelled_ = true;
      return 0;
    }
    if (link->elapsed() >= link->limit_) {
      link->timed_out_ = true;
      return 0;
    }
    return 1;
  }
  // A steady clock, so setting the system time neither shortens nor stretches the limit.
  double elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  // A stream writes 10 as "10", where std::to_string would give "10.000000".
  std::string seconds() const {
    std::ostringstream out;
    out << limit_;
    return out.str();
  }

  double limit_;
  bool (*cancel_)();
  http_t* http_ = nullptr;
  std::chrono::steady_clock::time_point start_;
  bool timed_out_ = false, cancelled_ = false;
};

// One destination as the server describes it; nullptr when there is none.
struct dest_handle {
  // Owned here and freed as a list of one. A null name asks libcups for the default destination.
  cups_dest_t* dest = nullptr;
  dest_handle(const cups_link& link, const std::string& queue)
      : dest(link.http()
                 ? cupsGetNamedDest(link.http(), queue.empty() ? nullptr : queue.c_str(), nullptr)
                 : nullptr) {}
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
    // cupsAddOption may move the array and returns the new count, so both are updated together for
    // cupsFreeOptions.
    count = cupsAddOption(name, value, count, &list);
  }
};

// Whether the server answers on the link at all. libcups's own lookups
// fall back to requests on a connection of their own, with a minute's
// wait, when one fails: they are asked only of a server that answers.
bool answers(const cups_link& link) {
  if (!link.http()) return false;
  ipp_ptr response(cupsDoRequest(link.http(), ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
  // A reply with an error status still proves that the server is there, for example one that has
  // no default queue; only a missing reply or a wait cut short counts as no answer.
  return link.stopped().empty() && response != nullptr;
}

// Empty for no answer, no default and a destination without a name alike.
std::string default_queue(const cups_link& link) {
  if (!answers(link)) return {};
  dest_handle d(link, "");
  return d.dest && d.dest->name ? d.dest->name : "";
}

// A queue's attributes, asked of the server on the link alone (a printer,
// else a class); null when there is no answer or no such queue.
ipp_ptr queue_attributes(const cups_link& link, const std::string& queue) {
  static const char* const wanted[] = {"printer-state", "printer-state-reasons",
                                       "printer-state-message", "printer-is-accepting-jobs",
                                       "media-default", "sides-supported", "sides-default"};
  for (const char* kind : {"printers", "classes"}) {
    char uri[HTTP_MAX_URI];
    // The macro escapes the queue name, so a space in it becomes %20. The host in the URI only
    // names the queue; the request travels over the link, whichever server that is.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/%s/%s",
                     kind, queue.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(wanted)), nullptr, wanted);
    // cupsDoRequest frees the request.
    ipp_ptr response(cupsDoRequest(link.http(), request, "/"));
    // Status codes up to this one are IPP's successes; higher ones are errors.
    if (response && ippGetStatusCode(response.get()) <= IPP_STATUS_OK_CONFLICTING) return response;
    // Only a server that replied with a refusal is asked again under "classes". With no reply, or
    // once the wait was cut short, a second request would just wait again.
    if (!link.stopped().empty() || !response) return nullptr;
  }
  return nullptr;
}

}  // namespace

pc::result<pc::cups_queue_state> libcups::cups_query(const cups_wait& wait, const std::string& queue) {
  pc::cups_queue_state s;
  cups_link link(wait);
  bool server = answers(link);
  std::string name = queue.empty() ? default_queue(link) : queue;
  ipp_ptr q = server && !name.empty() ? queue_attributes(link, name) : nullptr;
  // Asked first, because a wait cut short also leaves the server, name or attributes empty and
  // would otherwise be told as "no such queue". The tests after it go from the widest cause to the
  // narrowest.
  if (!link.stopped().empty()) return pc::fail(link.stopped());
  if (!server) return pc::fail("no CUPS server answers (is cupsd running?)");
  if (name.empty()) return pc::fail("the CUPS server has no default queue");
  if (!q) return pc::fail("no such queue on the CUPS server");
  // An attribute the server leaves out keeps the default that cups_queue_state gives it.
  if (ipp_attribute_t* a = ippFindAttribute(q.get(), "printer-state", IPP_TAG_ENUM))
    s.state = ippGetInteger(a, 0);
  if (ipp_attribute_t* a = ippFindAttribute(q.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
    s.accepting = ippGetBoolean(a, 0) != 0;
  if (ipp_attribute_t* a = ippFindAttribute(q.get(), "printer-state-reasons", IPP_TAG_KEYWORD))
    for (int i = 0; i < ippGetCount(a); ++i)
      if (const char* r = ippGetString(a, i, nullptr); r && *r) s.reasons.push_back(r);
  if (ipp_attribute_t* a = ippFindAttribute(q.get(), "printer-state-message", IPP_TAG_TEXT))
    if (const char* m = ippGetString(a, 0, nullptr)) s.message = m;
  return s;
}

std::string libcups::cups_default_media(const cups_wait& wait, const std::string& queue) {
  cups_link link(wait);
  std::string name = queue.empty() ? default_queue(link) : queue;
  // Checked here because a null connection would make libcups fall back on its default one,
  // outside this link's limit.
  ipp_ptr q = link.http() && !name.empty() ? queue_attributes(link, name) : nullptr;
  std::string media;
  // IPP_TAG_ZERO accepts a value of whatever type, since media-default may be a keyword or a name.
  if (q)
    if (ipp_attribute_t* a = ippFindAttribute(q.get(), "media-default", IPP_TAG_ZERO))
      if (const char* m = ippGetString(a, 0, nullptr)) media = m;
  return media;
}

std::string libcups::cups_default_queue(const cups_wait& wait) {
  cups_link link(wait);
  return default_queue(link);
}

pc::result<> libcups::cups_release(const cups_wait& wait, const std::string& queue, int job) {
  cups_link link(wait);
  if (!link.http()) return pc::fail(link.stopped().empty() ? "no CUPS server answers" : link.stopped());
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", job);
  ipp_t* request = ippNewRequest(IPP_OP_RELEASE_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ipp_ptr response(cupsDoRequest(link.http(), request, "/jobs"));
  if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING)
    return pc::fail(link.stopped().empty() ? cupsLastErrorString() : link.stopped(),
                    "cups:" + queue + " job " + std::to_string(job));
  return {};
}

cups_sides libcups::cups_queue_sides(const cups_wait& wait, const std::string& queue) {
  cups_link link(wait);
  std::string name = queue.empty() ? default_queue(link) : queue;
  ipp_ptr q = link.http() && !name.empty() ? queue_attributes(link, name) : nullptr;
  cups_sides sides;
  if (!q) return sides;
  // Nine characters cover "two-sided", so the long-edge and the short-edge values both match and
  // "one-sided" does not.
  if (ipp_attribute_t* a = ippFindAttribute(q.get(), "sides-supported", IPP_TAG_KEYWORD))
    for (int i = 0; i < ippGetCount(a); ++i)
      if (const char* v = ippGetString(a, i, nullptr); v && std::strncmp(v, "two-sided", 9) == 0)
        sides.two_sided = true;
  if (ipp_attribute_t* a = ippFindAttribute(q.get(), "sides-default", IPP_TAG_KEYWORD))
    if (const char* v = ippGetString(a, 0, nullptr)) {
      std::string d = v;
      // "one-sided" or an unknown value gives "", which printer_port::deliver takes as no binding
      // of the queue's own.
      sides.edge = d == "two-sided-long-edge" ? "long" : d == "two-sided-short-edge" ? "short" : "";
    }
  return sides;
}

// Makes the job, sends its one document, then finishes it. A failure in the last two steps cancels
// the job, so a caller that gets an error has no job number to look after.
pc::result<int> libcups::cups_submit(const cups_wait& wait, const std::string& queue,
                                     const std::string& title, const std::string& data,
                                     job_format format, const std::string& media,
                                     const job_extras& extras) {
  cups_link link(wait);
  if (!link.http())
    return pc::fail(link.stopped().empty() ? "no CUPS server answers" : link.stopped());
  std::string name = queue.empty() ? default_queue(link) : queue;
  if (name.empty())
    return pc::fail(link.stopped().empty() ? "no default CUPS destination" : link.stopped());
  job_options options;
  // True size: never scaled to the printer's page.
  if (format == job_format::pdf) options.add("print-scaling", "none");
  // Only a PDF job names its paper; for a raw one the media argument is ignored.
  if (format == job_format::pdf && !media.empty()) options.add("media", media.c_str());
  if (!extras.sides.empty()) options.add("sides", extras.sides.c_str());
  if (!extras.pages.empty()) options.add("page-ranges", extras.pages.c_str());
  if (extras.held) options.add("job-hold-until", "indefinite");
  int job = cupsCreateJob(link.http(), name.c_str(), title.c_str(), options.count, options.list);
  // Job numbers start at 1, so 0 means that the server made none and there is nothing to cancel.
  if (job <= 0) return pc::fail(link.stopped().empty() ? cupsLastErrorString() : link.stopped());
  const char* type = format == job_format::pdf ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW;
  // The 1 marks this as the job's last document. The data goes by its size, so zero bytes inside
  // it are sent too, and nothing is written if the start was refused.
  bool ok = cupsStartDocument(link.http(), name.c_str(), job, title.c_str(), type, 1) ==
                HTTP_STATUS_CONTINUE &&
            cupsWriteRequestData(link.http(), data.data(), data.size()) == HTTP_STATUS_CONTINUE;
  // Finished even after a failed write, so that the connection is usable.
  ipp_status_t finished = cupsFinishDocument(link.http(), name.c_str());
  if (!ok || finished > IPP_STATUS_OK_CONFLICTING) {
    // Put into words before the cancel below, whose own request would replace libcups's last
    // error.
    pc::failure why = pc::fail(link.stopped().empty() ? cupsLastErrorString() : link.stopped());
    // No job is left behind: cancelled on a connection of its own, which
    // has its own time to answer.
    cups_link again(wait);
    // The 0 cancels the job without purging its record; the result is not looked at, as the first
    // failure is the one to report.
    if (again.http()) cupsCancelJob2(again.http(), name.c_str(), job, 0);
    return why;
  }
  return job;
}

}  // namespace printers
