#include "terminal/backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/backend.h"
#include "platform/bios_keys.h"
#include "platform/safe_file.h"
#include "platform/video.h"
#include "printers/cups_queue.h"
#include "printers/port.h"
#include "terminal/keys.h"
#include "terminal/writer.h"

// terminfo last: its macros (lines, columns ...) would break other headers.
#include <curses.h>
#include <term.h>
#undef lines
#undef columns
#undef bell
#undef acs_chars

#ifndef ZENTROV_DATADIR
#define ZENTROV_DATADIR "/usr/local/share/zentrov"
#endif

namespace pc {

namespace {

// Everything a signal handler needs to put the terminal back, prepared
// before the handlers are installed (only async-signal-safe calls there).
struct restore_state {
  termios saved{};
  bool raw = false;
  char leave[256] = {};
  size_t leave_len = 0;
  // A window the program grew, back to its old size at the end.
  char size_back[32] = {};
  volatile sig_atomic_t size_back_len = 0;
};
restore_state restore_info;
volatile sig_atomic_t resized = 0;
// SIGHUP or SIGTERM, to be answered from the main loop (which saves the
// program's work first); 0 for none.
volatile sig_atomic_t end_signal = 0;
volatile sig_atomic_t resumed = 0;

// terminfo's delays ("$<5>") are for tputs on slow serial lines; a modern
// terminal needs none, and written raw they would show as text.
std::string without_padding(const char* s) {
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* q = p + 2;
      while (*q && *q != '>' &&
             (std::isdigit(static_cast<unsigned char>(*q)) || *q == '.' || *q == '*' || *q == '/'))
        ++q;
      if (*q == '>') {
        p = q;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string cap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (!s || s == reinterpret_cast<char*>(-1)) return {};
  return without_padding(s);
}

std::string with_parameters(const std::string& capability, int a, int b = 0) {
  return without_padding(tiparm(capability.c_str(), a, b));
}

void write_all(const std::string& s) {
  const char* p = s.data();
  size_t left = s.size();
  while (left) {
    // Once the program is being ended nothing more is drawn: a terminal
    // that does not read (or is gone) must not keep the work from being
    // saved.
    if (end_signal) return;
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// Never blocks: a terminal that does not read its output (a stopped
// emulator, a full pty) must not keep a signal from ending the program.
// nonblocking: from a signal handler, where a blocked write would hang.
void leave_terminal(bool nonblocking = false) {
  if (!restore_info.raw) return;
  int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (nonblocking && flags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  ssize_t ignored = ::write(STDOUT_FILENO, restore_info.leave, restore_info.leave_len);
  (void)ignored;
  if (nonblocking && flags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags);
  // Unread input is for this program, not for the shell after it.
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &restore_info.saved);
  restore_info.raw = false;
}

void restore_window_size() {
  if (restore_info.size_back_len == 0) return;
  ssize_t ignored = ::write(STDOUT_FILENO, restore_info.size_back,
                            static_cast<size_t>(restore_info.size_back_len));
  (void)ignored;
  restore_info.size_back_len = 0;
}

// The terminal as it was before the program, from a signal or at the end.
// A program in the background (a shell that sent SIGCONT after the hang-up)
// is not stopped by putting the terminal's modes back.
void put_terminal_back() {
  std::signal(SIGTTOU, SIG_IGN);
  leave_terminal(true);
  restore_window_size();
}

void on_fatal(int sig) {
  pc::remove_unfinished_replacements();
  put_terminal_back();
  std::signal(sig, SIG_DFL);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(sig);
}

// SIGHUP, SIGTERM, SIGINT and SIGQUIT: the program's work is saved from
// the main loop before it ends (by the first of them). A closed terminal
// sends several at once (the shell's SIGHUP, the kernel's SIGHUP and
// SIGCONT): the later ones wait for the first. A program with nothing to
// save ends at once.
void on_end(int sig) {
  if (!pc::emergency_save_set() && !end_signal) on_fatal(sig);
  if (!end_signal) end_signal = sig;
}

// From the main loop, for the signal that asked the program to end: the
// work saved first, before anything touches the terminal, then the
// terminal put back and what was kept said, then the end by that signal.
[[noreturn]] void end_by(int sig) {
  pc::emergency_save();
  put_terminal_back();
  pc::say_lines_after_screen();
  on_fatal(sig);
  std::_Exit(128 + sig);  // raise returned: the signal was not the end
}

void on_stop(int) {
  bool was_raw = restore_info.raw;
  leave_terminal(true);
  // Stop for real: the default action, with the signal let through.
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  ::raise(SIGTSTP);
  // Here again after fg.
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  ::sigaction(SIGTSTP, &sa, nullptr);
  if (was_raw) resumed = 1;
}

void on_winch(int) { resized = 1; }

long monotonic_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

class terminal_backend : public backend {
 public:
  explicit terminal_backend(const terminal_settings& settings)
      : writer_(make_caps()),
        decoder_(terminfo_sequences(), writer_.caps().utf8, in_c_locale(),
                 terminal_kind_of(std::getenv("TERM"))),
        printer_{printers::printer_port(0, settings.lpt[0], settings.layout[0]),
                 printers::printer_port(1, settings.lpt[1], settings.layout[1])} {
    colours_ = writer_.caps().colours;
    // Bracketed paste where the terminal has it, so that pasted text can
    // never act as keys.
    std::string paste_on = cap("BE"), paste_off = cap("BD");
    if (paste_on.empty() && takes_xterm_modes()) {
      paste_on = "\x1b[?2004h";
      paste_off = "\x1b[?2004l";
    }
    enter_ = cap("smcup") + cap("smkx") + paste_on;
    std::string leave =
        paste_off + cap("sgr0") + cap("rmkx") + cap("cnorm") + cap("Se") + cap("rmcup");
    std::snprintf(restore_info.leave, sizeof restore_info.leave, "%s", leave.c_str());
    restore_info.leave_len = std::strlen(restore_info.leave);
  }

  void start() {
    ::tcgetattr(STDIN_FILENO, &restore_info.saved);
    enter_raw();
    struct sigaction sa {};
    sa.sa_handler = on_fatal;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL}) ::sigaction(sig, &sa, nullptr);
    // Ctrl+C and Ctrl+\ end the program as a break did, but a changed
    // label is kept first, as for a hang-up.
    sa.sa_handler = on_end;
    // One at a time: the first of them is the one the program ends by.
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_stop;
    ::sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = on_winch;
    ::sigaction(SIGWINCH, &sa, nullptr);
    check_size();
  }

  int video_mode() const override { return colours_ ? 3 : 7; }

  void present() override {
    handle_signals();
    if (too_small_) return;
    int col = 0, row = 0;
    bios_get_cursor(col, row);
    write_all(writer_.frame(shown_video_memory(), col, row, bios_cursor_shape()));
  }

  bool key_waiting() override {
    handle_signals();
    read_input(0);
    decoder_.tick(monotonic_ms());
    if (too_small_) decoder_.clear();  // typed at a notice: not for the program
    for (int n = decoder_.take_refused(); n > 0; --n) bell();
    return decoder_.has_key();
  }

  uint16_t key_take() override { return decoder_.take(); }

  // The user's Esc stops a CUPS server's call while printing.
  void cups_cancelled_by(bool (*probe)()) {
    for (printers::printer_port& p : printer_) p.set_cups_wait({.cancel = probe});
  }

  // Esc typed while the program waits on a CUPS server: taken, and the wait
  // ends. Other keys stay for the program.
  bool take_esc() {
    // A program being ended stops waiting, so that its work is saved.
    if (end_signal) return true;
    read_input(0);
    decoder_.tick(monotonic_ms());
    if (!decoder_.has_key() || decoder_.peek() != bios_key(scan::esc, 27)) return false;
    decoder_.take();
    return true;
  }
  bool key_pasted() const override { return decoder_.last_pasted(); }
  bool paste_waiting() override { return decoder_.paste_next(); }

  void wait_input(int timeout_ms) override {
    if (decoder_.holding()) {
      int delay = static_cast<int>(key_decoder::esc_delay_ms);
      timeout_ms = timeout_ms < 0 || timeout_ms > delay ? delay : timeout_ms;
    }
    read_input(timeout_ms);
    // Back from a suspend or a resize: the screen is drawn again at once,
    // not only at the next key.
    if (handle_signals()) present();
  }

  void bell() override { write_all("\a"); }

  local_time now() override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    ::localtime_r(&ts.tv_sec, &t);
    return {t.tm_year + 1900,
            t.tm_mon + 1,
            t.tm_mday,
            t.tm_hour,
            t.tm_min,
            t.tm_sec,
            static_cast<int>(ts.tv_nsec / 1000000)};
  }

  bool printer_attach(int port) override { return noted(port, printer_[port].attach()); }
  bool printer_detach(int port) override { return noted(port, printer_[port].detach()); }
  bool printer_write(int port, const uint8_t* data, size_t n) override {
    return printer_[port].write(data, n);
  }
  uint8_t printer_status(int port) override {
    printers::port_status s = printer_[port].status();
    last_failure_[port] = s.why;
    return s.byte;
  }
  void printer_title(int port, const std::string& title) override { printer_[port].title(title); }
  void printer_cancel(int port) override { printer_[port].cancel(); }
  void printer_card(int port, const pc::card_text& card) override { printer_[port].card(card); }
  int printer_second_side_waits(int port) override { return printer_[port].second_side_waits(); }
  bool printer_print_held(int port) override { return noted(port, printer_[port].print_held()); }

  std::string data_file(const char* name) override {
    return installed_data_file(name, ZENTROV_DATADIR);
  }

  [[noreturn]] void end_program(int code) override {
    // A printout cut short by the end of the program is not delivered.
    for (int p = 0; p < 2; ++p) {
      printer_cancel(p);
      printer_detach(p);
      // The screen said " Printer is not ready. "; here is why, once the
      // screen is put back.
      if (const std::string& why = last_failure_[p]; !why.empty())
        pc::say_after_screen("zentrov: the last printout to LPT" + std::to_string(p + 1) +
                             " failed: " + why);
    }
    leave_terminal();
    restore_window_size();
    std::fflush(stdout);
    pc::say_lines_after_screen();
    std::exit(code);
  }

 private:
  // Why the last status or delivery of a port failed, said once the screen
  // is put back: the screens say " Printer is not ready. " for all.
  std::string last_failure_[2];
  bool noted(int port, const pc::result<>& r) {
    if (!r) last_failure_[port] = r.message();
    return bool(r);
  }

  static terminal_caps make_caps() {
    terminal_caps c;
    std::string cup = cap("cup");
    c.move = [cup](int row, int col) {
      if (cup.empty())
        return std::string("\x1b[") + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
      return with_parameters(cup, row, col);
    };
    std::string setaf = cap("setaf"), setab = cap("setab");
    c.foreground = [setaf](int n) {
      return setaf.empty() ? std::string() : with_parameters(setaf, n);
    };
    c.background = [setab](int n) {
      return setab.empty() ? std::string() : with_parameters(setab, n);
    };
    c.reset = cap("sgr0");
    c.bold = cap("bold");
    c.blink = cap("blink");
    c.reverse = cap("rev");
    c.hide_cursor = cap("civis");
    c.show_cursor = cap("cnorm");
    std::string ss = cap("Ss");
    if (!ss.empty()) {
      c.underline_cursor = with_parameters(ss, 4);
      c.block_cursor = with_parameters(ss, 2);
    }
    c.acs_on = cap("smacs");
    c.acs_off = cap("rmacs");
    c.acs_chars = cap("acsc");
    c.clear = cap("clear");
    int colours = tigetnum(const_cast<char*>("colors"));
    c.colours = setaf.empty() || colours < 8 ? 0 : colours;
    const char* codeset = nl_langinfo(CODESET);
    c.utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
    return c;
  }

  static bool in_c_locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
  }

  // Terminals known to take xterm's private modes even where their terminfo
  // entry does not say so.
  static bool takes_xterm_modes() {
    const char* term = std::getenv("TERM");
    if (!term) return false;
    for (const char* prefix : {"xterm", "tmux", "screen", "rxvt", "alacritty", "foot", "kitty",
                               "st-", "vte", "gnome", "konsole"})
      if (std::strncmp(term, prefix, std::strlen(prefix)) == 0) return true;
    return false;
  }

  // xterm's window-size request (CSI 8 ; rows ; cols t) goes only to a
  // terminal that is xterm-like itself: tmux and screen would pass it on to
  // the window they run in, the Linux console has no window.
  static bool takes_resize_request() {
    const char* term = std::getenv("TERM");
    if (!term || std::strncmp(term, "xterm", 5) != 0) return false;
    const char* tmux = std::getenv("TMUX");
    const char* sty = std::getenv("STY");
    return !(tmux && *tmux) && !(sty && *sty);
  }

  static std::vector<std::pair<std::string, uint16_t>> terminfo_sequences() {
    std::vector<std::pair<std::string, uint16_t>> out;
    for (const terminfo_key& k : terminfo_keys()) {
      std::string s = cap(k.capability);
      if (!s.empty() && s[0] == '\x1b') out.emplace_back(s, k.key);
    }
    return out;
  }

  void enter_raw() {
    termios raw = restore_info.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    // ISIG stays: Ctrl+C ends the program as a break did, Ctrl+Z suspends.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // The first time, keys typed while the program started stay: the first
    // one closes the title screen, as on the PC.
    ::tcsetattr(STDIN_FILENO, entered_before_ ? TCSAFLUSH : TCSANOW, &raw);
    entered_before_ = true;
    restore_info.raw = true;
    write_all(enter_);
    writer_.invalidate();
  }

  void read_input(int timeout_ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return;
    char buf[256];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      decoder_.feed(std::string(buf, static_cast<size_t>(n)), monotonic_ms());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal went away: what the user typed is kept first.
      if (int sig = end_signal) end_by(sig);
      pc::emergency_save();
      end_program(0);
    }
  }

  bool handle_signals() {
    if (int sig = end_signal) end_by(sig);
    bool changed = false;
    if (resumed) {
      resumed = 0;
      ::tcgetattr(STDIN_FILENO, &restore_info.saved);
      enter_raw();
      check_size();
      changed = true;
    }
    if (resized) {
      resized = 0;
      check_size();
      changed = true;
    }
    return changed;
  }

  void check_size() {
    winsize ws{};
    int cols = 80, rows = 25;
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col && ws.ws_row) {
      cols = ws.ws_col;
      rows = ws.ws_row;
    }
    too_small_ = cols < 80 || rows < 25;
    writer_.invalidate();
    if (too_small_ && !asked_to_grow_ && takes_resize_request()) {
      // Asked once; the terminal's answer is the resize that follows, or
      // none.
      asked_to_grow_ = true;
      old_cols_ = cols;
      old_rows_ = rows;
      char request[32];
      std::snprintf(request, sizeof request, "\x1b[8;%d;%dt", rows < 25 ? 25 : rows,
                    cols < 80 ? 80 : cols);
      write_all(request);
    }
    if (!too_small_ && asked_to_grow_ && !grew_) {
      grew_ = true;
      std::snprintf(restore_info.size_back, sizeof restore_info.size_back, "\x1b[8;%d;%dt",
                    old_rows_, old_cols_);
      restore_info.size_back_len = static_cast<sig_atomic_t>(std::strlen(restore_info.size_back));
    }
    if (too_small_) {
      // The notice, broken into lines that fit.
      std::string words = "zentrov needs a terminal of 80 x 25; this one is " +
                          std::to_string(cols) + " x " + std::to_string(rows) +
                          ". Make the window larger, or press Ctrl+C to leave.";
      std::string out = cap("sgr0") + cap("clear");
      std::string line;
      int row = 0;
      std::istringstream in(words);
      for (std::string w; in >> w;) {
        if (!line.empty() && static_cast<int>(line.size() + 1 + w.size()) > cols) {
          out += line + "\r\n";
          line.clear();
          if (++row >= rows - 1) break;
        }
        if (static_cast<int>(w.size()) > cols) w.resize(static_cast<size_t>(cols));
        line += (line.empty() ? "" : " ") + w;
      }
      out += line;
      write_all(out + cap("civis"));
    }
  }

  screen_writer writer_;
  key_decoder decoder_;
  std::string enter_;
  int colours_ = 0;
  bool too_small_ = false;
  bool entered_before_ = false;
  bool asked_to_grow_ = false, grew_ = false;
  int old_cols_ = 0, old_rows_ = 0;
  printers::printer_port printer_[2];
};

}  // namespace

int terminal_main(const terminal_settings& settings, void (*program)()) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "zentrov: needs a terminal\n");
    return 1;
  }
  std::setlocale(LC_ALL, "");
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) {
    std::fprintf(stderr, "zentrov: unknown terminal type (TERM)\n");
    return 1;
  }
  static terminal_backend term(settings);
  term.cups_cancelled_by([] { return term.take_esc(); });
  set_backend(&term);
  term.start();
  program();
  term.end_program(0);
}

}  // namespace pc
