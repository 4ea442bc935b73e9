#include "platform/backend.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pc {

namespace {
backend* active = nullptr;
}

backend& current_backend() {
  if (!active) std::abort();  // a program run always installs one first
  return *active;
}

void set_backend(backend* b) { active = b; }

namespace {
void (*emergency)() = nullptr;

std::vector<std::string>& after_screen_lines() {
  static std::vector<std::string> lines;
  return lines;
}
// Commands run in threads of one process (the tests) say lines at once.
std::mutex after_screen_lock;
}  // namespace

void set_emergency_save(void (*save)()) { emergency = save; }
bool emergency_save_set() { return emergency != nullptr; }
void emergency_save() {
  // Every signal that ends the program waits until the saved file is
  // whole: a terminal that closes sends two or three of them at once.
  // They are held before the save is taken: one in between would find no
  // save to wait for and end the program with nothing kept.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGALRM, SIGPIPE}) sigaddset(&ending, sig);
  ::sigprocmask(SIG_BLOCK, &ending, &before);
  if (void (*save)() = std::exchange(emergency, nullptr)) save();
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void say_after_screen(const std::string& line) {
  std::lock_guard<std::mutex> hold(after_screen_lock);
  after_screen_lines().push_back(line);
}

void say_lines_after_screen() {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> hold(after_screen_lock);
    lines = std::exchange(after_screen_lines(), {});
  }
  for (const std::string& line : lines) {
    // Paths from outside never reach the terminal as control codes.
    std::string out;
    for (char c : line) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    out += "\n";
    ssize_t ignored = ::write(STDERR_FILENO, out.data(), out.size());
    (void)ignored;
  }
}

namespace {

// The first of the candidates beside the running binary (dir + each of
// them + name) that can be read, else installed, else "".
std::string beside_binary(const char* name, std::initializer_list<const char*> from_bin,
                          const std::string& installed) {
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = '\0';
    std::string dir(exe);
    dir.erase(dir.rfind('/') + 1);
    for (const char* relative : from_bin)
      if (std::string candidate = dir + relative + name; ::access(candidate.c_str(), R_OK) == 0)
        return candidate;
  }
  if (::access(installed.c_str(), R_OK) == 0) return installed;
  return {};
}

}  // namespace

std::string installed_data_file(const char* name, const char* datadir) {
  return beside_binary(name, {"", "../share/zentrov/"}, std::string(datadir) + "/" + name);
}

void dos_exit(int code) {
  current_backend().present();
  current_backend().end_program(code);
  std::abort();  // end_program never returns
}

}  // namespace pc
