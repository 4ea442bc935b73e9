/*
 * Runs a throwaway cupsd for the printing tests and lets them see what reached the printer. The
 * constructor builds a folder tree under /tmp, writes the configuration, starts the daemon as a
 * child and waits until it answers or failure_ is set. Queues are made with lpadmin, and their
 * device URI leads to a shell backend that drops jobs into the jobs folder, where job(),
 * job_options() and job_files() pick them up. command() needs root_ and socket_, so both are set
 * before the first call. The destructor stops the daemon and removes the folder.
 */
#include "cups_server.h"

#include <cups/cups.h>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {

namespace {

// The temporary stream closes at the end of its statement, so the text is written before the mode
// is set. The umask does not touch chmod, so the mode comes out as given.
void write_file(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path) << text;
  ::chmod(path.c_str(), mode);
}

// A file that cannot be opened gives "", just as an empty one does; log() counts on this while
// some logs do not exist yet.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The backend: with no arguments it lists its device; with a job it copies
// the document (file argument 6, else standard input) into the folder its
// device URI names, under the job's number, and its options (argument 5)
// beside it.
constexpr const char* backend_script = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct testfile "Unknown" "Test job file"'; exit 0; fi
dir=${DEVICE_URI#testfile:}
printf '%s\n' "$5" > "$dir/.options-$1"
if [ -n "$6" ]; then cat "$6"; else cat; fi > "$dir/.job-$1" && mv "$dir/.job-$1" "$dir/job-$1"
)";

}  // namespace

cups_server::cups_server(const std::string& extra_conf) {
  char tmpl[] = "/tmp/zentrov-cups-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    failure_ = "no temporary folder";
    // root_ is still empty and pid_ still -1, so the destructor finds nothing to stop or remove.
    return;
  }
  root_ = tmpl;
  // cupsd drops to User for its helpers; they must reach the folder.
  ::chmod(root_.c_str(), 0755);
  namespace fs = std::filesystem;
  for (const char* d : {"bin", "bin/backend", "cache", "state", "spool", "log"})
    fs::create_directories(root_ + "/" + d);
  // The backend may run as another user than the one who made these folders (lp when the tests run
  // as root), so anyone may write here.
  for (const char* d : {"tmp", "jobs"}) {
    fs::create_directories(root_ + "/" + d);
    ::chmod((root_ + "/" + d).c_str(), 01777);
  }
  // ServerBin must hold both the system's helpers and the tests' backend, so the helpers are
  // linked in one by one. "backend" is left out because bin/backend is a real folder here, with
  // links of its own. A system folder that cannot be read just gives no links.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/usr/lib/cups", ec))
    if (e.path().filename() != "backend")
      fs::create_symlink(e.path(), root_ + "/bin/" + e.path().filename().string(), ec);
  for (const auto& e : fs::directory_iterator("/usr/lib/cups/backend", ec))
    fs::create_symlink(e.path(), root_ + "/bin/backend/" + e.path().filename().string(), ec);
  write_file(root_ + "/bin/backend/testfile", backend_script, 0755);

  socket_ = root_ + "/cups.sock";
  write_file(root_ + "/cupsd.conf",
             "Listen " + socket_ +
                 "\nPort 0\nWebInterface No\nBrowsing No\nLogLevel debug\n"
                 "DefaultAuthType None\n"
                 "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                 "<Policy default>\n<Limit All>\nOrder deny,allow\nAllow all\n"
                 "</Limit>\n</Policy>\n" +
                 extra_conf);
  std::string user = "lp", group = "lp";
  if (::geteuid() != 0) {
    // Not root: the server runs as this user, who must then own it all.
    if (passwd* pw = ::getpwuid(::geteuid())) user = pw->pw_name;
    if (struct group* gr = ::getgrgid(::getegid())) group = gr->gr_name;
  }
  write_file(root_ + "/cups-files.conf",
             "User " + user + "\nGroup " + group + (::geteuid() == 0 ? "\nSystemGroup root" : "") +
                 "\nServerRoot " + root_ + "\nServerBin " + root_ + "/bin\nCacheDir " + root_ +
                 "/cache\nStateDir " + root_ + "/state\nRequestRoot " + root_ + "/spool\nTempDir " +
                 root_ + "/tmp\nAccessLog " + root_ + "/log/access_log\nErrorLog " + root_ +
                 "/log/error_log\nPageLog " + root_ + "/log/page_log\nDataDir /usr/share/cups\n");

  pid_ = ::fork();
  if (pid_ == 0) {
    std::string out = root_ + "/log/cupsd.out";
    std::freopen(out.c_str(), "w", stdout);
    std::freopen(out.c_str(), "a", stderr);
    ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (root_ + "/cupsd.conf").c_str(), "-s",
            (root_ + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
    // Reached only when cupsd could not be started. _Exit skips the exit handlers copied from the
    // test process, and the wait below sees the child end.
    std::_Exit(127);
  }
  // Up when it answers on its socket.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    // The child has been reaped here, so pid_ goes back to -1 to keep the destructor from
    // signalling a number that may belong to another process by then.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      failure_ = "cupsd ended at once:\n" + log();
      return;
    }
    if (command("lpstat -r | grep -q 'scheduler is running'") == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The daemon may still be running, so pid_ is kept for the destructor to stop it.
  failure_ = "cupsd did not answer:\n" + log();
}

// The wait has no time limit: a test that stopped the server with SIGSTOP must continue it first,
// as SIGTERM stays pending until then.
cups_server::~cups_server() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (!root_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
}

// The shell applies the two variables to the first command of the line and the redirection to the
// last. In "lpstat -r | grep -q ..." lpstat gets the server and grep gives the status. A shell
// that did not exit normally gives -1.
int cups_server::command(const std::string& line) const {
  // The administration commands live in /usr/sbin, which a user's PATH may
  // not name.
  std::string cmd = "PATH=\"$PATH:/usr/sbin\" CUPS_SERVER='" + socket_ + "' " + line + " >>'" +
                    root_ + "/log/commands' 2>&1";
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// With root_ "/tmp/x" the URI is testfile:/tmp/x/jobs, and the backend strips "testfile:" to get
// the folder. The name goes into the shell line unquoted, so it must be one plain word. What
// lpadmin prints shows up in log().
void cups_server::add_queue(const std::string& name) {
  command("lpadmin -p " + name + " -E -v testfile:" + root_ + "/jobs -m raw");
}

void cups_server::add_duplex_queue(const std::string& name, const std::string& default_sides) {
  // A PPD of a duplexing printer that takes PDF as it is.
  std::string ppd = root_ + "/" + name + ".ppd";
  // The file is closed at the end of this statement, before lpadmin reads it. The cupsFilter line
  // with "-" passes PDF on without a filter.
  std::ofstream(ppd) << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                        "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
                        "*PCFileName: \"DUPLEX.PPD\"\n*Manufacturer: \"Test\"\n*Product: \"(Duplex)\"\n"
                        "*ModelName: \"Test Duplex\"\n*ShortNickName: \"Test Duplex\"\n"
                        "*NickName: \"Test Duplex\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
                        "*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n"
                        "*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
                        "*cupsFilter: \"application/pdf 0 -\"\n"
                        "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n*PageSize A4: \"\"\n"
                        "*PageSize Letter: \"\"\n*CloseUI: *PageSize\n"
                        "*OpenUI *PageRegion: PickOne\n*DefaultPageRegion: A4\n*PageRegion A4: \"\"\n"
                        "*PageRegion Letter: \"\"\n*CloseUI: *PageRegion\n"
                        "*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n"
                        "*ImageableArea Letter: \"0 0 612 792\"\n*DefaultPaperDimension: A4\n"
                        "*PaperDimension A4: \"595 842\"\n*PaperDimension Letter: \"612 792\"\n"
                        "*OpenUI *Duplex/2-Sided Printing: PickOne\n*DefaultDuplex: None\n"
                        "*Duplex None/Off: \"\"\n*Duplex DuplexNoTumble/Long Edge: \"\"\n"
                        "*Duplex DuplexTumble/Short Edge: \"\"\n*CloseUI: *Duplex\n";
  command("lpadmin -p " + name + " -E -v testfile:" + root_ + "/jobs -P " + ppd +
          " -o sides-default=" + default_sides);
}

// Asks over the socket, waiting up to 5 seconds to connect; the port is unused for a local
// address. The 0 after the queue name takes in other users' jobs too. -1 means the server could
// not be asked, not an empty queue.
int cups_server::job_count(const std::string& queue) const {
  http_t* http =
      httpConnect2(socket_.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (!http) return -1;
  cups_job_t* jobs = nullptr;
  int n = cupsGetJobs2(http, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  cupsFreeJobs(n, jobs);
  httpClose(http);
  return n;
}

// Looks every 50 ms. The backend renames a job to this name once it is fully copied, so a file
// found here is complete. A timeout of 0 returns "" without looking.
std::string cups_server::job(int id, int timeout_ms) const {
  std::string path = root_ + "/jobs/job-" + std::to_string(id);
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (::access(path.c_str(), F_OK) == 0) return read_file(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

// The backend writes the options before the document, so they are there once job() has found the
// same id. The text ends in a newline.
std::string cups_server::job_options(int id) const {
  return read_file(root_ + "/jobs/.options-" + std::to_string(id));
}

// Names with a leading dot are option files or jobs still being copied. The order is whatever the
// folder gives, so sort before comparing.
std::vector<std::string> cups_server::job_files() const {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(root_ + "/jobs", ec))
    if (e.path().filename().string()[0] != '.') out.push_back(e.path().filename().string());
  return out;
}

std::string cups_server::log() const {
  return read_file(root_ + "/log/cupsd.out") + read_file(root_ + "/log/error_log") +
         read_file(root_ + "/log/commands");
}

}  // namespace testing_support
