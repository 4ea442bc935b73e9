// The real zentrov on a pseudo-terminal of the test's own: what it writes
// to a terminal that is not tmux.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

using namespace testing_support;

namespace {

class pty_program {
 public:
  // command: one word of arguments; words: more, split at blanks.
  pty_program(int rows, int cols, bool in_tmux, const sandbox& box, const char* command = nullptr,
              const std::string& words = "", const char* term = "xterm-256color") {
    winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    pid_ = ::forkpty(&fd_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (::chdir(box.dir().c_str()) != 0) std::_Exit(126);
      ::setenv("TERM", term, 1);
      ::setenv("LANG", "C.UTF-8", 1);
      if (in_tmux)
        ::setenv("TMUX", "/tmp/tmux-0/default,1,0", 1);
      else
        ::unsetenv("TMUX");
      ::unsetenv("STY");
      std::vector<std::string> args = {ZENTROV_BINARY};
      if (command) args.emplace_back(command);
      std::istringstream split(words);
      for (std::string w; split >> w;) args.push_back(w);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(ZENTROV_BINARY, argv.data());
      std::_Exit(127);
    }
  }
  ~pty_program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }

  // Reads until text has come (true) or timeout_ms passed.
  bool wait_for(const std::string& text, int timeout_ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (out_.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      end - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return out_.find(text) != std::string::npos;
      out_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  // The same for text after the first from bytes of the output.
  bool wait_for_more(size_t from, const std::string& text, int timeout_ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (out_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= end) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return out_.find(text, from) != std::string::npos;
      out_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  // The program's exit status once it has ended (-1 when it does not
  // within 20 seconds, however busy the machine).
  int exit_status() {
    for (int i = 0; i < 2000; ++i) {
      int status = 0;
      pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      // What it still writes is read, so that it never blocks on a full
      // pty; once the pty is closed, a pause between the looks.
      char buf[4096];
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0 && ::read(fd_, buf, sizeof buf) > 0) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  void resize(int rows, int cols) {
    winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    ::ioctl(fd_, TIOCSWINSZ, &ws);
  }
  void type(const std::string& s) { (void)!::write(fd_, s.data(), s.size()); }
  const std::string& output() const { return out_; }

 private:
  int fd_ = -1;
  pid_t pid_ = -1;
  std::string out_;
};

TEST(SmallTerminal, AnXtermIsAskedToGrowOnceAndBackAtTheEnd) {
  sandbox box;
  pty_program z(24, 80, false, box);
  ASSERT_TRUE(z.wait_for("press Ctrl+C to leave")) << z.output();
  EXPECT_NE(z.output().find("\x1b[8;25;80t"), std::string::npos);
  EXPECT_NE(z.output().find("this one is 80 x 24"), std::string::npos) << z.output();
  // The terminal did as asked: the program goes on.
  z.resize(25, 80);
  ASSERT_TRUE(z.wait_for("VERSION 1.00")) << z.output();
  size_t asked = 0;
  for (size_t at = 0; (at = z.output().find("\x1b[8;25;80t", at)) != std::string::npos; ++at)
    ++asked;
  EXPECT_EQ(asked, 1u);
  // Leaving gives the window its old size back.
  z.type("\x03");
  EXPECT_TRUE(z.wait_for("\x1b[8;24;80t")) << z.output();
}

TEST(SmallTerminal, NoRequestInsideTmuxOnlyTheNotice) {
  sandbox box;
  pty_program z(24, 80, true, box);
  ASSERT_TRUE(z.wait_for("press Ctrl+C to leave")) << z.output();
  z.type("\x03");
  z.wait_for("never", 300);
  // No window-size request ("t" ends it), none back either.
  for (size_t at = 0; (at = z.output().find("\x1b[8;", at)) != std::string::npos; ++at) {
    size_t end = z.output().find_first_not_of("0123456789;", at + 4);
    EXPECT_NE(z.output()[end], 't') << z.output().substr(at, 12);
  }
}

TEST(Progress, ALineOnATerminalForLongWork) {
  sandbox box;
  for (int i = 0; i < 80; ++i)
    box.write("T" + std::to_string(i) + ".LBL", label_file_text(example_label()));
  pty_program z(25, 80, false, box, "list");
  ASSERT_TRUE(z.wait_for("zentrov: 80/80 files")) << z.output();
  // Gone from the line before the program ends.
  EXPECT_TRUE(z.wait_for("\r\x1b[K")) << z.output();
  EXPECT_TRUE(z.wait_for("T9.LBL")) << z.output();
}

// On a terminal: a message after the progress line takes the line, and a
// name's control bytes are shown, never sent (the screen is not cleared).
TEST(Progress, AMessageTakesTheLineAndNamesAreShownSafely) {
  sandbox box;
  for (int i = 0; i < 80; ++i)
    box.write("T" + std::to_string(i) + ".LBL", label_file_text(example_label()));
  box.write("Z\x1b[2J.LBL", "half a label\r\n");
  pty_program z(25, 80, false, box, "list");
  ASSERT_TRUE(z.wait_for("Unexpected eof")) << z.output();
  EXPECT_NE(z.output().find("\r\x1b[Kzentrov: Z\\033[2J.LBL: Unexpected eof encountered."),
            std::string::npos)
      << z.output();
  EXPECT_EQ(z.output().find("\x1b[2J"), std::string::npos) << z.output();
  ASSERT_TRUE(z.wait_for("T9.LBL")) << z.output();
}

}  // namespace

namespace {

// More labels than the program holds at once: the table comes out row by
// row as they are read, each column as wide as its cells can be (the
// longest name, a field's width, two digits) within the terminal, every
// column there even when no row uses it, the progress line never in a
// row, and a broken file's message between the rows before and after it.
TEST(Progress, ATableOfManyLabelsComesOutAsItIsRead) {
  sandbox box;
  label_record l = example_label();
  set_field(l.title_b, std::string(sizeof l.title_b - 1, ' '));
  const int count = 2100;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "T%04d.LBL", i);
    box.write(name, i == 1000 ? std::string("not a label\n") : label_file_text(l));
  }
  pty_program z(25, 200, false, box, "list");
  ASSERT_TRUE(z.wait_for("T2099.LBL", 30000)) << z.output().substr(0, 2000);
  // Everything to the program's end (the pty's end of file), however
  // busy the machine is.
  z.wait_for("never", 30000);
  std::vector<std::string> rows;
  size_t said_after = 0;  // the rows before the message
  std::string text = z.output();
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // What the progress line left: the row after its clearing.
    size_t cleared = line.rfind("\r\x1b[K");
    if (cleared != std::string::npos) line.erase(0, cleared + 4);
    if (line.starts_with("zentrov: T1000.LBL: ")) said_after = rows.size();
    else if (!line.empty() && line[0] != '\r') rows.push_back(line);
    at = end + 2;
  }
  ASSERT_EQ(rows.size(), static_cast<size_t>(count)) << text.substr(0, 3000);
  // The head and T0000 ... T0999 before it.
  EXPECT_EQ(said_after, 1001u);
  // file (9), id (4), owner, titles (30), artists (28), A and B (2); two
  // blanks between.
  const std::string head =
      "file       id    owner                           side A title                    "
      "artist A                      side B title                    artist B             "
      "         A   B";
  EXPECT_EQ(rows[0], head);
  std::string row = "T0000.LBL  0042  Pat Doe" + std::string(25, ' ') + "Blue Train" +
                    std::string(22, ' ') + "The Quartet" + std::string(19, ' ') +
                    std::string(32, ' ') + "Various Artists" + std::string(15, ' ') + "0   0";
  EXPECT_EQ(rows[1], row);
  for (size_t i = 1; i < rows.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "T%04zu.LBL", i <= 1000 ? i - 1 : i);
    ASSERT_EQ(rows[i].substr(0, 9), name) << i;
    EXPECT_EQ(rows[i].size(), row.size()) << i;
  }
}

}  // namespace

namespace {

// zentrov preview on a pseudo-terminal: the card in Unicode blocks with
// the cover's colours, on the alternate screen, drawn again at a new
// size, left with q and the terminal put back; a terminal that answers
// the question of sixels with garbage gets blocks, at once.
TEST(Preview, TheCardInBlocksAndTheTerminalPutBack) {
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  // A red cover: its colour must come through.
  box.write("T.JPG", jpeg_of(200, 200, reinterpret_cast<const unsigned char*>("\xe6\x14\x14")));
  struct row {
    const char* mode;
    const char* answer;  // what the "terminal" answers to the question, "" nothing
  } rows[] = {{"--mode symbols", ""}, {"", "\x1b[?garbage"}, {"", ""}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.mode) + " answer " + std::to_string(std::strlen(r.answer)));
    std::string command = std::string("preview --style jcard ") + r.mode + " T.LBL";
    pty_program z(30, 100, false, box, nullptr, command);
    if (std::string(r.mode).empty()) {
      ASSERT_TRUE(z.wait_for("\x1b[c", 3000)) << z.output();
      if (*r.answer) z.type(r.answer);
    }
    ASSERT_TRUE(z.wait_for("q, Esc or Enter: leave", 5000)) << z.output();
    const std::string& out = z.output();
    EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos);
    // Blocks, and a red among the 256 colours (xterm's 160, 196 ... or
    // the cube's reds).
    EXPECT_NE(out.find("\xe2\x96"), std::string::npos);
    bool red = false;
    for (const char* c : {"5;160m", "5;196m", "5;124m", "5;167m", "5;203m", "5;1m", "5;9m"})
      red = red || out.find(c) != std::string::npos;
    EXPECT_TRUE(red) << out.substr(0, 400);
    size_t drawn = out.size();
    z.resize(24, 60);
    ASSERT_TRUE(z.wait_for_more(drawn, "q, Esc or Enter: leave", 5000)) << "drawn again";
    z.type("q");
    EXPECT_TRUE(z.wait_for("\x1b[?1049l", 3000));
    EXPECT_EQ(z.exit_status(), 0);
  }
}

}  // namespace

namespace {

// A preview where it cannot be: a window of 20 x 5, a terminal without
// colours; each a message with the way to a picture, nothing left on the
// terminal; and no terminal at all.
// A terminal that answers that it takes sixels (4 among its attributes)
// gets the card as a sixel picture.
TEST(Preview, SixelsWhereTheTerminalTakesThem) {
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  pty_program z(30, 100, false, box, nullptr, "preview --style jcard T.LBL");
  ASSERT_TRUE(z.wait_for("\x1b[c", 3000)) << z.output();
  z.type("\x1b[?62;4;22c");
  ASSERT_TRUE(z.wait_for("q, Esc or Enter: leave", 5000)) << z.output();
  // A sixel image: DCS, its parameters, q, its bands, ST.
  size_t dcs = z.output().find("\x1bP");
  ASSERT_NE(dcs, std::string::npos) << z.output().substr(0, 300);
  EXPECT_NE(z.output().find('q', dcs), std::string::npos);
  EXPECT_NE(z.output().find("\x1b\\", dcs), std::string::npos);
  z.type("\r");
  EXPECT_TRUE(z.wait_for("\x1b[?1049l", 3000));
  EXPECT_EQ(z.exit_status(), 0);
}

TEST(Preview, WhereItCannotBeASentence) {
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  {
    pty_program z(5, 20, false, box, nullptr, "preview --style jcard --mode symbols T.LBL");
    ASSERT_TRUE(z.wait_for("at least", 5000)) << z.output();
    EXPECT_EQ(z.exit_status(), 1);
    EXPECT_NE(z.output().find("the window is 20 x 5; the card needs 24 x 10 at least; export --format png"),
              std::string::npos)
        << z.output();
    EXPECT_EQ(z.output().find("\x1b[?1049h"), std::string::npos);
  }
  outcome dumb = zentrov("preview --style jcard T.LBL", "TERM=dumb", &box);
  // Not a terminal (the test's pipes) is said before the terminal's kind.
  EXPECT_EQ(dumb.status, 2);
  EXPECT_EQ(dumb.err, "zentrov: preview: shows the card in a terminal, and this is none; export "
                      "--format png -o CARD.png makes the picture\n");
  for (const char* term : {"dumb", "vt100"}) {
    pty_program z(30, 100, false, box, nullptr, "preview --style jcard T.LBL", term);
    ASSERT_TRUE(z.wait_for("makes the picture", 5000)) << z.output();
    EXPECT_EQ(z.exit_status(), 1);
    EXPECT_NE(z.output().find(std::string("this terminal (TERM=") + term +
                              ") shows no colours or pictures"),
              std::string::npos);
  }
}

}  // namespace
