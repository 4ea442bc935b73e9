// A private CUPS server for the printing tests: its own configuration,
// spool and logs in a temporary folder, listening on a Unix socket there,
// with a backend of the tests' own that writes every job to a file.
#pragma once
#include <string>
#include <vector>

namespace testing_support {

class cups_server {
 public:
  // extra_conf: more cupsd.conf lines (limits a test needs).
  explicit cups_server(const std::string& extra_conf = "");
  ~cups_server();
  cups_server(const cups_server&) = delete;
  cups_server& operator=(const cups_server&) = delete;

  // Empty when the server runs; else what went wrong, with its log.
  const std::string& failure() const { return failure_; }
  const std::string& socket() const { return socket_; }
  // A queue whose jobs arrive, unfiltered, as files in jobs_dir().
  void add_queue(const std::string& name);
  // The same for a printer that prints both sides of the sheet (its
  // sides-supported two-sided, sides-default the edge given).
  void add_duplex_queue(const std::string& name, const std::string& default_sides);
  // Runs a CUPS command (lpadmin, cupsdisable ...) against this server;
  // its exit status.
  int command(const std::string& line) const;
  // Jobs the server holds for a queue, finished or not.
  int job_count(const std::string& queue) const;
  // The bytes of the n-th job that reached the backend (1 = first), waiting
  // for it up to timeout_ms; "" when it never came.
  std::string job(int id, int timeout_ms = 15000) const;
  std::vector<std::string> job_files() const;
  // The options the n-th job reached the backend with (after job(n)).
  std::string job_options(int id) const;
  std::string log() const;
  // The server process: a test stops it (SIGSTOP) to see a server that
  // does not answer.
  int pid() const { return pid_; }

 private:
  std::string root_, socket_, failure_;
  int pid_ = -1;
};

}  // namespace testing_support
