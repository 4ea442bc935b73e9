// zentrov recover: the labels kept when the program was ended unsaved,
// listed, put back where they came from and discarded, through the real
// binary; damaged or planted entries are said and never followed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "files/recovery.h"
#include "label/label.h"
#include "platform/private_folder.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// A state folder of the test's own while it runs, for the kept labels this
// process makes and the programs it starts.
class Recover : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_STATE_HOME");
    old_ = old ? old : "";
    ::setenv("XDG_STATE_HOME", box.path("state").c_str(), 1);
    env = "XDG_STATE_HOME='" + box.path("state") + "'";
  }
  void TearDown() override { ::setenv("XDG_STATE_HOME", old_.c_str(), 1); }

  // A label kept as the full-screen program keeps it: before as saved in
  // origin (when given), with the owner changed to owner.
  recovery_entry keep(const std::string& origin, const std::string& owner) {
    label_record before, now;
    label_clear(&before, 1);
    set_field(before.title_a, "Rumours");
    if (!origin.empty()) box.write(origin, label_file_text(before));
    now = before;
    set_field(now.owner, owner);
    set_field(now.songs_a[2], "Dreams");
    pc::result<recovery_entry> e = recovery_keep(
        now, before, origin.empty() ? "" : box.path(origin), "2026-12-25 14:29:36");
    EXPECT_TRUE(e) << e.message();
    if (e) {
      EXPECT_EQ(e->note, "");
    }
    return e ? *e : recovery_entry{};
  }
  // A new label with its owner typed, kept where the folders of now say;
  // Its note says where it went when not the first place.
  static pc::result<recovery_entry> keep_typed() {
    label_record l;
    label_clear(&l, 1);
    label_record changed = l;
    set_field(changed.owner, "Kim");
    return recovery_keep(changed, l, "", "now");
  }
  outcome run(const std::string& args) { return zentrov(args, env, &box); }

  sandbox box;
  std::string env;

 private:
  std::string old_;
};

TEST_F(Recover, ListsWhatWaitsAndEveryCommandSaysSo) {
  recovery_entry a = keep("RUMOURS.LBL", "Kim");
  recovery_entry b = keep("", "Pat");
  EXPECT_EQ(a.number, 1);
  EXPECT_EQ(b.number, 2);
  EXPECT_EQ(a.file, box.path("state") + "/zentrov/recover/1/RUMOURS.LBL");
  EXPECT_EQ(b.file, box.path("state") + "/zentrov/recover/2/UNTITLED.LBL");

  outcome o = run("recover");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "1  2026-12-25 14:29:36  RUMOURS.LBL  from " + box.path("RUMOURS.LBL") +
                       "  changed: owner, side A song 3\n"
                       "2  2026-12-25 14:29:36  UNTITLED.LBL  (never saved)  changed: owner, "
                       "side A song 3\n");
  // The kept file is a label the program opens under its own name.
  outcome l = run("list '" + a.folder + "'");
  EXPECT_NE(l.out.find("Kim"), std::string::npos) << l.out << l.err;
  for (const char* args : {"--help", "list"}) {
    outcome n = run(args);
    EXPECT_NE(n.err.find("zentrov: 2 recovered labels wait; \"zentrov recover\" lists them"),
              std::string::npos)
        << args << ": " << n.err;
  }
}

// Every command says how many wait, counted without reading a note (a
// few thousand kept labels cost every command nothing); a note longer than
// the program writes is damaged, never read whole.
TEST_F(Recover, WaitingAreCountedWithoutReadingANote) {
  for (int i = 0; i < 3; ++i) keep("", "Kim");
  std::string trace = box.path("trace");
  // LeakSanitizer cannot work under a tracer: left out for this run alone.
  std::string said = command_output("cd '" + box.dir() + "' && env " + env +
                                    " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"" +
                                    " strace -f -e trace=open,openat -o '" + trace + "' " +
                                    ZENTROV_BINARY + " list 2>&1");
  EXPECT_NE(said.find("3 recovered labels wait"), std::string::npos) << said;
  std::string opened = box.read("trace");
  EXPECT_NE(opened.find("openat"), std::string::npos);  // the trace saw the program
  EXPECT_EQ(opened.find("/ABOUT"), std::string::npos) << opened.substr(0, 2000);

  std::string about = box.path("state") + "/zentrov/recover/2/ABOUT";
  box.write("big", std::string("zentrov recovered label\nlabel UNTITLED.LBL\nchanged ") +
                       std::string(20000, 'x') + "\n");
  std::filesystem::rename(box.path("big"), about);
  ::chmod(about.c_str(), 0600);
  outcome listed = run("recover");
  EXPECT_NE(listed.err.find("/2: ABOUT missing or damaged; skipped"), std::string::npos)
      << listed.err;
}

// A save that did not finish (killed between writing over a file and
// cutting it to length) left the file's old bytes kept: recover lists them
// as that, and the next save of the file says so.
TEST_F(Recover, TheNextSaveSaysAnEarlierOneDidNotFinish) {
  box.write("TAPE.LBL", label_file_text(label_of().title_a("Half")));
  box.write("t.txt", "One 3:00\n");
  pc::result<pc::kept_copy> kept = pc::keep_copy(
      "TAPE.LBL", label_file_text(label_of().title_a("Old")),
      {{"when", "2027-01-04 12:00:00"},
       {"kind", "copy"},
       {"label", "TAPE.LBL"},
       {"from", box.path("TAPE.LBL")},
       {"changed", "the file as it was before a save that did not finish"}});
  ASSERT_TRUE(kept) << kept.message();
  outcome listed = run("recover");
  EXPECT_NE(listed.out.find("1  2027-01-04 12:00:00  TAPE.LBL  from " + box.path("TAPE.LBL") +
                            "  changed: the file as it was before a save that did not finish"),
            std::string::npos)
      << listed.out;
  outcome saved = run("import --tracks t.txt -o TAPE.LBL --force");
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_NE(saved.err.find("TAPE.LBL: an earlier save of it did not finish; its bytes from before "
                           "are kept (\"zentrov recover 1\" puts them back)"),
            std::string::npos)
      << saved.err;
  // Another file's save says nothing of it.
  box.write("OTHER.LBL", label_file_text(label_of()));
  EXPECT_EQ(run("import --tracks t.txt -o OTHER.LBL --force").err.find("did not finish"),
            std::string::npos);
}

// The bash completion offers the numbers that wait, for recover and its
// --discard.
TEST_F(Recover, CompletionOffersTheNumbersThatWait) {
  keep("", "Kim");
  keep("", "Lee");
  std::string bin = ZENTROV_BINARY;
  auto offered = [&](const std::string& words) {
    return command_output("env " + env + " PATH='" + bin.substr(0, bin.rfind('/')) +
                          ":/usr/bin:/bin' bash -c 'source " + std::string(ZENTROV_COMPLETION) +
                          "; COMP_WORDS=(" + words + " \"\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));" +
                          " _zentrov; echo \"${COMPREPLY[*]}\"' 2>&1");
  };
  EXPECT_EQ(offered("zentrov recover --discard"), "1 2\n");
  EXPECT_EQ(offered("zentrov recover"), "--discard -o --replace --help 1 2\n");
}

TEST_F(Recover, PutsBackWhereItCameFromAskingFirstWhenThatChanged) {
  recovery_entry e = keep("RUMOURS.LBL", "Kim");
  // Unchanged since: put back at once, and gone from the list.
  outcome o = run("recover 1");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(box.read("RUMOURS.LBL").find("Kim"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(e.folder));
  EXPECT_EQ(run("recover").out, "");

  // Changed since it was kept: not replaced without a yes (no terminal to
  // ask on), --replace replaces it, -o writes elsewhere.
  keep("RUMOURS.LBL", "Lee");
  box.write("RUMOURS.LBL", box.read("RUMOURS.LBL") + "\n");
  std::string before = box.read("RUMOURS.LBL");
  o = run("recover 1 </dev/null");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("RUMOURS.LBL changed since the label was kept; not replaced"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(box.read("RUMOURS.LBL"), before);
  o = run("recover 1 -o COPY.LBL");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(box.read("COPY.LBL").find("Lee"), std::string::npos);

  keep("RUMOURS.LBL", "Max");
  box.write("RUMOURS.LBL", "changed by hand\n");
  o = run("recover 1 -o COPY.LBL </dev/null");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("COPY.LBL is there; not replaced"), std::string::npos) << o.err;
  o = run("recover 1 --replace");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(box.read("RUMOURS.LBL").find("Max"), std::string::npos);
}

// Root kept a label from a folder of another user's; that user then puts a
// link where the label was, dangling or to a file of root's. recover never
// writes through it: the link counts as a change (asked, and refused
// without a yes), and --replace is refused at the link.
TEST_F(Recover, AnotherUsersLinkWhereTheLabelWasIsNeverWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root and a second account";
  ::chmod(box.dir().c_str(), 0755);
  ::mkdir(box.path("bob").c_str(), 0755);
  ASSERT_EQ(::chown(box.path("bob").c_str(), 65534, 65534), 0);
  ::mkdir(box.path("etc").c_str(), 0755);
  box.write("etc/profile", "root's own\n");
  struct row {
    const char* what;
    std::string points_to;
  } rows[] = {
      {"a dangling link", box.path("etc/new.sh")},
      {"a link to root's file", box.path("etc/profile")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ::unlink(box.path("bob/RUMOURS.LBL").c_str());  // the last row's link
    keep("bob/RUMOURS.LBL", "Kim");
    // As the other user, in their own folder.
    std::string planted = command_output(
        "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'rm -f " + box.path("bob/RUMOURS.LBL") +
        " && ln -s " + r.points_to + " " + box.path("bob/RUMOURS.LBL") + "' 2>&1; echo $?");
    ASSERT_EQ(planted, "0\n");
    outcome asked = run("recover 1 </dev/null");
    EXPECT_EQ(asked.status, 1);
    EXPECT_NE(asked.err.find("RUMOURS.LBL changed since the label was kept; not replaced"),
              std::string::npos)
        << asked.err;
    outcome forced = run("recover 1 --replace");
    EXPECT_EQ(forced.status, 1);
    EXPECT_NE(forced.err.find("a link of another user in a shared folder; not followed"),
              std::string::npos)
        << forced.err;
    EXPECT_FALSE(box.exists("etc/new.sh"));
    EXPECT_EQ(box.read("etc/profile"), "root's own\n");
    EXPECT_EQ(run("recover --discard 1").status, 0);
  }
}

TEST_F(Recover, BadNumbersNeverSavedAndDiscard) {
  keep("", "Kim");
  struct row {
    const char* args;
    int status;
    const char* says;
  } rows[] = {
      {"recover 1", 2, "recover: 1 was never saved; give -o PATH"},
      {"recover 5", 1, "recover: no kept label 5 (zentrov recover lists them)"},
      {"recover 0", 2, "number"},
      {"recover x", 2, "number"},
      {"recover --discard 3", 1, "no kept label 3"},
      {"recover -o X.LBL", 2, "-o needs the number of a kept label"},
  };
  for (const row& r : rows) {
    outcome o = run(r.args);
    EXPECT_EQ(o.status, r.status) << r.args << ": " << o.err;
    EXPECT_NE(o.err.find(r.says), std::string::npos) << r.args << ": " << o.err;
  }
  outcome d = run("recover --discard 1");
  EXPECT_EQ(d.status, 0) << d.err;
  EXPECT_NE(d.err.find("recover: 1 discarded"), std::string::npos);
  EXPECT_EQ(run("recover").out, "");
}

// A kept label whose note is gone, a file that is not the program's and a
// link planted among them: each said and skipped, never followed; the
// good one still listed and put back.
// Numbers past 999999 are written and read by one rule: a kept label
// numbered 1000000 is listed, and the next one after it is 1000001.
TEST_F(Recover, NumbersPastAMillionAreWrittenAndReadAlike) {
  recovery_entry first = keep("", "Kim");
  std::string root = box.path("state") + "/zentrov/recover";
  std::filesystem::rename(first.folder, root + "/1000000");
  recovery_entry next = keep("", "Lee");
  EXPECT_EQ(next.number, 1000001);
  outcome listed = run("recover");
  EXPECT_NE(listed.out.find("1000000  2026-12-25"), std::string::npos) << listed.out << listed.err;
  EXPECT_NE(listed.out.find("1000001  2026-12-25"), std::string::npos) << listed.out;
  EXPECT_EQ(run("recover --discard 1000000").status, 0);
  EXPECT_FALSE(std::filesystem::exists(root + "/1000000"));
}

// Numbered folders a kill cut short before their note (empty, or with the
// kept file alone) are tidied away once they are a minute old; a younger
// one may be a copy being made now, and is said and left.
TEST_F(Recover, FoldersCutShortByAKillAreTidiedAway) {
  keep("", "Kim");  // 1, whole
  std::string root = box.path("state") + "/zentrov/recover";
  namespace fs = std::filesystem;
  for (const char* n : {"2", "3", "4"}) fs::create_directory(root + "/" + n);
  box.write("state/zentrov/recover/3/UNTITLED.LBL", "half a label");
  for (const char* n : {"2", "3"})
    fs::last_write_time(root + "/" + n, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  outcome o = run("recover");
  EXPECT_NE(o.out.find("1  2026-12-25"), std::string::npos) << o.out;
  EXPECT_FALSE(fs::exists(root + "/2"));
  EXPECT_FALSE(fs::exists(root + "/3"));
  EXPECT_TRUE(fs::exists(root + "/4"));
  EXPECT_NE(o.err.find(root + "/4: ABOUT missing or damaged; skipped"), std::string::npos) << o.err;
  EXPECT_NE(run("list").err.find("1 recovered label waits"), std::string::npos);
}

TEST_F(Recover, DamagedAndPlantedEntriesAreSaidAndSkipped) {
  recovery_entry good = keep("", "Kim");
  recovery_entry broken = keep("", "Pat");
  std::string root = box.path("state") + "/zentrov/recover";
  std::filesystem::remove(broken.folder + "/ABOUT");
  box.write("state/zentrov/recover/notes.txt", "mine\n");
  std::filesystem::create_directory(box.path("elsewhere"));
  std::filesystem::create_directory_symlink(box.path("elsewhere"), root + "/7");
  outcome o = run("recover");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.rfind("1  ", 0), 0u) << o.out;
  EXPECT_EQ(o.out.find("\n2  "), std::string::npos) << o.out;
  EXPECT_NE(o.err.find(root + "/2: ABOUT missing or damaged; skipped"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(root + "/notes.txt: not a kept label of the program's; skipped"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find(root + "/7: a link or another user's; not followed; skipped"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(run("recover 7 -o X.LBL").status, 1);
  EXPECT_EQ(run("recover --discard 7").status, 1);
  EXPECT_TRUE(std::filesystem::exists(box.path("elsewhere")));
  // A damaged one of the user's own cannot be put back, but goes.
  EXPECT_EQ(run("recover 2 -o X.LBL").status, 1);
  outcome gone = run("recover --discard 2");
  EXPECT_EQ(gone.status, 0) << gone.err;
  EXPECT_FALSE(std::filesystem::exists(broken.folder));
  // The next label kept takes a number no folder has.
  EXPECT_EQ(keep("", "Lee").number, 8);
  outcome back = run("recover 1 -o BACK.LBL");
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_NE(box.read("BACK.LBL").find("Kim"), std::string::npos);
}

// A state folder that is a link, or another user's: refused, the label
// kept in the next private folder and said so.
TEST_F(Recover, AStateFolderThatIsALinkIsNotUsed) {
  std::filesystem::create_directory(box.path("state"));
  std::filesystem::create_directory(box.path("victim"));
  std::filesystem::create_directory_symlink(box.path("victim"), box.path("state") + "/zentrov");
  ::setenv("XDG_RUNTIME_DIR", box.path("run").c_str(), 1);
  std::filesystem::create_directory(box.path("run"));
  pc::result<recovery_entry> kept = keep_typed();
  ASSERT_TRUE(kept) << kept.message();
  const recovery_entry& e = *kept;
  const std::string& note = e.note;
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(e.file, box.path("run") + "/zentrov/recover/1/UNTITLED.LBL");
  EXPECT_NE(note.find("a symbolic link, not a folder of the user's own; refused"),
            std::string::npos)
      << note;
  EXPECT_TRUE(std::filesystem::is_empty(box.path("victim")));
  struct stat st {};
  ASSERT_EQ(::stat((box.path("run") + "/zentrov").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The state folder reached through another user's link, or through a
// folder of theirs or one anyone may change: nothing is made there; the
// label goes to the next place, and deck fit makes no lock file there.
TEST_F(Recover, NothingIsMadeOnAnotherUsersWayToTheStateFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
  ::chmod(box.dir().c_str(), 0755);
  std::filesystem::create_directory(box.path("bobs"));
  ASSERT_EQ(::chown(box.path("bobs").c_str(), 65534, 65534), 0);
  std::filesystem::create_directory(box.path("tmp"));
  ::chmod(box.path("tmp").c_str(), 01777);
  std::filesystem::create_directory(box.path("open"));
  ::chmod(box.path("open").c_str(), 0777);
  // The other user's link in a shared folder, to a folder of theirs,
  // planted by that user.
  ASSERT_EQ(command_output("setpriv --reuid=65534 --regid=65534 --clear-groups ln -s '" +
                           box.path("bobs") + "' '" + box.path("tmp/bobx") + "' 2>&1; echo $?"),
            "0\n");
  struct row {
    const char* what;
    std::string state, said;
  } rows[] = {
      {"their link", box.path("tmp/bobx"), "a link of another user on the way; not followed"},
      {"their folder", box.path("bobs/state"), "a folder of another user on the way; refused"},
      {"a folder anyone may change", box.path("open/state"),
       "a folder others may change on the way; refused"},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string run_dir = box.path("run-" + std::to_string(++n));
    ::setenv("XDG_STATE_HOME", r.state.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", run_dir.c_str(), 1);
    std::filesystem::create_directory(run_dir);
    pc::result<recovery_entry> kept = keep_typed();
    ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(kept) << kept.message();
    const std::string& note = kept->note;
    EXPECT_EQ(kept->file, run_dir + "/zentrov/recover/1/UNTITLED.LBL");
    EXPECT_NE(note.find(r.said), std::string::npos) << note;
    outcome fit = zentrov("deck fit bedroom 0=0:00 100=2:05 300=8:10",
                          "XDG_CONFIG_HOME='" + r.state + "'", &box);
    EXPECT_EQ(fit.status, 1) << fit.err;
    EXPECT_NE(fit.err.find(r.said), std::string::npos) << fit.err;
  }
  // Nothing of the program's in the other user's folder or the open one.
  EXPECT_TRUE(std::filesystem::is_empty(box.path("bobs")));
  EXPECT_TRUE(std::filesystem::is_empty(box.path("open")));
}

}  // namespace

namespace {

// A changed label replaced in the full-screen program is kept even when the
// state folder's disk is full and when another user holds every usual
// place: each failure goes on to the next place, the last one a folder of
// the program's own in /tmp, and the message says where.
TEST(KeptLabel, EveryFailureGoesOnToTheNextPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a full disk and a second account";
  if (command_output("unshare -m true 2>&1; echo $?") != "0\n")
    GTEST_SKIP() << "no mount namespace for a full disk here";
  // The keys in a file: they pass through a shell of unshare's.
  const std::string keys = "Enter Right Right Enter \"x\" F4 \"y\"";
  {
    // The state folder on a full disk: the runtime folder takes it.
    sandbox box;
    ::mkdir(box.path("full").c_str(), 0700);
    ::mkdir(box.path("run").c_str(), 0700);
    box.write("keys", keys);
    std::string replace = "--keys-file '" + box.path("keys") + "'";
    std::string out = command_output(
        "unshare -m sh -c \"mount -t tmpfs -o size=16k tmpfs '" + box.path("full") +
        "' && mkdir '" + box.path("full/state") + "' && dd if=/dev/zero of='" +
        box.path("full/fill") + "' bs=4k count=8 2>/dev/null; env XDG_STATE_HOME='" +
        box.path("full/state") + "' XDG_RUNTIME_DIR='" + box.path("run") + "' " +
        ZENTROV_HEADLESS + " --dir '" + box.dir() + "' " + replace + " 2>&1\"");
    EXPECT_TRUE(box.exists("run/zentrov/recover/1/UNTITLED.LBL")) << out;
    EXPECT_NE(out.find("No space left on device"), std::string::npos) << out;
    EXPECT_NE(out.find("is kept as " + box.path("run/zentrov/recover/1/UNTITLED.LBL")),
              std::string::npos)
        << out;
  }
  {
    // Every usual place the other user's (here root's, the program run as
    // nobody): a folder of its own in /tmp.
    sandbox box;
    ::chmod(box.dir().c_str(), 0777);
    box.write("keys", keys);
    ::chmod(box.path("keys").c_str(), 0644);
    std::string replace = "--keys-file '" + box.path("keys") + "'";
    for (const char* held : {"state/zentrov", "run/zentrov"})
      std::filesystem::create_directories(box.path(held));
    std::string tmp_place = "/tmp/zentrov-65534";
    bool made_tmp_place = ::mkdir(tmp_place.c_str(), 0700) == 0;
    std::string out = command_output(
        as_ordinary_user(box) + "env XDG_STATE_HOME='" + box.path("state") + "' XDG_RUNTIME_DIR='" +
        box.path("run") + "' " + headless_for_ordinary_user() + " --dir '" + box.dir() + "' " +
        replace + " 2>&1");
    if (made_tmp_place) ::rmdir(tmp_place.c_str());
    size_t at = out.find("is kept as /tmp/zentrov-65534-");
    ASSERT_NE(at, std::string::npos) << out;
    std::string file = out.substr(at + 11, out.find(';', at) - at - 11);
    EXPECT_EQ(file.substr(file.size() - 23), "/recover/1/UNTITLED.LBL") << file;
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_uid, 65534u);
    // zentrov recover lists it, as nobody.
    std::string listed = command_output(
        "cd '" + box.dir() + "' && " + as_ordinary_user(box) + "env XDG_STATE_HOME='" +
        box.path("state") + "' " + program_for_ordinary_user() + " recover 2>&1");
    EXPECT_NE(listed.find("UNTITLED.LBL  (never saved)"), std::string::npos) << listed;
    std::filesystem::remove_all(file.substr(0, file.size() - 23));
  }
}

}  // namespace
