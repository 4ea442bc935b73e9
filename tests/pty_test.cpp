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
#include <string>

#include "test_support.h"

using namespace testing_support;

namespace {

class pty_program {
 public:
  pty_program(int rows, int cols, bool in_tmux, const sandbox& box, const char* command = nullptr) {
    winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    pid_ = ::forkpty(&fd_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (::chdir(box.dir().c_str()) != 0) std::_Exit(126);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LANG", "C.UTF-8", 1);
      if (in_tmux)
        ::setenv("TMUX", "/tmp/tmux-0/default,1,0", 1);
      else
        ::unsetenv("TMUX");
      ::unsetenv("STY");
      ::execl(ZENTROV_BINARY, ZENTROV_BINARY, command, static_cast<char*>(nullptr));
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
