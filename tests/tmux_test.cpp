// The real zentrov in a real terminal: tmux, with send-keys and
// capture-pane. Every wait polls the pane with a bound, never a fixed sleep.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "cups_server.h"
#include "label/label.h"
#include "platform/cp437.h"
#include "test_support.h"

using namespace testing_support;

namespace {

std::string shell(const std::string& cmd) { return command_output(cmd + " 2>/dev/null"); }

// A process's parent and state from /proc (state 0 when it is gone).
std::pair<int, char> parent_and_state(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = s.rfind(')');
  if (close == std::string::npos || close + 4 > s.size()) return {0, 0};
  std::istringstream rest(s.substr(close + 2));
  char state = 0;
  int ppid = 0;
  rest >> state >> ppid;
  return {ppid, state};
}

// pid and every process below it.
std::vector<int> process_tree(int root) {
  std::vector<std::pair<int, int>> all;  // pid, parent
  std::error_code ec;
  // Processes come and go while /proc is read: never a throw (this runs in
  // a destructor).
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    int pid = std::atoi(name.c_str());
    all.emplace_back(pid, parent_and_state(pid).first);
  }
  std::vector<int> out = {root};
  for (size_t i = 0; i < out.size(); ++i)
    for (const auto& [pid, parent] : all)
      if (parent == out[i]) out.push_back(pid);
  return out;
}

bool any_alive(const std::vector<int>& pids) {
  for (int pid : pids) {
    char state = parent_and_state(pid).second;
    if (state != 0 && state != 'Z' && state != 'X') return true;
  }
  return false;
}

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool have_tmux() { return shell("command -v tmux").find("tmux") != std::string::npos; }

// What a pane runs: zentrov with its arguments, in an environment of its
// own (the variables set, TERM unless none, the UTF-8 locale), and what
// the pane's shell does after it (its status said, the pane kept open to
// be read); with nothing after, the program is the pane's process itself.
struct pane_run {
  std::string vars;  // NAME='value' ...
  std::string term = "xterm-256color";
  bool lc_all = true;  // LC_ALL=C.UTF-8 besides LANG
  std::string args, after;

  pane_run& set(const std::string& name, const std::string& value) {
    vars += name + "=" + quote(value) + " ";
    return *this;
  }
  // As a command is run by hand: no TERM of its own, LANG alone.
  pane_run& as_typed() {
    term.clear();
    lc_all = false;
    return *this;
  }
  pane_run& with(const std::string& arguments) {
    args = " " + arguments;
    return *this;
  }
  pane_run& then(const std::string& shell_after) {
    after = shell_after;
    return *this;
  }
  std::string text() const {
    return std::string(after.empty() ? "exec " : "") + "env " + vars +
           (term.empty() ? "" : "TERM=" + term + " ") + "LANG=C.UTF-8 " +
           (lc_all ? "LC_ALL=C.UTF-8 " : "") + ZENTROV_BINARY + args +
           (after.empty() ? "" : "; " + after);
  }
};

class tmux_session {
 public:
  tmux_session(const sandbox& box, int width, int height, const pane_run& run)
      : tmux_session(box, width, height, run.text()) {}
  tmux_session(const sandbox& box, int width, int height, const std::string& command) {
    // The server's socket in a folder of the test's own, taken away with
    // it (tmux's own folder in /tmp would keep one a test).
    char dir[] = "/tmp/zentrov-tmux-XXXXXX";
    if (::mkdtemp(dir)) folder_ = dir;
    socket_ = folder_ + "/socket";
    shell(tmux() + " new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) +
          " -c " + quote(box.dir()) + " " + quote(command));
  }
  // The programs the panes ran are waited for once the server is gone: one
  // may still be writing its recovery file into the test's folder.
  // A clean-up never throws: the server goes whatever else fails.
  ~tmux_session() noexcept {
    std::vector<int> started;
    try {
      std::istringstream panes(shell(tmux() + " list-panes -a -F '#{pane_pid}'"));
      for (int pid; panes >> pid;)
        for (int p : process_tree(pid)) started.push_back(p);
    } catch (...) {
    }
    try {
      shell(tmux() + " kill-server");
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < end && any_alive(started))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } catch (...) {
    }
    if (!folder_.empty()) {
      ::unlink(socket_.c_str());
      ::rmdir(folder_.c_str());
    }
  }
  // The pane with lines the terminal wrapped joined again.
  std::string joined() { return shell(tmux() + " capture-pane -p -J -t 0"); }
  void kill_session() { shell(tmux() + " kill-session -t 0"); }

  static std::string program(const std::string& term) {
    pane_run run;
    run.term = term;
    return run.text();
  }

  void keys(const std::string& names) { shell(tmux() + " send-keys -t 0 " + names); }
  // Everything the program writes to the pane, appended to the file.
  void pipe(const std::string& file) {
    shell(tmux() + " pipe-pane -o -t 0 " + quote("cat >> " + quote(file)));
  }
  void literal(const std::string& text) { shell(tmux() + " send-keys -t 0 -l " + quote(text)); }
  std::string capture(bool escapes = false) {
    return shell(tmux() + " capture-pane -p " + (escapes ? "-e " : "") + "-t 0");
  }
  std::string line(int row) {
    std::istringstream in(capture());
    std::string l;
    for (int i = 0; i <= row && std::getline(in, l); ++i) {
    }
    return l;
  }
  bool wait_for(const std::function<bool(const std::string&)>& ok, bool escapes = false,
                int timeout_ms = 8000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      if (ok(capture(escapes))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool wait_text(const std::string& text, bool escapes = false, int timeout_ms = 8000) {
    return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; },
                    escapes, timeout_ms);
  }
  bool wait_gone(const std::string& text, int timeout_ms = 8000) {
    return wait_for([&](const std::string& s) { return s.find(text) == std::string::npos; }, false,
                    timeout_ms);
  }
  int pane_pid() { return std::atoi(shell(tmux() + " display -p -t 0 '#{pane_pid}'").c_str()); }
  void resize(int width, int height) {
    shell(tmux() + " resize-window -t 0 -x " + std::to_string(width) + " -y " +
          std::to_string(height));
  }

 private:
  std::string tmux() const {
    // HISTFILE empty: the shells in the panes keep no history in the
    // user's ~/.bash_history.
    return "LANG=C.UTF-8 LC_ALL=C.UTF-8 HISTFILE= tmux -u -S " + quote(socket_) + " -f /dev/null";
  }
  std::string folder_;
  std::string socket_;
};

// Seconds of CPU a process has used.
double cpu_seconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = s.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(s.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

#define NEED_TMUX() \
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed"

// Starts zentrov and waits past the title screen to the menu bar.
void to_menu(tmux_session& t) {
  ASSERT_TRUE(t.wait_text("VERSION 1.00")) << t.capture();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_text("Options     File")) << t.capture();
}

// The program on a terminal of its own (tmux) in a sandbox of its own,
// started past its title to the menu bar: where most of these tests begin.
class AtTheMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  }
  // The program on a term terminal of width x height, at its menu bar.
  tmux_session& start(const char* term = "xterm-256color", int width = 80, int height = 25) {
    session_.emplace(box, width, height, tmux_session::program(term));
    to_menu(*session_);
    return *session_;
  }

  sandbox box;

 private:
  std::optional<tmux_session> session_;
};

TEST_F(AtTheMenu, MenuBarGlyphsAndColours) {
  tmux_session& t = start();
  if (HasFatalFailure()) return;
  EXPECT_EQ(t.line(0).substr(0, 3), "┌");
  EXPECT_NE(t.line(0).find("─ VORQUELIMBANDROSTEZANUPHYL ─"), std::string::npos);
  EXPECT_EQ(t.line(2).substr(0, 3), "└");
  // Light cyan on blue (1Bh) for the bar, black on light grey for the mark.
  std::string e = t.capture(true);
  EXPECT_NE(e.find("\x1b[30m\x1b[47m Options "), std::string::npos) << e.substr(0, 400);
  EXPECT_NE(e.find("\x1b[96m\x1b[44m"), std::string::npos);
  t.keys("Right Down");
  ASSERT_TRUE(t.wait_text("┬──────┬")) << t.capture();
  EXPECT_NE(t.line(3).find("│ Save │"), std::string::npos);
  t.keys("Right");
  ASSERT_TRUE(t.wait_gone("│ Save │")) << t.capture();
  t.keys("Right");  // pull-down mode: View opens at once
  ASSERT_TRUE(t.wait_text("│ Display │")) << t.capture();
  t.keys("Escape");
  ASSERT_TRUE(t.wait_gone("│ Display │", 2000)) << t.capture();
  t.keys("Escape");
  ASSERT_TRUE(t.wait_gone("Options")) << t.capture();
}

TEST_F(AtTheMenu, HelpWithF1AndAlt1) {
  box.with_help();
  tmux_session& t = start();
  if (HasFatalFailure()) return;
  for (const char* key : {"F1", "M-1"}) {
    t.keys(key);
    ASSERT_TRUE(t.wait_text("The Options item holds")) << key << "\n" << t.capture();
    EXPECT_NE(t.capture().find("[F1] to return"), std::string::npos);
    t.keys(key);
    ASSERT_TRUE(t.wait_gone("The Options item holds")) << key;
  }
}

TEST_F(AtTheMenu, HelpFoundBesideTheProgramFromAnyDirectory) {
  // no help file here: the one installed with the program serves
  tmux_session& t = start();
  if (HasFatalFailure()) return;
  t.keys("Right F1");
  ASSERT_TRUE(t.wait_text("The File menu saves")) << t.capture();
}

TEST_F(AtTheMenu, TypingIntoTheSavePrompt) {
  tmux_session& t = start();
  if (HasFatalFailure()) return;
  t.keys("Right Down Enter");
  ASSERT_TRUE(t.wait_text("Save Filename")) << t.capture();
  t.literal("tapé1.lbl");
  ASSERT_TRUE(t.wait_text("│ TAPé1.LBL")) << t.capture();
  t.keys("BSpace BSpace BSpace BSpace");
  ASSERT_TRUE(t.wait_text("│ TAPé1" + std::string(12, ' ') + "│")) << t.capture();
  t.keys("Escape");
  ASSERT_TRUE(t.wait_gone("Save Filename")) << t.capture();
  EXPECT_NE(t.capture().find("│ Save │"), std::string::npos);
}

TEST_F(AtTheMenu, ScreenTerminalType) {
  tmux_session& t = start("screen", 100, 30);
  if (HasFatalFailure()) return;
  EXPECT_EQ(t.line(0).substr(0, 3), "┌");
  // A larger terminal shows the screen at the top left, the rest blank.
  EXPECT_EQ(t.line(1).size(),
            std::string(
                "│  Options     File        Edit        View        Quit                        │")
                .size());
  t.keys("Left Enter");
  ASSERT_TRUE(t.wait_gone("Options")) << t.capture();
}

TEST(Terminal, TooSmallShowsANoticeUntilResized) {
  NEED_TMUX();
  sandbox box;
  tmux_session t(box, 80, 24, tmux_session::program("xterm-256color"));
  ASSERT_TRUE(t.wait_text("needs a terminal of 80 x 25; this one is 80 x 24.")) << t.capture();
  EXPECT_NE(t.capture().find("Ctrl+C to leave"), std::string::npos) << t.capture();
  t.keys("Right");  // not for the program
  t.resize(80, 25);
  ASSERT_TRUE(t.wait_text("VERSION 1.00")) << t.capture();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_text("Options     File")) << t.capture();
  t.resize(60, 25);
  ASSERT_TRUE(t.wait_text("needs a terminal of 80 x 25")) << t.capture();
  t.resize(80, 25);
  ASSERT_TRUE(t.wait_text("Options     File")) << t.capture();
  std::string e = t.capture(true);
  EXPECT_NE(e.find("\x1b[30m\x1b[47m Options "), std::string::npos);  // still on Options
}

// A shell in the pane, to see what the program leaves behind.
struct shell_session {
  sandbox box;
  tmux_session t{box, 80, 25,
                 "exec env PS1='$ ' TERM=xterm-256color LANG=C.UTF-8 bash --norc --noprofile"};

  void start() {
    ASSERT_TRUE(t.wait_text("$")) << t.capture();
    t.literal(std::string(ZENTROV_BINARY));
    t.keys("Enter");
    ASSERT_TRUE(t.wait_text("VERSION 1.00")) << t.capture();
  }
  int zentrov_pid() {
    return std::atoi(shell("pgrep -P " + std::to_string(t.pane_pid()) + " -x zentrov").c_str());
  }
  void expect_sane_terminal() {
    t.keys("C-l");
    t.literal(
        "stty -a | tr ' ' '\\n' | grep -x -e echo -e icanon -e -echo -e -icanon | tr '\\n' ' '; "
        "echo end$((2+3))");
    t.keys("Enter");
    ASSERT_TRUE(t.wait_text("end5")) << t.capture();
    std::string s = t.capture();
    EXPECT_NE(s.find("icanon echo end5"), std::string::npos) << s;
  }
};

TEST(Terminal, CtrlCLeavesAUsableShell) {
  NEED_TMUX();
  shell_session s;
  s.start();
  s.t.keys("Enter");
  ASSERT_TRUE(s.t.wait_text("Options     File"));
  s.t.keys("C-c");
  ASSERT_TRUE(s.t.wait_gone("Options     File")) << s.t.capture();
  s.expect_sane_terminal();
}

TEST(Terminal, SignalsRestoreTheTerminal) {
  NEED_TMUX();
  for (const char* sig : {"TERM", "HUP", "SEGV"}) {
    shell_session s;
    s.start();
    int pid = s.zentrov_pid();
    ASSERT_GT(pid, 0);
    shell(std::string("kill -") + sig + " " + std::to_string(pid));
    ASSERT_TRUE(s.t.wait_gone("VERSION 1.00")) << sig << "\n" << s.t.capture();
    s.expect_sane_terminal();
  }
}

TEST(Terminal, SuspendAndResumeComeBackToAnIntactScreen) {
  NEED_TMUX();
  shell_session s;
  s.start();
  s.t.keys("Enter");
  ASSERT_TRUE(s.t.wait_text("Options     File"));
  s.t.keys("Right Down");
  ASSERT_TRUE(s.t.wait_text("│ Save │"));
  s.t.keys("C-z");
  ASSERT_TRUE(s.t.wait_text("Stopped")) << s.t.capture();
  s.t.literal("fg");
  s.t.keys("Enter");
  ASSERT_TRUE(s.t.wait_text("│ Save │")) << s.t.capture();
  EXPECT_NE(s.t.capture().find("Options     File"), std::string::npos);
  s.t.keys("Down");  // the program reads keys again
  ASSERT_TRUE(s.t.wait_text("\x1b[30m\x1b[47m Load ", true)) << s.t.capture(true);
}

TEST_F(AtTheMenu, TerminalWithoutColoursIsMonochrome) {
  tmux_session& t = start("vt100");
  if (HasFatalFailure()) return;
  std::string e = t.capture(true);
  EXPECT_NE(e.find("\x1b[7m Options "), std::string::npos) << e.substr(0, 400);
  EXPECT_EQ(e.find("$<"), std::string::npos);  // no terminfo delay shown as text
  t.keys("Enter");                             // the options dialog has no Color line in monochrome
  ASSERT_TRUE(t.wait_text("Double Strike")) << t.capture();
  EXPECT_EQ(t.capture().find("Color"), std::string::npos);
}

TEST(Terminal, QuitPutsTheShellBack) {
  NEED_TMUX();
  shell_session s;
  s.t.wait_text("$");
  s.t.literal("echo before-start");
  s.t.keys("Enter");
  ASSERT_TRUE(s.t.wait_text("before-start"));
  s.start();
  s.t.keys("Enter");
  ASSERT_TRUE(s.t.wait_text("Options     File"));
  s.t.keys("Escape");
  ASSERT_TRUE(s.t.wait_text("before-start")) << s.t.capture();  // the normal screen is back
  EXPECT_EQ(s.t.capture().find("Options"), std::string::npos);
  s.expect_sane_terminal();
}

TEST(Terminal, WaitingCostsNoCpu) {
  NEED_TMUX();
  sandbox box;
  tmux_session t(box, 80, 25, tmux_session::program("xterm-256color"));
  ASSERT_TRUE(t.wait_text("VERSION 1.00")) << t.capture();
  int pid = t.pane_pid();
  // A loop that burned a core would use about as much CPU as the wall
  // time; the limits are a tenth of that and far above a blocked wait.
  double start = cpu_seconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  double title = cpu_seconds(pid) - start;
  EXPECT_LT(title, 0.3);
  t.keys("Enter");
  ASSERT_TRUE(t.wait_text("Options     File")) << t.capture();
  double idle_start = cpu_seconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  double idle = cpu_seconds(pid) - idle_start;
  EXPECT_LT(idle, 0.1);
  EXPECT_NE(t.capture().find("Options     File"), std::string::npos);
}

TEST(Terminal, KeyTypedBeforeTheTitleClosesIt) {
  NEED_TMUX();
  sandbox box;
  // The shell starts the program only after the key is in the terminal's
  // input: raw mode must not throw it away.
  tmux_session t(box, 80, 25, "sleep 0.5; " + tmux_session::program("xterm-256color"));
  t.keys("x");
  ASSERT_TRUE(t.wait_text("Options     File", false, 5000)) << t.capture();
}

}  // namespace

namespace {

TEST(Terminal, PrintsToACupsRawQueueTheStreamAPortGets) {
  NEED_TMUX();
  cups_server server;
  ASSERT_EQ(server.failure(), "");
  server.add_queue("dotmatrix");
  sandbox box;
  // What the port gets for a blank label, from the headless runner.
  box.run("Enter Right Right Right Enter Enter", {"--lpt1", box.path("want.prn")});
  std::string want = box.read("want.prn");
  ASSERT_GT(want.size(), 3000u);
  tmux_session t(box, 80, 25,
                 pane_run().set("CUPS_SERVER", server.socket()).with("--lpt1 cups-raw:dotmatrix"));
  to_menu(t);
  t.keys("Right Right Right Enter");
  ASSERT_TRUE(t.wait_text("Print")) << t.capture();
  t.keys("Enter");
  EXPECT_EQ(server.job(1), want) << server.log();
  EXPECT_FALSE(t.wait_text("not ready", false, 500)) << t.capture();
}

}  // namespace

namespace {

TEST(Terminal, StartsWithTheLabelNamedOnTheCommandLine) {
  NEED_TMUX();
  sandbox home, tapes;
  ::mkdir(tapes.path("shelf").c_str(), 0755);
  tapes.write("shelf/RUMOURS.LBL", label_file_text(example_label()));
  tapes.write("shelf/BROKEN.LBL", "half a label\r\n");
  std::string in_shelf = "-C " + quote(tapes.path("shelf"));
  {
    tmux_session t(home, 80, 25, pane_run().with(in_shelf + " rumours.lbl"));
    to_menu(t);
    // Edit shows the loaded label; Save offers its name.
    t.keys("Right Right Enter");
    ASSERT_TRUE(t.wait_text("Pat Doe")) << t.capture();
    EXPECT_NE(t.capture().find("Blue Train"), std::string::npos);
    t.keys("Escape Left Enter Enter");
    ASSERT_TRUE(t.wait_text("Save Filename")) << t.capture();
    EXPECT_NE(t.capture().find("│ rumours.lbl "), std::string::npos) << t.capture();
  }
  {
    // A bad file: its message as the title screen closes, as a load shows it.
    tmux_session t(home, 80, 25, pane_run().with(in_shelf + " BROKEN.LBL"));
    ASSERT_TRUE(t.wait_text("VERSION 1.00")) << t.capture();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_text("Unexpected eof encountered.")) << t.capture();
  }
}

}  // namespace

namespace {

// Columns empty in every row (no side B here) give their width to the
// titles: in 80 columns a title of thirty characters is whole.
TEST(Terminal, ListLeavesOutColumnsEmptyInEveryRow) {
  NEED_TMUX();
  sandbox box;
  for (const char* name : {"NORTH.LBL", "SOUTH.LBL"}) {
    box.write(name, label_file_text(label_of()
                                        .owner("Pat Doe")
                                        .tape_id("0042")
                                        .title_a("Northern Lights Over the Fjord")
                                        .artist_a("The Quartet")));
  }
  tmux_session t(box, 80, 10,
                 pane_run().as_typed().set("XDG_STATE_HOME", box.path("state")).with("list").then("sleep 30"));
  ASSERT_TRUE(t.wait_text("SOUTH.LBL")) << t.capture();
  std::string shown = t.capture();
  EXPECT_NE(shown.find("Northern Lights Over the Fjord"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("side B title"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("artist B"), std::string::npos) << shown;
  EXPECT_NE(shown.find("artist A"), std::string::npos) << shown;
}

TEST(Terminal, ListIsATableFittedToTheTerminal) {
  NEED_TMUX();
  sandbox box;
  label_record a = example_label();
  set_field(a.title_a, "A title of thirty characters!!");
  box.write("LONG.LBL", label_file_text(a));
  box.write("SHORT.LBL", label_file_text(example_label()));
  tmux_session t(box, 60, 10,
                 pane_run().as_typed().set("XDG_STATE_HOME", box.path("state")).with("list").then("sleep 30"));
  ASSERT_TRUE(t.wait_text("SHORT.LBL")) << t.capture();
  std::istringstream in(t.capture());
  std::vector<std::u32string> lines;
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) {
      std::u32string u;
      for (size_t i = 0; i < l.size();) u += pc::next_utf8(l, i);
      lines.push_back(u);
    }
  ASSERT_EQ(lines.size(), 3u) << t.capture();
  EXPECT_EQ(lines[0].substr(0, 4), U"file");
  EXPECT_EQ(lines[1].substr(0, 8), U"LONG.LBL");
  // Every row within the width, the columns where the header has them.
  size_t id = lines[0].find(U"id");
  for (const std::u32string& l : lines) {
    EXPECT_LE(l.size(), 60u);
    EXPECT_EQ(l.substr(id, 2) == U"id" || l.substr(id, 4) == U"0042", true);
  }
  EXPECT_NE(t.capture().find("\u2026"), std::string::npos) << t.capture();  // a title cut
}

}  // namespace

namespace {

// The keys as tmux sends them (the keypad in application mode, as the
// program asks for it; Shift+Tab as CSI Z; Alt+- as Esc and -) reach the
// program as a PC keyboard gives them.
TEST_F(AtTheMenu, KeypadShiftTabAndAltAsOnThePc) {
  tmux_session& t = start("tmux-256color");
  if (HasFatalFailure()) return;
  // Keypad Enter on the bar opens the marked pull-down.
  t.keys("KPEnter");
  ASSERT_TRUE(t.wait_text("│ Color")) << t.capture();
  t.keys("Escape");
  ASSERT_TRUE(t.wait_gone("│ Color", 2000)) << t.capture();
  // Shift+Tab on the bar is a key the bar does not take: a beep.
  std::string out = box.path("pane.out");
  t.pipe(out);
  t.keys("BTab");
  bool beeped = false;
  for (int i = 0; i < 200 && !beeped; ++i) {
    beeped = box.read("pane.out").find('\a') != std::string::npos;
    if (!beeped) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(beeped);
  // In the owner field: keypad digits are digits, Shift+Tab is code 143
  // (Å) and Alt+- code 130 (é), and the editor stays open.
  t.keys("Right Right KPEnter");
  ASSERT_TRUE(t.wait_text("Rear Label")) << t.capture();
  t.keys("KP4 KP2 a 4 2 BTab M--");
  ASSERT_TRUE(t.wait_text("Owner: 42a42Åé ")) << t.capture();
  // Keypad Enter goes to the next field as Enter does.
  t.keys("KPEnter KP0 KP7");
  ASSERT_TRUE(t.wait_text("Id #: 07")) << t.capture();
  EXPECT_NE(t.capture().find("Rear Label"), std::string::npos);
}

}  // namespace

namespace {

// The kept labels under a state folder: each numbered folder's files
// ("1/ABOUT 1/RUMOURS.LBL"), and any file the program left half made.
std::string kept_files(const std::string& state) {
  return shell("cd " + quote(state) + " 2>/dev/null && find . -type f | sort | tr '\\n' ' '");
}

// Waits until a kept label is whole (its note written last).
bool wait_kept(const std::string& state, const std::string& want, int timeout_ms = 8000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (kept_files(state).find(want) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Starts the program in a pane as "env ... zentrov ARGS; echo ended STATUS",
// changes the owner (or not) and gives back its pid.
std::string start_and_change(tmux_session& t, bool change) {
  to_menu(t);
  t.keys("Right Right Enter");
  EXPECT_TRUE(t.wait_text("Rear Label")) << t.capture();
  if (change) {
    t.literal("Kim");
    EXPECT_TRUE(t.wait_text("Owner: Kim")) << t.capture();
  }
  // The program is the pane's shell's child (env runs it in its place).
  return shell("pgrep -P " + std::to_string(t.pane_pid()) + " | head -1 | tr -d '\\n'");
}

std::string pane_command(const std::string& state, const std::string& args = "") {
  return "env XDG_STATE_HOME=" + quote(state) + " TERM=xterm-256color LANG=C.UTF-8 " +
         ZENTROV_BINARY + args + "; echo ended $?; sleep 30";
}

// Ended from outside with a changed label, by every pair of signals a
// closing session sends: the label is kept whole in a numbered folder (no
// file half made beside it), the terminal is put back, and the program ends
// by the first signal. With nothing changed, nothing is kept.
TEST(Terminal, EndedFromOutsideAChangedLabelIsKept) {
  NEED_TMUX();
  struct way {
    const char* what;
    const char* kill;  // run with $P the program's pid
    const char* status;
  };
  const way ways[] = {
      {"SIGTERM", "kill -TERM $P", "ended 143"},
      {"SIGHUP", "kill -HUP $P", "ended 129"},
      {"SIGHUP twice", "kill -HUP $P; kill -HUP $P", "ended 129"},
      {"SIGHUP then SIGTERM", "kill -HUP $P; kill -TERM $P", "ended 129"},
      // A shell's job control: stopped, then hung up and continued.
      {"stopped, SIGHUP, SIGCONT", "kill -STOP $P; sleep 0.1; kill -HUP $P; kill -CONT $P",
       "ended 129"},
  };
  for (const way& w : ways) {
    for (bool changed : {true, false}) {
      SCOPED_TRACE(std::string(w.what) + (changed ? " changed" : " unchanged"));
      sandbox box;
      std::string state = box.path("state");
      tmux_session t(box, 80, 25, pane_command(state));
      std::string pid = start_and_change(t, changed);
      ASSERT_FALSE(pid.empty());
      shell("P=" + pid + "; " + w.kill);
      ASSERT_TRUE(t.wait_text("ended")) << t.capture();
      // The terminal is back: the shell's echo is on a normal screen.
      EXPECT_EQ(t.capture().find("Rear Label"), std::string::npos) << t.capture();
      EXPECT_NE(t.capture().find(w.status), std::string::npos) << t.capture();
      if (!changed) {
        EXPECT_EQ(kept_files(state), "");
        continue;
      }
      EXPECT_EQ(kept_files(state + "/zentrov"), "./recover/1/ABOUT ./recover/1/UNTITLED.LBL ");
      EXPECT_NE(t.joined().find("kept as " + state + "/zentrov/recover/1/UNTITLED.LBL"),
                std::string::npos)
          << t.joined();
      struct stat st {};
      ASSERT_EQ(::stat((state + "/zentrov").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      std::string listed =
          shell(std::string(ZENTROV_BINARY) + " list " + quote(state + "/zentrov/recover/1"));
      EXPECT_NE(listed.find("Kim"), std::string::npos) << listed;
    }
  }
}

// A second signal while the kept label is being written (its writes made
// slow by strace) waits until the file is whole.
TEST(Terminal, ASignalDuringTheKeepingWaitsForIt) {
  NEED_TMUX();
  if (shell("command -v strace").empty()) GTEST_SKIP() << "strace is not installed";
  sandbox box;
  std::string state = box.path("state");
  tmux_session t(box, 80, 25,
                 "env XDG_STATE_HOME=" + quote(state) +
                     " TERM=xterm-256color LANG=C.UTF-8 strace -f -o /dev/null -e "
                     "inject=fsync:delay_enter=300000 " +
                     ZENTROV_BINARY + "; echo ended $?; sleep 30");
  std::string tracer = start_and_change(t, true);
  std::string pid = shell("pgrep -P " + tracer + " | head -1 | tr -d '\\n'");
  ASSERT_FALSE(pid.empty());
  shell("kill -HUP " + pid + "; sleep 0.1; kill -TERM " + pid + "; sleep 0.1; kill -HUP " + pid);
  ASSERT_TRUE(t.wait_text("ended")) << t.capture();
  EXPECT_EQ(kept_files(state + "/zentrov"), "./recover/1/ABOUT ./recover/1/UNTITLED.LBL ");
  std::string listed =
      shell(std::string(ZENTROV_BINARY) + " list " + quote(state + "/zentrov/recover/1"));
  EXPECT_NE(listed.find("Kim"), std::string::npos) << listed;
}

// The commonest end of all: the terminal closed under the interactive
// shell the program runs from (the shell's SIGHUP, then the kernel's
// SIGHUP and SIGCONT, every write to the terminal failing). Done exactly
// as a user's window goes away, three times in a row.
TEST(Terminal, ATerminalClosedUnderAnInteractiveShellKeepsTheLabel) {
  NEED_TMUX();
  sandbox box;
  std::string state = box.path("st");
  std::string bin = ZENTROV_BINARY;
  std::string path = bin.substr(0, bin.rfind('/')) + ":/usr/bin:/bin";
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      tmux_session t(box, 80, 25,
                     "env PATH=" + quote(path) + " XDG_STATE_HOME=" + quote(state) +
                         " PS1='$ ' TERM=xterm-256color LANG=C.UTF-8 bash --norc -i");
      ASSERT_TRUE(t.wait_text("$")) << t.capture();
      t.keys("zentrov Enter");
      ASSERT_TRUE(t.wait_text("VERSION 1.00")) << t.capture();
      t.keys("Enter");
      if (round > 1) {
        // The label the last round kept is offered once; left where it is.
        ASSERT_TRUE(t.wait_text("UNTITLED.LBL kept ")) << t.capture();
        t.keys("n");
        ASSERT_TRUE(t.wait_gone("UNTITLED.LBL kept ")) << t.capture();
      }
      t.keys("Right Right Enter");
      ASSERT_TRUE(t.wait_text("Rear Label")) << t.capture();
      t.literal("Kim");
      ASSERT_TRUE(t.wait_text("Owner: Kim")) << t.capture();
      t.kill_session();
    }
    std::string n = std::to_string(round);
    ASSERT_TRUE(wait_kept(state, "./zentrov/recover/" + n + "/ABOUT")) << kept_files(state);
  }
  std::string all = kept_files(state + "/zentrov");
  EXPECT_EQ(all, "./offered ./recover/1/ABOUT ./recover/1/UNTITLED.LBL ./recover/2/ABOUT "
                 "./recover/2/UNTITLED.LBL ./recover/3/ABOUT ./recover/3/UNTITLED.LBL ");
  outcome listed = zentrov("recover", "XDG_STATE_HOME=" + quote(state));
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("3  "), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("UNTITLED.LBL  (never saved)  changed: owner"), std::string::npos)
      << listed.out;
}

// Ctrl+C and Ctrl+\ end the program as a break did (130, 131), keeping a
// changed label first; a label loaded from a file keeps its name and says
// where it came from, and "zentrov recover 1" puts it back there.
TEST(Terminal, CtrlCKeepsAChangedLabelAndRecoverPutsItBack) {
  NEED_TMUX();
  struct way {
    const char* key;
    const char* status;
  };
  for (const way& w : {way{"C-c", "ended 130"}, way{"C-\\\\", "ended 131"}}) {
    for (bool changed : {true, false}) {
      SCOPED_TRACE(std::string(w.key) + (changed ? " changed" : " unchanged"));
      sandbox box;
      box.write("RUMOURS.LBL", label_file_text(label_of().title_a("Rumours")));
      std::string state = box.path("state");
      // From an interactive shell, which leaves the break to its program.
      tmux_session t(box, 80, 25,
                     "env XDG_STATE_HOME=" + quote(state) +
                         " PS1='$ ' TERM=xterm-256color LANG=C.UTF-8 bash --norc --noprofile");
      ASSERT_TRUE(t.wait_text("$")) << t.capture();
      t.literal(std::string(ZENTROV_BINARY) + " RUMOURS.LBL");
      t.keys("Enter");
      start_and_change(t, changed);
      t.keys(w.key);
      ASSERT_TRUE(t.wait_gone("Rear Label")) << t.capture();
      t.literal("echo ended $?");
      t.keys("Enter");
      ASSERT_TRUE(t.wait_text("ended 1")) << t.capture();
      EXPECT_NE(t.capture().find(w.status), std::string::npos) << t.capture();
      if (!changed) {
        EXPECT_EQ(kept_files(state), "");
        continue;
      }
      EXPECT_EQ(kept_files(state + "/zentrov"), "./recover/1/ABOUT ./recover/1/RUMOURS.LBL ");
      std::string env = "XDG_STATE_HOME=" + quote(state);
      outcome listed = zentrov("recover", env, &box);
      EXPECT_NE(listed.out.find("RUMOURS.LBL  from " + box.path("RUMOURS.LBL") +
                                "  changed: owner"),
                std::string::npos)
          << listed.out;
      outcome back = zentrov("recover 1", env, &box);
      EXPECT_EQ(back.status, 0) << back.err;
      EXPECT_NE(box.read("RUMOURS.LBL").find("Kim"), std::string::npos);
      EXPECT_NE(box.read("RUMOURS.LBL").find("Rumours"), std::string::npos);
      EXPECT_EQ(kept_files(state + "/zentrov"), "");
    }
  }
}

// Three programs ended by one kill in the same second keep three labels;
// a state folder that cannot be used sends the label to a private folder
// of the user's own, said on standard error.
TEST(Terminal, EveryEndedProgramKeepsItsOwnLabelSomewhere) {
  NEED_TMUX();
  sandbox box;
  std::string state = box.path("state");
  {
    std::vector<std::unique_ptr<tmux_session>> panes;
    std::string pids;
    for (int i = 0; i < 3; ++i) {
      panes.push_back(std::make_unique<tmux_session>(box, 80, 25, pane_command(state)));
      pids += " " + start_and_change(*panes.back(), true);
    }
    shell("kill -TERM" + pids);
    for (auto& p : panes) ASSERT_TRUE(p->wait_text("ended 143")) << p->capture();
  }
  EXPECT_EQ(kept_files(state + "/zentrov/recover"),
            "./1/ABOUT ./1/UNTITLED.LBL ./2/ABOUT ./2/UNTITLED.LBL ./3/ABOUT ./3/UNTITLED.LBL ");

  // A state folder that is a file's name, and no HOME at all: the runtime
  // folder, with a word on where and why.
  std::string runtime = box.path("run");
  for (const char* env : {"XDG_STATE_HOME=/dev/null", "-u XDG_STATE_HOME -u HOME"}) {
    SCOPED_TRACE(env);
    std::filesystem::remove_all(runtime);
    std::filesystem::create_directory(runtime);
    tmux_session t(box, 80, 25,
                   std::string("env ") + env + " XDG_RUNTIME_DIR=" + quote(runtime) +
                       " TERM=xterm-256color LANG=C.UTF-8 " + ZENTROV_BINARY +
                       "; echo ended $?; sleep 30");
    std::string pid = start_and_change(t, true);
    shell("kill -HUP " + pid);
    ASSERT_TRUE(t.wait_text("ended 129")) << t.capture();
    EXPECT_EQ(kept_files(runtime), "./zentrov/recover/1/ABOUT ./zentrov/recover/1/UNTITLED.LBL ");
    EXPECT_NE(t.joined().find("kept in " + runtime + "/zentrov/recover since"), std::string::npos)
        << t.joined();
  }
}

}  // namespace

namespace {

// A CUPS server that stops answering: the print box is on the screen while
// the program waits, and Esc ends the wait (no job is sent).
TEST(Terminal, EscEndsTheWaitForACupsServerThatDoesNotAnswer) {
  NEED_TMUX();
  cups_server server;
  ASSERT_EQ(server.failure(), "");
  server.add_queue("q");
  sandbox box;
  tmux_session t(box, 80, 25, pane_run().set("CUPS_SERVER", server.socket()).with("--lpt1 cups:q"));
  to_menu(t);
  ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);
  t.keys("Right Right Right Enter");
  ASSERT_TRUE(t.wait_text("Print")) << t.capture();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_text("Printing label...")) << t.capture();
  t.keys("Escape");
  // Long before the server's ten seconds are up.
  EXPECT_TRUE(t.wait_text("Printer is not ready.", false, 4000)) << t.capture();
  ::kill(server.pid(), SIGCONT);
  EXPECT_EQ(server.job_count("q"), 0);
}

}  // namespace

namespace {

// The screen says " Printer is not ready. " as the PC did; why is said on
// standard error once the program has ended and the screen is put back.
TEST(Terminal, WhyTheLastPrintoutFailedIsSaidAfterTheProgram) {
  NEED_TMUX();
  cups_server server;
  ASSERT_EQ(server.failure(), "");
  server.add_queue("q");
  ASSERT_EQ(server.command("cupsreject -r 'being serviced' q"), 0);
  sandbox box;
  tmux_session t(box, 80, 25,
                 pane_run()
                     .set("CUPS_SERVER", server.socket())
                     .with("--lpt1 cups:q")
                     .then("echo ended; sleep 30"));
  to_menu(t);
  t.keys("Right Right Right Enter");
  ASSERT_TRUE(t.wait_text("Print")) << t.capture();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_text("Printer is not ready.")) << t.capture();
  EXPECT_EQ(t.capture().find("being serviced"), std::string::npos) << t.capture();
  t.keys("Escape");
  ASSERT_TRUE(t.wait_gone("Printer is not ready.")) << t.capture();
  // Out of View's pull-down, to Quit beside it.
  t.keys("Escape Right Enter");
  ASSERT_TRUE(t.wait_text("ended")) << t.capture();
  EXPECT_NE(t.joined().find("zentrov: the last printout to LPT1 failed: cups:q: the queue takes "
                            "no jobs (being serviced)"),
            std::string::npos)
      << t.joined();
}

// Printer codes are never written to a terminal.
TEST(Terminal, ExportRefusesPrinterCodesToATerminal) {
  NEED_TMUX();
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  tmux_session t(box, 80, 25,
                 pane_run()
                     .as_typed()
                     .set("XDG_STATE_HOME", box.path("state"))
                     .with("export T.LBL --format escp")
                     .then("echo status $?; sleep 30"));
  EXPECT_TRUE(t.wait_text("status 2")) << t.capture();
  EXPECT_NE(t.joined().find("zentrov: export: escp is the printer's own bytes, not for a "
                            "terminal: give -o FILE or a pipe"),
            std::string::npos)
      << t.joined();
}

// On a terminal, print says what it did.
TEST(Terminal, PrintSaysWhereTheLabelWent) {
  NEED_TMUX();
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  tmux_session t(box, 80, 25,
                 pane_run()
                     .as_typed()
                     .set("XDG_STATE_HOME", box.path("state"))
                     .with("print --to pdf:x.pdf T.LBL")
                     .then("sleep 30"));
  EXPECT_TRUE(t.wait_text("zentrov: T.LBL \u2192 pdf:x.pdf")) << t.capture();
}

}  // namespace

namespace {

// The program started in box with a settings file of text (and its
// arguments), View > Print chosen from its menu; "" once the settings'
// pdf:card.pdf is there, else what the screen showed.
std::string print_from_the_menu(const sandbox& box, const std::string& settings,
                                const std::string& args = "") {
  ::mkdir(box.path("config").c_str(), 0700);
  ::mkdir(box.path("config/zentrov").c_str(), 0700);
  box.write("config/zentrov/config.toml", settings);
  tmux_session t(box, 80, 25, pane_run().set("XDG_CONFIG_HOME", box.path("config")).with(args));
  if (!t.wait_text("VERSION 1.00")) return t.capture();
  t.keys("Enter");
  if (!t.wait_text("Options     File")) return t.capture();
  t.keys("Right Right Right Enter");
  if (!t.wait_text("Print")) return t.capture();
  t.keys("Enter");
  for (int i = 0; i < 200; ++i) {
    if (box.exists("card.pdf")) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return t.capture();
}

// The full-screen program reads the settings file: its LPT1 and paper.
TEST(Terminal, TheProgramTakesItsDestinationAndPaperFromTheSettingsFile) {
  NEED_TMUX();
  sandbox box;
  ASSERT_EQ(print_from_the_menu(box, "lpt1 = \"pdf:card.pdf\"\npaper = \"a4\"\n"), "");
  EXPECT_NE(shell("pdfinfo " + quote(box.path("card.pdf"))).find("595.276 x 841.89"),
            std::string::npos);
}

}  // namespace

namespace {

// style = "jcard" in the settings file: the full-screen program's printout
// to a PDF is the typeset card, with the picture beside the label it
// loaded (named in another case, as DOS names match).
TEST(Terminal, TheProgramPrintsTheTypesetCardTheSettingsFileAsksFor) {
  NEED_TMUX();
  sandbox box;
  // Side B's title cut in the label, whole in the long form beside it.
  label_record l = label_of(example_label()).title_b("Everything Now and Forever: A");
  box.write("RUMOURS.LBL", label_file_text(l));
  box.write("rumours.json", R"({"side_b": {"title": "Everything Now and Forever: A Drive Home"}})");
  const unsigned char blue[3] = {20, 40, 200};
  box.write("Rumours.jpg", jpeg_of(321, 123, blue));
  ASSERT_EQ(print_from_the_menu(box, "lpt1 = \"pdf:card.pdf\"\nstyle = \"jcard\"\n", " rumours.lbl"),
            "");
  std::string text = shell("pdftotext " + quote(box.path("card.pdf")) + " -");
  EXPECT_NE(text.find("Blue Train \u2014 The Quartet"), std::string::npos) << text;
  EXPECT_NE(text.find("Owner: Pat Doe"), std::string::npos) << text;
  EXPECT_NE(text.find("Everything Now and Forever: A Drive Home"), std::string::npos) << text;
  EXPECT_NE(shell("pdfimages -list " + quote(box.path("card.pdf"))).find(" 321   123 "),
            std::string::npos);
}

}  // namespace

namespace {

// zentrov preview in tmux: the card on the screen, the shell's screen as
// it was once q is pressed.
TEST(Terminal, PreviewShowsTheCardAndPutsTheScreenBack) {
  NEED_TMUX();
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  tmux_session t(box, 90, 36,
                 "exec env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 sh -c " +
                     quote("echo before-the-preview; " + std::string(ZENTROV_BINARY) +
                           " preview --style jcard T.LBL; echo preview-ended $?; sleep 30"));
  ASSERT_TRUE(t.wait_text("q, Esc or Enter: leave")) << t.capture();
  std::string card = t.capture();
  EXPECT_EQ(card.find("before-the-preview"), std::string::npos) << "the alternate screen";
  // The blocks of the card's rules and letters (U+2580 to U+259F).
  EXPECT_NE(card.find("\xe2\x96"), std::string::npos) << card;
  t.keys("q");
  ASSERT_TRUE(t.wait_text("preview-ended 0")) << t.capture();
  std::string after = t.capture();
  EXPECT_NE(after.find("before-the-preview"), std::string::npos) << after;
  EXPECT_EQ(after.find("\xe2\x96"), std::string::npos) << after;
}

}  // namespace

namespace {

// Both sides of the sheet from the full-screen program on a queue that
// prints one: the outside prints, the program asks for the sheet to be
// turned and put back, and Y prints the inside.
TEST(Terminal, TheProgramAsksForTheSheetTurnedForItsSecondSide) {
  NEED_TMUX();
  cups_server server;
  ASSERT_EQ(server.failure(), "");
  server.add_queue("single");
  sandbox box;
  ::mkdir(box.path("config").c_str(), 0700);
  ::mkdir(box.path("config/zentrov").c_str(), 0700);
  box.write("config/zentrov/config.toml",
            "lpt1 = \"cups:single\"\nstyle = \"jcard\"\nduplex = \"long\"\npaper = \"a4\"\n");
  box.write("T.LBL", label_file_text(example_label()));
  tmux_session t(box, 80, 25,
                 pane_run()
                     .set("CUPS_SERVER", server.socket())
                     .set("XDG_CONFIG_HOME", box.path("config"))
                     .with("T.LBL"));
  to_menu(t);
  t.keys("Right Right Right Enter");
  ASSERT_TRUE(t.wait_text("Print")) << t.capture();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_text("Turn the sheet over its long edge, put it back. Print the inside? (Y/N)"))
      << t.capture();
  EXPECT_FALSE(server.job(1).empty()) << "the outside first";
  EXPECT_EQ(server.job(2, 500), "") << "the inside waits";
  t.keys("y");
  std::string inside = server.job(2);
  ASSERT_FALSE(inside.empty()) << server.log();
  EXPECT_NE(server.job_options(2).find("page-ranges=2"), std::string::npos) << server.job_options(2);
}

}  // namespace

namespace {

// style = "shell": the full-screen program prints the label's two shell
// stickers on the paper's sticker sheet.
TEST(Terminal, TheProgramPrintsShellLabels) {
  NEED_TMUX();
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  ASSERT_EQ(print_from_the_menu(box, "lpt1 = \"pdf:card.pdf\"\nstyle = \"shell\"\npaper = \"letter\"\n",
                                " T.LBL"),
            "");
  std::string text = shell("pdftotext -raw " + quote(box.path("card.pdf")) + " -");
  for (const char* want : {"Blue Train", "Night Songs", "Tape 0042"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

}  // namespace
