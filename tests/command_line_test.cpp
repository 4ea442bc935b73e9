// The zentrov command's own arguments, through the real binary.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "test_support.h"

using namespace testing_support;

namespace {

struct outcome {
  int status;
  std::string out, err;
};

outcome zentrov(const std::string& args, const std::string& env = "") {
  sandbox box;
  std::string cmd = "cd '" + box.dir() + "' && env " + env + " " + ZENTROV_BINARY + " " + args +
                    " >out 2>err </dev/null";
  int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, box.read("out"), box.read("err")};
}

TEST(CommandLine, VersionHelpAndRefusedArguments) {
  outcome v = zentrov("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "zentrov 1.00\n");
  outcome h = zentrov("--help");
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("--lpt1"), std::string::npos) << h.out;
  EXPECT_NE(h.out.find("--paper"), std::string::npos) << h.out;

  struct row {
    const char* args;
    const char* env;
    const char* names;  // what the one-line message must name
  } rows[] = {
      {"--lpt1 lp0", "", "\"lp0\""},
      {"--lpt2 cups:'two words'", "", "\"cups:two words\""},
      {"--lpt1 file:", "", "\"file:\""},
      {"", "ZENTROV_LPT1=pdf:", "ZENTROV_LPT1"},
      {"", "ZENTROV_LPT2=/dev/", "ZENTROV_LPT2"},
      {"--paper legal", "", "legal"},
      {"--no-such-option", "", "--no-such-option"},
      {"--lpt1", "", "--lpt1"},
  };
  for (const row& r : rows) {
    outcome o = zentrov(r.args, r.env);
    EXPECT_EQ(o.status, 2) << r.args << r.env;
    EXPECT_NE(o.err.find(r.names), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
  }
  // Well-formed destinations get as far as wanting a terminal.
  outcome fine = zentrov("--lpt1 cups: --lpt2 pdf:x.pdf --paper A4", "ZENTROV_LPT1=/dev/bad/");
  EXPECT_EQ(fine.status, 1);
  EXPECT_EQ(fine.err, "zentrov: needs a terminal\n");
}

}  // namespace
