/*
 * Runs the program on a simulated PC whose keys, clock and printers all come from a
 * headless_config. headless_main fills that from the arguments, installs the backend, runs the
 * program, then prints the screen and how the run ended. Time is the counter clock_ms_, which
 * moves only when the program polls or waits without a key to take, so nothing here sleeps. The
 * script is read through next_, and in_pause must settle any pause before the event there counts
 * as a key. A run ends by return or by one of two exceptions thrown through the program.
 */
#include "headless/backend.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/cp437.h"
#include "platform/printer.h"
#include "platform/video.h"

namespace pc {

namespace {

// Simulated time that one fruitless key poll costs, so a loop polling until a deadline does reach
// it.
constexpr long poll_step_ms = 10;

// Days from 1970-01-01 to a Gregorian date. Years are counted from March, which puts the leap day
// last. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 -
// 719468 = 0.
long days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  // Rounds down for negative years too, where plain division would round toward zero; yoe then
  // stays within 0 to 399.
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, over the same 400-year eras of 146097 days.
void civil_from_days(long z, int& y, int& m, int& d) {
  z += 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. On an era's last day, 146096, this gives
  // 145999 / 365 = 399, not a year 400.
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March as 0. Day 306 gives mp 10, which is January, and d = 306 - 306 + 1
  // = 1.
  long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

headless_backend::headless_backend(headless_config cfg) : cfg_(std::move(cfg)) {
  for (int p = 0; p < 2; ++p)
    if (cfg_.lpt[p].is_destination) {
      port_[p] = std::make_unique<printers::printer_port>(p, cfg_.lpt[p].destination, layout());
      port_[p]->set_cups_wait(cfg_.lpt[p].cups);
    }
}

bool headless_backend::script_done() const { return next_ >= cfg_.script.size(); }

// next_ stays where it is, so a script that was used up goes on with the new events.
void headless_backend::add_keys(const std::vector<script_event>& more) {
  cfg_.script.insert(cfg_.script.end(), more.begin(), more.end());
}

// Steps over pauses that are over; true while one is running.
bool headless_backend::in_pause() {
  while (next_ < cfg_.script.size() && cfg_.script[next_].pause) {
    // A pause starts when it is first looked at, not when the previous key is taken; -1 means it
    // has not started. First seen at 200 ms, a pause of 500 ms ends at 700.
    if (pause_end_ < 0) pause_end_ = clock_ms_ + cfg_.script[next_].pause_ms;
    if (clock_ms_ < pause_end_) return true;
    pause_end_ = -1;
    ++next_;
  }
  return false;
}

// A false answer moves the clock, so polling alone gets through a pause: one of 30 ms gives three
// false answers, then the key behind it. A used-up script just keeps answering false here;
// wait_input is what ends the run.
bool headless_backend::key_waiting() {
  if (in_pause() || script_done()) {
    clock_ms_ += poll_step_ms;
    return false;
  }
  return true;
}

// Returns 0 without moving the clock when no key is ready. key_pasted speaks of the last key
// really taken, so the flag is stored before next_ advances.
uint16_t headless_backend::key_take() {
  if (in_pause() || script_done()) return 0;
  last_pasted_ = cfg_.script[next_].pasted;
  return cfg_.script[next_++].key;
}

bool headless_backend::paste_waiting() {
  return !in_pause() && !script_done() && cfg_.script[next_].pasted;
}

// Returns at once, with no time passing, when a key is ready. Otherwise the clock jumps straight
// to the end of the wait.
void headless_backend::wait_input(int timeout_ms) {
  if (in_pause()) {
    long until = pause_end_;
    // The earlier of pause end and timeout wins; a negative timeout sets no limit, so the whole
    // pause is waited out.
    if (timeout_ms >= 0) until = std::min(until, clock_ms_ + timeout_ms);
    clock_ms_ = until;
    return;
  }
  if (!script_done()) return;
  // Waiting without a limit on a used-up script could never end, so the run stops here. The cursor
  // is noted first, for waiting_cursor_row.
  if (timeout_ms < 0) {
    bios_get_cursor(waiting_col_, waiting_row_);
    throw script_ended{};
  }
  clock_ms_ += timeout_ms;
}

local_time headless_backend::now() {
  const local_time& s = cfg_.start;
  long start_ms = ((s.hour * 60L + s.minute) * 60L + s.second) * 1000L + s.millis;
  // A sum past midnight carries into the date: a start at 23:59:59.500 with 700 ms on the clock
  // totals 86400200, which is one day and 200 ms.
  long total = start_ms + clock_ms_;
  long days = days_from_civil(s.year, s.month, s.day) + total / 86400000L;
  long ms_of_day = total % 86400000L;
  local_time t;
  civil_from_days(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(ms_of_day / 3600000L);
  t.minute = static_cast<int>(ms_of_day / 60000L % 60);
  t.second = static_cast<int>(ms_of_day / 1000L % 60);
  t.millis = static_cast<int>(ms_of_day % 1000);
  return t;
}

// Without a printer_port, naming a capture file is enough to count as attached; printer_detach
// then has nothing to release and reports success.
bool headless_backend::printer_attach(int port) {
  if (port_[port]) return bool(port_[port]->attach());
  return !cfg_.lpt[port].file.empty();
}

bool headless_backend::printer_detach(int port) {
  return port_[port] ? bool(port_[port]->detach()) : true;
}

void headless_backend::printer_title(int port, const std::string& title) {
  if (port_[port]) port_[port]->title(title);
}

void headless_backend::printer_card(int port, const pc::card_text& card) {
  if (port_[port]) port_[port]->card(card);
}

int headless_backend::printer_second_side_waits(int port) {
  return port_[port] ? port_[port]->second_side_waits() : 0;
}

bool headless_backend::printer_print_held(int port) {
  return port_[port] && port_[port]->print_held();
}

void headless_backend::printer_cancel(int port) {
  if (port_[port]) port_[port]->cancel();
}

bool headless_backend::printer_write(int port, const uint8_t* data, size_t n) {
  if (port_[port]) return port_[port]->write(data, n);
  if (cfg_.lpt[port].file.empty()) return false;
  size_t take = n;
  bool ok = true;
  if (cfg_.lpt[port].fail_after >= 0) {
    // With fail_after 100 and 90 bytes already written, a write of 20 has room for 10: those 10
    // reach the file and the call returns false, like a printer failing partway.
    long room = cfg_.lpt[port].fail_after - written_[port];
    if (room < static_cast<long>(n)) {
      take = room > 0 ? static_cast<size_t>(room) : 0;
      ok = false;
    }
  }
  if (take) {
    // Opened for appending on each call, so successive writes add up and earlier contents of the
    // file stay.
    std::ofstream out(cfg_.lpt[port].file, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(take));
    if (!out) ok = false;
  }
  written_[port] += static_cast<long>(take);
  return ok;
}

// A status set in the configuration overrides the real port and the capture file. Zero is a valid
// setting, so the test is for negative, not for zero.
uint8_t headless_backend::printer_status(int port) {
  if (cfg_.lpt[port].status >= 0) return static_cast<uint8_t>(cfg_.lpt[port].status);
  if (port_[port]) return port_[port]->status().byte;
  return cfg_.lpt[port].file.empty() ? printer_not_ready : printer_ready;
}

void headless_backend::end_program(int code) { throw program_ended{code}; }

std::string headless_backend::data_file(const char* name) {
  // Only when asked: the tests choose the help file a run has.
  return cfg_.installed ? installed_data_file(name, "/usr/share/zentrov") : std::string();
}

// Each cell is two bytes, character then attribute. Characters go out as UTF-8, so a line of 80
// may be longer in bytes.
std::string screen_text(bool attrs) {
  const uint8_t* mem = shown_video_memory();
  std::string out;
  for (int r = 0; r < screen_rows; ++r) {
    for (int c = 0; c < screen_cols; ++c)
      append_utf8(out, cp437_to_unicode(mem[cell_offset(c, r)]));
    out += '\n';
  }
  if (attrs) {
    static const char hex[] = "0123456789ABCDEF";
    for (int r = 0; r < screen_rows; ++r) {
      for (int c = 0; c < screen_cols; ++c) {
        uint8_t a = mem[cell_offset(c, r) + 1];
        out += hex[a >> 4];
        out += hex[a & 15];
      }
      out += '\n';
    }
  }
  return out;
}

namespace {

[[noreturn]] void usage(const std::string& why) {
  std::cerr << "zentrov-headless: " << why << "\n"
            << "usage: zentrov-headless [--dir DIR] [--mono] [--cga]"
               " [--date YYYY-MM-DD] [--time HH:MM:SS] [--attrs]"
               " [--keys-file FILE] [--lpt1 FILE|DEST] [--lpt2 FILE|DEST] [--paper letter|a4]"
               " [--lpt-status N=HH] [--lpt-fail-after N=BYTES]"
               " [--drive-not-ready] [--file-size-limit BYTES] [--installed] [SCRIPT]\n";
  std::exit(2);
}

// Splits "2=30" into port index 1 and rest "30". The equals sign must be the second character, so
// "12=30" is refused.
int port_arg(const std::string& v, std::string& rest) {
  auto eq = v.find('=');
  if (eq == std::string::npos || (v[0] != '1' && v[0] != '2') || eq != 1)
    usage("bad port setting: " + v);
  rest = v.substr(eq + 1);
  return v[0] - '1';
}

}  // namespace

// Returns 0 even when the program ended with another code; that code appears only in the "ended:"
// line.
int headless_main(int argc, char** argv, void (*program)()) {
  headless_config cfg;
  std::string dir, script;
  bool attrs = false;
  long size_limit = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage("missing value for " + a);
      // Advancing i here keeps the loop from reading the value as an option or a script word.
      return argv[++i];
    };
    if (a == "--dir") {
      dir = value();
    } else if (a == "--mono") {
      cfg.mono = true;
    } else if (a == "--cga") {
      cfg.cga = true;
    } else if (a == "--attrs") {
      attrs = true;
    } else if (a == "--installed") {
      cfg.installed = true;
    } else if (a == "--drive-not-ready") {
      cfg.drive_not_ready = true;
    } else if (a == "--date") {
      std::string v = value();
      local_time& t = cfg.start;
      if (std::sscanf(v.c_str(), "%d-%d-%d", &t.year, &t.month, &t.day) != 3 || t.month < 1 ||
          t.month > 12 || t.day < 1 || t.day > 31)
        usage("bad date: " + v);
    } else if (a == "--time") {
      std::string v = value();
      local_time& t = cfg.start;
      if (std::sscanf(v.c_str(), "%d:%d:%d", &t.hour, &t.minute, &t.second) != 3 || t.hour > 23 ||
          t.minute > 59 || t.second > 59)
        usage("bad time: " + v);
    } else if (a == "--keys-file") {
      std::ifstream in(value(), std::ios::binary);
      if (!in) usage("cannot read the keys file");
      std::stringstream ss;
      ss << in.rdbuf();
      // The file's keys go before the script words gathered so far, wherever the option stands.
      // The blank keeps the two from joining into one token.
      script = ss.str() + " " + script;
    } else if (a == "--lpt1" || a == "--lpt2") {
      int port = a[5] - '1';
      std::string v = value();
      if (printers::looks_like_destination(v)) {
        pc::result<printers::destination> d = printers::destination_parse(v);
        if (!d) usage(d.message());
        cfg.lpt[port].destination = *d;
        cfg.lpt[port].is_destination = true;
      } else {
        cfg.lpt[port].file = v;
      }
    } else if (a == "--paper") {
      std::string v = value();
      if (!page::paper_parse(v, cfg.paper)) usage("bad paper: " + v);
    } else if (a == "--lpt-status") {
      std::string rest;
      int port = port_arg(value(), rest);
      // The mask keeps the value within 0 to 255, so it can't be mistaken for the -1 that means no
      // setting.
      cfg.lpt[port].status = static_cast<int>(std::strtol(rest.c_str(), nullptr, 16)) & 0xFF;
    } else if (a == "--lpt-fail-after") {
      std::string rest;
      int port = port_arg(value(), rest);
      cfg.lpt[port].fail_after = std::strtol(rest.c_str(), nullptr, 10);
    } else if (a == "--file-size-limit") {
      size_limit = std::strtol(value().c_str(), nullptr, 10);
    } else if (a.rfind("--", 0) == 0) {
      usage("unknown option " + a);
    } else {
      // Words are rejoined with blanks, since parse_script needs the script as one text.
      script += " " + a;
    }
  }
  result<std::vector<script_event>> keys = parse_script(script);
  if (!keys) usage(keys.message());
  cfg.script = std::move(*keys);
  // Printer files are named from where the runner was started.
  auto from_start = [](std::string& f) {
    if (!f.empty() && f[0] != '/') {
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd)) f = std::string(cwd) + "/" + f;
    }
  };
  // This has to come before the chdir below, or relative names would land in the --dir directory.
  for (int p = 0; p < 2; ++p) {
    from_start(cfg.lpt[p].file);
    printers::destination& d = cfg.lpt[p].destination;
    // For these two kinds the target is handled as a path; other targets must not get a directory
    // put in front.
    if (d.kind == printers::destination_kind::file || d.kind == printers::destination_kind::pdf)
      from_start(d.target);
  }
  if (!dir.empty() && ::chdir(dir.c_str()) != 0) usage("cannot enter " + dir);
  if (size_limit >= 0) {
    // A small disk: writes past the limit fail instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit rl{static_cast<rlim_t>(size_limit), static_cast<rlim_t>(size_limit)};
    ::setrlimit(RLIMIT_FSIZE, &rl);
  }

  headless_backend backend(cfg);
  set_backend(&backend);
  std::string ended;
  try {
    program();
    ended = "ended: exit 0";
  } catch (const script_ended&) {
    ended = "ended: keys";
  } catch (const program_ended& e) {
    ended = "ended: exit " + std::to_string(e.code);
  }
  std::cout << screen_text(attrs) << "beeps: " << backend.beeps() << "\n" << ended << "\n";
  std::cout.flush();
  say_lines_after_screen();
  // Cleared before backend goes out of scope, so no pointer to a destroyed object stays installed.
  set_backend(nullptr);
  return 0;
}

}  // namespace pc
