// Files the program finds that are not what it wrote: links, folders,
// FIFOs, devices, read-only files; bytes that must never reach a field, a
// file or the printer; pasted track lists.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "editor/label_files.h"
#include "files/label_file.h"
#include "label/label.h"
#include "options/options.h"
#include "platform/backend.h"
#include "platform/safe_file.h"
#include "printout/print_layout.h"
#include "test_support.h"

using namespace testing_support;

namespace {

const std::string file_save = "Esc Right Down Enter ";
const std::string file_load = "Esc Right Down Down Enter ";

std::string run_shell(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// The headless program as an ordinary user: permissions mean nothing to root.
std::string as_user(const sandbox& box, const std::string& script) {
  std::string cmd;
  if (::geteuid() == 0) {
    ::chmod(box.dir().c_str(), 0777);
    cmd = as_ordinary_user(box);
  }
  cmd += headless_for_ordinary_user() + " --dir '" + box.dir() + "' '" + script + "' 2>&1";
  return run_shell(cmd);
}

TEST(SafeSave, TheFileThatWasThere) {
  std::string saved = label_file_text(example_label());
  std::string old = std::string(saved).replace(saved.find("Pat"), 3, "Kim");
  // SRC.LBL loaded, then saved (the pull-down is still open on Load) under
  // the name of a file that was there.
  auto load_and_save_as = [](const sandbox& box, const std::string& name) {
    return box.run(file_load + "\"src.lbl\" Enter Up Enter \"" + name + "    \" Enter \"y\"");
  };
  {
    // A symbolic link: its target gets the new text, the link stays.
    sandbox box;
    box.write("SRC.LBL", saved);
    box.write("REAL.LBL", old);
    ASSERT_EQ(::symlink("REAL.LBL", box.path("TAPE.LBL").c_str()), 0);
    screen_dump d = load_and_save_as(box, "tape.lbl");
    struct stat st {};
    ASSERT_EQ(::lstat(box.path("TAPE.LBL").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << d.screen();
    EXPECT_EQ(box.read("REAL.LBL"), saved) << d.screen();
  }
  {
    // A private file stays private.
    sandbox box;
    box.write("SRC.LBL", saved);
    box.write("TAPE.LBL", old);
    ::chmod(box.path("TAPE.LBL").c_str(), 0600);
    load_and_save_as(box, "tape.lbl");
    EXPECT_EQ(mode_of(box.path("TAPE.LBL")), 0600u);
    EXPECT_EQ(box.read("TAPE.LBL"), saved);
  }
  {
    // Two names for one file: both see the new text, nothing is left over.
    sandbox box;
    box.write("SRC.LBL", saved);
    box.write("TAPE.LBL", old);
    ASSERT_EQ(::link(box.path("TAPE.LBL").c_str(), box.path("OTHER.LBL").c_str()), 0);
    load_and_save_as(box, "tape.lbl");
    EXPECT_EQ(box.read("TAPE.LBL"), saved);
    EXPECT_EQ(box.read("OTHER.LBL"), saved);
    EXPECT_EQ(run_shell("ls -A '" + box.dir() + "' | grep -c zentrov"), "0\n");
  }
}

TEST(SafeSave, WhatAnOrdinaryUserMayNotWrite) {
  std::string old = label_file_text(example_label());
  {
    sandbox box;
    box.write("TAPE.LBL", old);
    ::chmod(box.path("TAPE.LBL").c_str(), 0444);
    std::string out = as_user(box, file_save + "\"tape.lbl\" Enter \"y\"");
    EXPECT_NE(out.find(" Can't open label file. "), std::string::npos) << out;
    EXPECT_EQ(box.read("TAPE.LBL"), old);
    // The box keeps the program's words; why is said once it has ended.
    if (::geteuid() == 0) {
      std::string ended = as_user(box, file_save + "\"tape.lbl\" Enter \"y\" Enter Esc Esc");
      EXPECT_NE(ended.find("ended: exit 0\nzentrov: TAPE.LBL: Permission denied\n"),
                std::string::npos)
          << ended;
    }
  }
  {
    // A folder that takes no new file, a file that may be written: in place.
    sandbox box;
    box.write("TAPE.LBL", old);
    ::chmod(box.path("TAPE.LBL").c_str(), 0666);
    std::string out;
    if (::geteuid() == 0) ::chmod(box.dir().c_str(), 0777);
    out = as_user(box, file_save + "\"tape.lbl\" Enter \"y\"");  // warm-up: dir writable
    ::chmod(box.dir().c_str(), 0555);
    std::string cmd =
        as_ordinary_user(box) + headless_for_ordinary_user() + " --dir '" + box.dir() + "' '" + file_save +
        "\"tape.lbl\" Enter \"y\" Esc Right Right Enter' 2>&1";
    out = run_shell(cmd);
    ::chmod(box.dir().c_str(), 0755);
    EXPECT_EQ(out.find("Can't"), std::string::npos) << out;
    label_record blank;
    label_clear(&blank, 1);
    EXPECT_EQ(box.read("TAPE.LBL"), label_file_text(blank));
  }
}

TEST(NotARegularFile, IsNeverOpened) {
  struct odd_case {
    const char* name;
    const char* make;  // shell command run in the folder
    const char* script;
    const char* message;  // at 51,20; null: none
  };
  const odd_case cases[] = {
      {"folder as a label", "mkdir DIR.LBL", "\"dir.lbl\" Enter", " Can't open label file. "},
      {"FIFO as a label", "mkfifo PIPE.LBL", "\"pipe.lbl\" Enter", " Can't open label file. "},
      {"device as a label", "ln -s /dev/zero ZERO.LBL", "\"zero.lbl\" Enter",
       " Can't open label file. "},
  };
  for (const odd_case& c : cases) {
    sandbox box;
    run_shell("cd '" + box.dir() + "' && " + c.make);
    screen_dump d = box.run(file_load + c.script);
    EXPECT_EQ(d.text(51, 20, static_cast<int>(std::strlen(c.message))), c.message)
        << c.name << d.screen();
  }
  // Saving over a folder is refused the same way, and the folder stays.
  sandbox box;
  run_shell("cd '" + box.dir() + "' && mkdir DIR.LBL");
  screen_dump d = box.run(file_save + "\"dir.lbl\" Enter \"y\"");
  EXPECT_EQ(d.text(51, 20, 24), " Can't open label file. ") << d.screen();
  // Options and help files that are no files are missing: start-up goes on.
  for (const char* make : {"mkdir zentrov.opt", "mkfifo zentrov.opt", "mkfifo zentrov.hlp",
                           "ln -s /dev/zero zentrov.hlp", "ln -s /dev/zero zentrov.opt"}) {
    sandbox odd;
    run_shell("cd '" + odd.dir() + "' && " + make);
    screen_dump s = odd.run("Esc");
    EXPECT_EQ(s.text(3, 1, 7), "Options") << make << s.screen();
    EXPECT_EQ(s.beeps, 0) << make;
  }
}

TEST(ControlBytes, NeverInTheFileNorOnThePrinter) {
  // A Ctrl-Z in a line is written as a blank: the file loads back whole.
  {
    in_sandbox dir;
    program p("\"ctl.lbl\" Enter");
    label_clear(&current_label, 1);
    std::memcpy(current_label.title_a,
                "Side\x1a"
                "A",
                6);
    p.run([] { label_save(2, 1); });
    std::string bytes = dir.box().read("CTL.LBL");
    EXPECT_EQ(bytes.find('\x1a'), std::string::npos);
    label_record back;
    EXPECT_EQ(label_decode(std::string(bytes).erase(0, 0), back).message(), "");
  }
  // Control bytes from a file print as blanks.
  label_record l = example_label();
  std::memcpy(l.title_a, "Eject\x0cHere\x12 ", 12);
  for (const print_step& s : label_print_steps(l))
    for (char c : s.text) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << s.text;
}

TEST(OptionsFile, OwnerFillControlBytesBecomeBlanks) {
  unsigned char bytes[options_file_size];
  options_defaults();
  std::memcpy(options.ownfill, "Pat Doe                       ", 30);
  options_encode(options, bytes);
  struct name_case {
    int at;
    const char* bytes;
  };
  for (const name_case& c :
       {name_case{0, "\0"}, name_case{3, "\0"}, name_case{3, "\r\n"}, name_case{29, "\x1a"}}) {
    unsigned char b[options_file_size];
    std::memcpy(b, bytes, sizeof b);
    std::memcpy(b + 59 + c.at, c.bytes, std::max<size_t>(1, std::strlen(c.bytes)));
    options_record out{};
    ASSERT_EQ(options_decode(b, sizeof b, out).message(), "");
    EXPECT_EQ(std::strlen(out.ownfill), 30u) << c.at;
    for (int i = 0; i < 30; ++i) EXPECT_GE(static_cast<unsigned char>(out.ownfill[i]), 0x20);
  }
  // The dialog's prompt over a name that began with NUL: typed into, not
  // spun on.
  sandbox box;
  unsigned char b[options_file_size];
  std::memcpy(b, bytes, sizeof b);
  b[59] = 0;
  box.write("zentrov.opt", std::string(reinterpret_cast<char*>(b), sizeof b));
  screen_dump d = box.run("Esc Enter Down Down Down Enter \"K\" Enter");
  EXPECT_EQ(d.ended, "keys") << d.raw;
}

TEST(Paste, TrackListFillsTheSongTitles) {
  sandbox box;
  const std::string to_song_a1 = "Esc Right Right Enter PgDn PgDn Down Down Down ";
  screen_dump d = box.run(to_song_a1 +
                          "Paste \"1. Dreams 0125\\nA title that is far longer than "
                          "thirty places\\n\\nLast\"");
  EXPECT_EQ(d.text(4, 9, 30), "1. Dreams 0125                ");
  EXPECT_EQ(d.text(4, 10, 30), "A title that is far longer tha");
  EXPECT_EQ(d.text(4, 11, 30), std::string(30, ' '));
  EXPECT_EQ(d.text(4, 12, 30), "Last                          ");
  EXPECT_EQ(d.text(35, 10, 4), "    ");  // counts as they were
  EXPECT_EQ(d.beeps, 0);
  std::string many;
  for (int i = 1; i <= 16; ++i)
    many += (i > 1 ? "\\n" : "") + std::string("Song ") + std::to_string(i);
  screen_dump full = box.run(to_song_a1 + "Paste \"" + many + "\"");
  EXPECT_EQ(full.text(4, 22, 7), "Song 14");
  EXPECT_EQ(full.text(43, 9, 6), "      ");  // side B untouched
  EXPECT_EQ(full.beeps, 1);
  // Anywhere else only the first line is typed.
  screen_dump owner = box.run("Esc Right Right Enter Paste \"Pat\\nDoe\"");
  EXPECT_EQ(owner.text(10, 1, 6), "Pat   ");
  EXPECT_EQ(owner.beeps, 0);
}

}  // namespace

namespace {

// Sessions of random keys that also save and load under random names:
// whatever was typed, every label file in the folder loads back.
TEST(RandomSessions, EveryFileWrittenLoadsBack) {
  const char* const keys[] = {"Esc",      "Enter",     "Tab",      "Up",    "Down",   "Left",
                              "Right",    "Home",      "End",      "PgUp",  "PgDn",   "Ins",
                              "Del",      "Backspace", "F1",       "F3",    "F4",     "F5",
                              "F6",       "F7",        "F8",       "F2",    "Code:1", "Code:12",
                              "Code:26",  "Code:127",  "Code:200", "\"a\"", "\"Z\"",  "\"7\"",
                              "\"0125\"", "\"y\"",     "\"n\"",    "\"é\""};
  const char* const names[] = {"\"t1.lbl\"", "\"T2.LBL\"",   "\"a.\"",    "\"lpt1\"",
                               "\"x y\"",    "\"tape.lbl\"", "\"t1.lbl\""};
  sandbox box;
  unsigned seed = 12345;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  int found = 0, checked = 0;
  for (int session = 0; session < 40; ++session) {
    // Into the editor, random keys, then File > Save or Load a random name.
    std::string script = "Esc Right Right Enter ";
    for (int i = 0; i < 40; ++i) {
      script += keys[next(sizeof keys / sizeof *keys)];
      script += ' ';
      if (next(8) == 0) {
        script += std::string("F7 Home ") + names[next(sizeof names / sizeof *names)] +
                  " Enter \"y\" Esc ";
      }
    }
    script += std::string("Esc Esc Right Down ") + (next(2) ? "Enter " : "Down Enter ") +
              names[next(sizeof names / sizeof *names)] + " Enter \"y\"";
    screen_dump d = box.run(script);
    EXPECT_TRUE(d.ended == "keys" || d.ended == "exit 0") << script << "\n" << d.raw;
    for (const char* file : {"T1.LBL", "T2.LBL", "A", "TAPE.LBL"}) {
      ++checked;
      if (!box.exists(file)) continue;
      ++found;
      std::string text;
      for (char c : box.read(file)) {
        if (c == '\x1a') break;
        if (c != '\r') text += c;
      }
      label_record l;
      EXPECT_EQ(label_decode(text, l).message(), "") << file << " after: " << script;
    }
    EXPECT_FALSE(box.exists("LPT1")) << script;
  }
  // The sessions did write files (most of the checks found one).
  EXPECT_GT(found, checked / 2);
}

}  // namespace

namespace {

// Written in place (the folder takes no new file), a file is never cut
// short by SIGTERM or SIGHUP: they wait until the write is whole.
// A save in a folder that takes no new file writes over the file in place,
// but only once the new text is whole: a signal while it is being made
// leaves the old file as it was, never cut short.
TEST(SafeSave, InPlaceWriteNeverCutsTheFileShort) {
  sandbox box;
  box.write("TAPE.LBL", "old text, longer than the new");
  ::chmod(box.path("TAPE.LBL").c_str(), 0666);
  // The copy an in-place save keeps goes to the user's own state folder,
  // here one in the box.
  std::filesystem::create_directory(box.path("state"));
  if (::geteuid() == 0) ::chown(box.path("state").c_str(), 65534, 65534);
  std::string env_state = "XDG_STATE_HOME=" + box.path("state");
  ::chmod(box.dir().c_str(), 0555);
  for (bool finish : {false, true}) {
    SCOPED_TRACE(finish ? "finished" : "ended while written");
    pid_t child = ::fork();
    if (child == 0) {
      ::putenv(const_cast<char*>(env_state.c_str()));
      // As an ordinary user: permissions mean nothing to root.
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(10);
      pc::file_replacement r;
      if (!pc::replacement_open(box.path("TAPE.LBL"), pc::replace_mode::save, r)) std::_Exit(11);
      if (!r.temp.empty() || !r.in_place) std::_Exit(12);  // not in place after all
      if (!pc::write_all(r.fd, "new text", 8) || ::close(r.fd) != 0) std::_Exit(14);
      if (!finish) ::kill(::getpid(), SIGTERM);
      std::_Exit(pc::replacement_finish(r, true) ? 0 : 15);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (finish) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(box.read("TAPE.LBL"), "new text");
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
      EXPECT_EQ(box.read("TAPE.LBL"), "old text, longer than the new");
    }
  }
  ::chmod(box.dir().c_str(), 0755);
}

}  // namespace

namespace {

volatile sig_atomic_t saves_asked = 0, saves_begun = 0, signals_seen = 0, save_lost = 0;

void counted_save() { saves_begun = saves_begun + 1; }

// As the terminal decides on an ending signal: with no save registered the
// program ends at once. That must never be seen while a save is asked for
// and has not yet run.
void on_ending_signal(int) {
  signals_seen = signals_seen + 1;
  if (!pc::emergency_save_set() && saves_begun != saves_asked) save_lost = 1;
}

// A closing terminal sends SIGHUP from the shell the moment the program
// sees its input end and starts its save: a signal at any instant of that
// start finds the save still registered or already held off, never taken
// and not yet begun (the program would end with nothing kept).
TEST(EmergencySave, AnEndingSignalAtAnyMomentOfItsStartFindsItRegisteredOrHeld) {
  pid_t child = ::fork();
  if (child == 0) {
    struct sigaction sa {};
    sa.sa_handler = on_ending_signal;
    ::sigaction(SIGHUP, &sa, nullptr);
    // A timer's signal comes at a moment of its own, wherever the loop is
    // (one sent by another thread mostly waits for the next system call).
    sigevent ev{};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGHUP;
    timer_t timer{};
    if (::timer_create(CLOCK_MONOTONIC, &ev, &timer) != 0) std::_Exit(3);
    itimerspec every{{0, 20000}, {0, 20000}};
    ::timer_settime(timer, 0, &every, nullptr);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!save_lost && signals_seen < 20000 && std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < 1000; ++i) {
        pc::set_emergency_save(counted_save);
        saves_asked = saves_asked + 1;
        pc::emergency_save();
      }
    }
    ::timer_delete(timer);
    // Enough signals came for the check to mean something.
    std::_Exit(save_lost ? 1 : signals_seen < 1000 ? 2 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  const char* why[] = {"", "a signal found the save taken and not yet begun",
                       "too few signals came to tell", "no timer could be made"};
  int code = WEXITSTATUS(status);
  EXPECT_EQ(code, 0) << (code < 4 ? why[code] : "the child failed");
}

}  // namespace

namespace {

// A link planted by another user in a folder that user may change (a
// sticky, world-writable one; one of theirs; one their group may write) is
// never followed, by any write; the user's own links are.
TEST(SafeSave, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  struct kind {
    const char* what;
    mode_t mode;
    uid_t owner;
    gid_t group;
  } kinds[] = {
      {"sticky, everyone's", 01777, 0, 0},
      {"the other user's own", 0755, 65534, 65534},
      {"the other user's group may write it", 0775, 0, 65534},
  };
  for (const kind& k : kinds) {
    SCOPED_TRACE(k.what);
    sandbox box;
    box.write("victim.txt", "precious");
    box.write("in.json", "{\"owner\":\"Mallory\"}");
    ::mkdir(box.path("shared").c_str(), 0700);
    ::chmod(box.path("shared").c_str(), k.mode);
    ASSERT_EQ(::chown(box.path("shared").c_str(), k.owner, k.group), 0);
    // Planted by the other user, in the folder as they may change it.
    ::chmod(box.dir().c_str(), 0755);
    for (const char* name : {"EVIL.LBL", "evil.json", "evil.pdf"}) {
      std::string link = box.path(std::string("shared/") + name);
      ASSERT_EQ(command_output("setpriv --reuid=65534 --regid=65534 --clear-groups ln -s "
                               "../victim.txt '" + link + "' 2>&1; echo $?"),
                "0\n");
    }
    box.write("T.LBL", label_file_text(example_label()));
    struct row {
      const char* what;
      std::string command;
    } rows[] = {
        {"import", "import --force --from-json in.json -o shared/EVIL.LBL"},
        {"export", "export T.LBL --format json -o shared/evil.json"},
        {"print to pdf:", "print --to pdf:shared/evil.pdf T.LBL"},
    };
    for (const row& r : rows) {
      std::string out = run_shell("cd '" + box.dir() + "' && " + ZENTROV_BINARY + " " +
                                  r.command + " 2>&1; echo \"status $?\"");
      EXPECT_NE(out.find("status 1"), std::string::npos) << r.what << ": " << out;
      EXPECT_EQ(box.read("victim.txt"), "precious") << r.what;
    }
    std::string import_said =
        run_shell("cd '" + box.dir() + "' && " + ZENTROV_BINARY +
                  " import --force --from-json in.json -o shared/EVIL.LBL 2>&1");
    EXPECT_NE(import_said.find("shared/EVIL.LBL: Can't open label file. (a link of another user "
                               "in a shared folder; not followed)"),
              std::string::npos)
        << import_said;
    // File > Save in that folder, after "Overwrite file?": the program's
    // own words.
    std::string screen = run_shell(std::string(ZENTROV_HEADLESS) + " --dir '" +
                                   box.path("shared") + "' '" + file_save + "\"evil.lbl\" Enter \"y\"'");
    EXPECT_NE(screen.find("Can't open label file."), std::string::npos) << screen;
    EXPECT_EQ(box.read("victim.txt"), "precious");
    ::chown(box.path("shared").c_str(), 0, 0);
  }
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  ::mkdir(box.path("shared").c_str(), 01777);
  ::chmod(box.path("shared").c_str(), 01777);
  // A folder link of another user there is refused on the way through it.
  ::mkdir(box.path("private").c_str(), 0700);
  ASSERT_EQ(::symlink(box.path("private").c_str(), box.path("shared/mlink").c_str()), 0);
  ASSERT_EQ(::lchown(box.path("shared/mlink").c_str(), 65534, 65534), 0);
  std::string through = run_shell("cd '" + box.dir() + "' && " + ZENTROV_BINARY +
                                  " export T.LBL --format json -o '" + box.path("shared/mlink/x.json") +
                                  "' 2>&1; echo \"status $?\"");
  EXPECT_NE(through.find("a link of another user in a shared folder; not followed"),
            std::string::npos)
      << through;
  EXPECT_FALSE(box.exists("private/x.json"));
  // A link of the user's own there is followed.
  ASSERT_EQ(::symlink("../mine.json", box.path("shared/own.json").c_str()), 0);
  EXPECT_EQ(run_shell("cd '" + box.dir() + "' && " + ZENTROV_BINARY +
                      " export T.LBL --format json -o shared/own.json; echo $?"),
            "0\n");
  EXPECT_TRUE(box.exists("mine.json"));
}

// A link to nothing is a name that is there: Save asks before replacing
// it, and then writes the link's target.
TEST(SafeSave, ADanglingLinkIsAskedAbout) {
  sandbox box;
  ASSERT_EQ(::symlink("TARGET.LBL", box.path("LINK.LBL").c_str()), 0);
  screen_dump asked = box.run(file_save + "\"link.lbl\" Enter");
  EXPECT_NE(asked.screen().find("Overwrite file LINK.LBL? [Y/N]"), std::string::npos)
      << asked.screen();
  box.run(file_save + "\"link.lbl\" Enter \"y\"");
  struct stat st {};
  ASSERT_EQ(::lstat(box.path("LINK.LBL").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(box.read("TARGET.LBL").substr(0, 26), "Vorquelimbandrostezanuphyl");
}

}  // namespace

namespace {

// The settings file names where printouts are written: one that is not the
// user's own (another user's, in a folder that is a link or another
// user's) is refused with a word, and a FIFO under its name never holds a
// start.
TEST(SettingsFile, OnlyTheUsersOwnIsRead) {
  struct row {
    const char* what;
    const char* says;
  } rows[] = {
      {"fifo", "config.toml: not a regular file; not read"},
      {"other's file", "config.toml: belongs to another user; not read"},
      {"linked folder", "a symbolic link, not a folder of the user's own; its settings are not read"},
      {"other's folder", "belongs to another user; its settings are not read"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    sandbox home;
    std::string what = r.what;
    std::string folder = home.path("xdg/zentrov");
    if (what == "linked folder") {
      std::filesystem::create_directories(home.path("planted"));
      std::filesystem::create_directories(home.path("xdg"));
      std::filesystem::create_directory_symlink(home.path("planted"), folder);
      home.write("planted/config.toml", "lpt1 = \"file:/tmp/x\"\n");
    } else {
      std::filesystem::create_directories(folder);
      if (what == "fifo")
        ::mkfifo((folder + "/config.toml").c_str(), 0600);
      else
        home.write("xdg/zentrov/config.toml", "lpt1 = \"file:/tmp/x\"\n");
      if (::geteuid() != 0 && what.find("other's") != std::string::npos)
        GTEST_SKIP() << "needs root to give a file to another user";
      if (what == "other's file") ::chown((folder + "/config.toml").c_str(), 65534, 65534);
      if (what == "other's folder") ::chown(folder.c_str(), 65534, 65534);
    }
    outcome o = zentrov("list", "XDG_CONFIG_HOME='" + home.path("xdg") + "'");
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
  }
}

}  // namespace

namespace {

// A file with two names, swapped for a link to another file after the
// save looked at it (as another user in /tmp would, the moment the
// temporary file appears): the file that was looked at gets the new text,
// the link's target is never written.
TEST(SafeSave, ANameSwappedForALinkAfterTheCheckChangesNothing) {
  for (pc::replace_mode mode : {pc::replace_mode::output, pc::replace_mode::save}) {
    sandbox box;
    box.write("victim.txt", "private");
    box.write("shared.pdf", "old bytes");
    ASSERT_EQ(::link(box.path("shared.pdf").c_str(), box.path("other-name.pdf").c_str()), 0);
    pc::file_replacement r;
    ASSERT_EQ(pc::replacement_open(box.path("shared.pdf"), mode, r).message(), "");
    EXPECT_TRUE(r.keep_links);
    ASSERT_EQ(::unlink(box.path("shared.pdf").c_str()), 0);
    ASSERT_EQ(::symlink(box.path("victim.txt").c_str(), box.path("shared.pdf").c_str()), 0);
    ASSERT_TRUE(pc::write_all(r.fd, "new", 3));
    ASSERT_EQ(::close(r.fd), 0);
    EXPECT_EQ(pc::replacement_finish(r, true).message(), "");
    EXPECT_EQ(box.read("victim.txt"), "private");
    EXPECT_EQ(box.read("other-name.pdf"), "new");
    // Nothing left beside it.
    EXPECT_EQ(run_shell("ls -A '" + box.dir() + "' | grep -c zentrov"), "0\n");
  }
}

// Saves into a folder the user may not write, killed at random instants:
// the label file is always the old one or the new one, whole (never cut
// short or mixed); a SIGKILL while it is written over leaves the old
// bytes as a kept copy, which recover lists.
TEST(SafeSave, KilledInPlaceSavesLeaveTheOldOrTheNewFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the save as another user";
  sandbox box;
  label_record before;
  label_clear(&before, 1);
  set_field(before.title_a, "Old Title");
  std::string old_bytes = label_file_text(before);
  box.write("t.txt", "New Song 3:00\nOther Song 4:00\n");
  std::filesystem::create_directory(box.path("state"));
  ::chown(box.path("state").c_str(), 65534, 65534);
  std::string state = box.path("state");
  std::string env_state = "XDG_STATE_HOME=" + state;
  std::string program = program_for_ordinary_user();
  std::string new_bytes;
  unsigned seed = 12345;
  int kept = 0;  // rounds that left a copy (SIGKILL while writing over)
  // Round 0 runs to its end: how long a save takes here (a sanitizer build
  // is slower) sets the span the kills fall in.
  long span_us = 6000;
  for (int round = 0; round < 150; ++round) {
    auto started = std::chrono::steady_clock::now();
    box.write("TAPE.LBL", old_bytes);
    ::chmod(box.path("TAPE.LBL").c_str(), 0666);
    ::chmod(box.dir().c_str(), 0555);
    pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(10);
      if (::chdir(box.dir().c_str()) != 0) std::_Exit(11);
      ::putenv(const_cast<char*>(env_state.c_str()));
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      ::execl(program.c_str(), "zentrov", "import", "--tracks", "t.txt", "-o", "TAPE.LBL",
              "--force", static_cast<char*>(nullptr));
      std::_Exit(12);
    }
    seed = seed * 1103515245 + 12345;
    int status = 0;
    if (round == 0) {
      ::waitpid(child, &status, 0);
      span_us = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - started)
                    .count() *
                    6 / 5 +
                1;
    } else {
      ::usleep(static_cast<useconds_t>((seed >> 8) % static_cast<unsigned>(span_us)));
      ::kill(child, round % 2 ? SIGKILL : SIGTERM);
      ::waitpid(child, &status, 0);
    }
    ::chmod(box.dir().c_str(), 0755);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) >= 10) << WEXITSTATUS(status);
    std::string now = box.read("TAPE.LBL");
    if (now != old_bytes) {
      if (new_bytes.empty() && now.size() == old_bytes.size() &&
          now.find("New Song") != std::string::npos)
        new_bytes = now;
      EXPECT_EQ(now, new_bytes) << "round " << round << ": neither the old nor the new file";
    }
    // A copy of the old bytes is kept only while the file is written over;
    // one whole (its note written last) holds the old bytes.
    std::string copies = run_shell("ls '" + state + "/zentrov/recover' 2>/dev/null");
    if (!copies.empty()) {
      EXPECT_EQ(round % 2, 1) << "a copy left by a signal that waits for the save, or none";
      std::string one = state + "/zentrov/recover/" + copies.substr(0, copies.find('\n'));
      if (std::filesystem::exists(one + "/ABOUT")) {
        ++kept;
        EXPECT_EQ(file_bytes(one + "/TAPE.LBL"), old_bytes);
        // Where it came from wherever recover is run, and when.
        // (A note the kill cut short is damaged, and said so by recover.)
        std::string note = file_bytes(one + "/ABOUT");
        if (note.find("\nchanged ") != std::string::npos) {
          EXPECT_NE(note.find("\nfrom " + box.path("TAPE.LBL") + "\n"), std::string::npos) << note;
          EXPECT_NE(note.find("\nwhen 20"), std::string::npos) << note;
        }
      }
      run_shell("rm -rf '" + state + "/zentrov/recover'/*");
    }
  }
  EXPECT_FALSE(new_bytes.empty()) << "no save was ever let finish";
  // Nothing half made was ever left beside the file.
  EXPECT_EQ(run_shell("ls -A '" + box.dir() + "' | grep -c zentrov"), "0\n");
}

}  // namespace

namespace {

// A path that names an open descriptor is written into that descriptor:
// appended to a file opened for appending, down a pipe; never a new file
// renamed over what is behind it.
TEST(SafeSave, ADescriptorsPathIsWrittenIntoTheDescriptor) {
  sandbox box;
  box.write("T.LBL", label_file_text(label_of().title_a("Rumours")));
  // Every spelling of it: what the path opens decides, not its words.
  for (const char* path : {"/dev/stdout", "/proc/self/fd/1", "/dev/fd/1", "//dev/stdout",
                           "/dev/./stdout", "/dev/fd/./1", "/dev/fd/../fd/1",
                           "/proc/thread-self/fd/1", "/proc/self/../self/fd/1"}) {
    SCOPED_TRACE(path);
    box.write("log.txt", "what was there\n");
    std::string cd = "cd '" + box.dir() + "' && ";
    std::string bin = ZENTROV_BINARY;
    EXPECT_EQ(run_shell(cd + bin + " export T.LBL --format json -o " + path +
                        " >> log.txt; echo $?"),
              "0\n");
    std::string log = box.read("log.txt");
    EXPECT_EQ(log.rfind("what was there\n", 0), 0u) << log;
    EXPECT_NE(log.find("Rumours"), std::string::npos) << log;
    std::string piped = run_shell(cd + bin + " export T.LBL --format json -o " + path + " | grep -c Rumours");
    EXPECT_EQ(piped, "1\n");
    std::string printed = run_shell(cd + bin + " print --to file:" + path + " T.LBL | wc -c");
    EXPECT_NE(printed, "0\n");
  }
}

}  // namespace

namespace {

// The modules are loaded only from where the build or the package put
// them, and only when nobody but root or the user may have changed them:
// a copy of the binary never loads what another user planted beside it.
TEST(Modules, OnlyTheProgramsOwnAreLoaded) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  sandbox box;
  std::string bin = ZENTROV_BINARY;
  std::string built = bin.substr(0, bin.rfind('/'));
  // A copy of the binary with a module planted beside it.
  std::filesystem::copy_file(bin, box.path("zentrov"));
  std::filesystem::copy_file(built + "/zentrov-commands.so", box.path("zentrov-commands.so"));
  ::chown(box.path("zentrov-commands.so").c_str(), 65534, 65534);
  std::string out = run_shell("'" + box.path("zentrov") + "' --version 2>&1");
  EXPECT_EQ(out, "zentrov: the command line needs its module: zentrov-commands.so is not installed\n");

  // An unpacked package: the module where the package puts it, refused
  // unless root's or the user's and written by nobody else.
  std::string libdir = box.path("usr/bin/") + ZENTROV_MODULES_FROM_BIN;
  std::filesystem::create_directories(box.path("usr/bin"));
  std::filesystem::create_directories(libdir);
  std::filesystem::copy_file(bin, box.path("usr/bin/zentrov"));
  std::string module = libdir + "/zentrov-commands.so";
  std::filesystem::copy_file(built + "/zentrov-commands.so", module);
  ::chmod(libdir.c_str(), 0755);
  struct row {
    const char* what;
    std::function<void()> make;
    const char* says;  // "" when it loads
  } rows[] = {
      {"another user's", [&] { ::chown(module.c_str(), 65534, 65534); }, "belongs to another user"},
      {"others may write it", [&] { ::chown(module.c_str(), 0, 0); ::chmod(module.c_str(), 0666); },
       "others may write it"},
      {"its folder open to all", [&] { ::chmod(module.c_str(), 0644); ::chmod(libdir.c_str(), 0777); },
       "others may change its folder"},
      {"root's, as installed", [&] { ::chmod(libdir.c_str(), 0755); }, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    r.make();
    std::string said = run_shell("'" + box.path("usr/bin/zentrov") + "' --version 2>&1");
    if (*r.says) {
      EXPECT_NE(said.find("zentrov: the command line needs its module: "), std::string::npos) << said;
      EXPECT_NE(said.find(r.says), std::string::npos) << said;
      EXPECT_NE(said.find("; not loaded"), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "zentrov 1.00\n");
    }
  }
}

}  // namespace

namespace {

// Under any umask, the folders the program makes for itself are the user's
// alone, and so is a settings file it makes in them.
TEST(PrivateFiles, FoldersAndSettingsAreTheUsersAloneUnderAnyUmask) {
  sandbox box;
  std::string home = box.path("home");
  std::filesystem::create_directory(home);
  std::string out = run_shell("cd '" + box.dir() + "' && umask 000 && env -u XDG_CONFIG_HOME -u " +
                              "XDG_STATE_HOME HOME='" + home + "' " + ZENTROV_BINARY +
                              " deck fit bedroom 0=0:00 100=2:05 300=8:10 2>&1; echo \"status $?\"");
  EXPECT_NE(out.find("status 0"), std::string::npos) << out;
  EXPECT_EQ(mode_of(home + "/.config"), 0700u);
  EXPECT_EQ(mode_of(home + "/.config/zentrov"), 0700u);
  EXPECT_EQ(mode_of(home + "/.config/zentrov/config.toml"), 0600u);
}

}  // namespace

namespace {

// A file written over where it is (it has two names, or its folder takes
// no new file) on a nearly full disk: the room is asked for first, and
// nothing of the file is written over (a write that ran out part way left
// neither the old file nor the new); the reason is said.
TEST(SafeSave, AWriteOverOnAFullDiskLeavesTheOldFile) {
  if (::geteuid() != 0 || command_output("unshare -m true 2>&1; echo $?") != "0\n")
    GTEST_SKIP() << "needs root and a mount namespace of its own for a full disk";
  sandbox box;
  label_record l = example_label();
  for (int i = 0; i < song_lines; ++i) {
    set_field(l.songs_a[i], "A song with a title of thirty");
    set_field(l.songs_b[i], "Another one with thirty chars.");
  }
  for (const char* name : {"T1.LBL", "T2.LBL"}) box.write(name, label_file_text(l));
  // Two pages of a tmpfs's four.
  outcome whole = zentrov("export T1.LBL T2.LBL --format json", "", &box);
  ASSERT_GT(whole.out.size(), 4096u);
  ASSERT_LE(whole.out.size(), 8192u);
  ::mkdir(box.path("full").c_str(), 0755);
  std::string full = box.path("full");
  // Three pages free: the new text beside the file takes two, and one is
  // left for writing over it.
  std::string out = command_output(
      "unshare -m sh -c \"mount -t tmpfs -o size=16k tmpfs '" + full + "' && : > '" + full +
      "/A.json' && ln '" + full + "/A.json' '" + full + "/B.json' && dd if=/dev/zero of='" + full +
      "/fill' bs=4k count=1 2>/dev/null; cd '" + box.dir() + "' && " + ZENTROV_BINARY +
      " export T1.LBL T2.LBL --format json -o '" + full + "/A.json' 2>&1; echo status \\$?; wc -c < '" +
      full + "/A.json'; ls '" + full + "'\"");
  EXPECT_NE(out.find("No space left on device"), std::string::npos) << out;
  EXPECT_NE(out.find("status 1\n0\nA.json\nB.json\nfill\n"), std::string::npos) << out;
}

}  // namespace

namespace {

// A file over 64 MB written over where it is (it has two names) keeps no
// copy of its old bytes (never read whole into memory and the state
// folder), and says so.
TEST(SafeSave, AHugeFileWrittenOverKeepsNoCopyAndSaysSo) {
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  std::string state = box.path("state");
  ASSERT_EQ(command_output("cd '" + box.dir() + "' && truncate -s 70M big.json && ln big.json "
                           "other.json && echo ok"),
            "ok\n");
  outcome o = zentrov("export T.LBL --format json -o big.json", "XDG_STATE_HOME='" + state + "'", &box);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("big.json: larger than 64 MB: written over where it is with no copy of its "
                       "bytes from before kept"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(box.read("other.json").substr(0, 1), "{");
  EXPECT_FALSE(std::filesystem::exists(state + "/zentrov/recover/1"));
}

}  // namespace
