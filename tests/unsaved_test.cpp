// Work is never lost without a question: the two ways out of the program
// ask when the label was changed since it was saved, loaded or started.
#include <gtest/gtest.h>

#include <string>

#include "files/label_file.h"
#include "label/label.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Past the title screen, into the label editor, x typed into the owner
// field, back to the bar (Edit marked).
const std::string typed = "Enter Right Right Enter \"x\" Esc ";
const std::string quit = "Right Right ";  // from Edit to Quit

const char* const box_top = "┌────────────── VERIFY ───────────────┐";
const char* const box_text = "│ Label not saved. Quit anyway? (Y/N) │";
const char* const box_bottom = "└─────────────────────────────────────┘";

bool asks(const screen_dump& d) { return d.text(20, 12, 39) == box_text; }

// The bar's item whose caption starts at col is marked (black on grey).
bool marked(const screen_dump& d, int col) { return d.attr(col, 1) == 0x70; }

TEST(UnsavedLabel, TheQuestionAsTheProgramAsksIt) {
  sandbox box;
  screen_dump d = box.run(typed + "Esc", {"--attrs"});
  EXPECT_EQ(d.ended, "keys") << d.screen();
  EXPECT_EQ(d.text(20, 11, 39), box_top);
  EXPECT_EQ(d.text(20, 12, 39), box_text);
  EXPECT_EQ(d.text(20, 13, 39), box_bottom);
  EXPECT_EQ(d.attr_text(21, 12, 2), "3434");  // red on cyan, as " Overwrite ...? "
  EXPECT_EQ(d.attr(20, 11), 0x30);
  EXPECT_EQ(d.beeps, 0);
  screen_dump other = box.run(typed + "Esc \"q\" Enter", {"--attrs"});
  EXPECT_TRUE(asks(other));
  EXPECT_EQ(other.beeps, 2);
}

TEST(UnsavedLabel, EachWayOutEachAnswer) {
  struct row {
    const char* name;
    std::string script;
    bool ends;
  } rows[] = {
      {"unchanged, Esc on the bar", "Enter Esc", true},
      {"unchanged, Quit", "Enter " + quit + quit + "Enter", true},
      {"typed back to what it was", "Enter Right Right Enter \"x\" Backspace Esc Esc", true},
      {"changed, Esc, Y", typed + "Esc \"y\"", true},
      {"changed, Esc, capital Y", typed + "Esc \"Y\"", true},
      {"changed, Quit, Y", typed + quit + "Enter \"y\"", true},
      {"changed, Esc, N", typed + "Esc \"n\"", false},
      {"changed, Esc, Esc", typed + "Esc Esc", false},
      {"changed, Quit, N", typed + quit + "Enter \"N\"", false},
      {"changed, then saved", "Enter Right Right Enter \"x\" F7 \"tape.lbl\" Enter Esc Esc", true},
      {"F4 after a change, Y: a new label is a start",
       "Enter Right Right Enter \"x\" F4 \"y\" Esc Esc", true},
      {"F4 before any change", "Enter Right Right Enter F4 Esc Esc", true},
  };
  for (const row& r : rows) {
    sandbox box;
    screen_dump d = box.run(r.script, {"--attrs"});
    EXPECT_EQ(d.ended, r.ends ? "exit 0" : "keys") << r.name << "\n" << d.screen();
    if (r.ends) continue;
    // Back on the bar as it was: the box gone, the same item marked.
    EXPECT_FALSE(asks(d)) << r.name;
    EXPECT_TRUE(marked(d, std::string(r.name).find("Quit") != std::string::npos ? 50 : 26))
        << r.name << "\n" << d.screen();
    EXPECT_EQ(d.beeps, 0) << r.name;
  }
}

TEST(UnsavedLabel, LoadedLabelIsUnchangedUntilEdited) {
  sandbox box;
  box.write("TAPE.LBL", label_file_text(example_label()));
  EXPECT_EQ(box.run("Enter Right Down Down Enter \"tape.lbl\" Enter Esc Left Esc").ended, "exit 0");
  EXPECT_TRUE(asks(box.run("Enter Right Down Down Enter \"tape.lbl\" Enter Esc Right Enter "
                           "\"z\" Esc Esc")));
}

// Loading another label or clearing the form asks first, in the same box,
// when the label was changed; N leaves it as it is, Y replaces it and
// keeps the old one where "zentrov recover" finds it.
TEST(UnsavedLabel, ReplacingAChangedLabelAsksAndKeepsIt) {
  const std::string in_editor = "Enter Right Right Enter \"x\" ";
  const std::string file_load = "Esc Left Down Down Enter ";
  struct row {
    const char* name;
    std::string to_question, answer;  // the keys up to the question, and after it
    bool replaced;
  } rows[] = {
      {"F4, N", in_editor + "F4", "\"n\"", false},
      {"F4, Esc", in_editor + "F4", "Esc", false},
      {"F4, Y", in_editor + "F4", "\"y\"", true},
      {"F8, N", in_editor + "F8", "\"n\"", false},
      {"F8, Y", in_editor + "F8", "\"y\" \"tape.lbl\" Enter", true},
      {"File > Load, N", in_editor + file_load, "\"n\" Right Enter", false},
      {"File > Load, Y", in_editor + file_load, "\"y\" \"tape.lbl\" Enter Right Enter", true},
  };
  const char* const question = "\u2502 Label not saved. Continue? (Y/N) \u2502";
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox box;
    box.write("TAPE.LBL", label_file_text(label_of().owner("Pat")));
    std::string env = "XDG_STATE_HOME=" + box.path("state");
    screen_dump q = box.run(r.to_question, {}, env);
    EXPECT_NE(q.screen().find(question), std::string::npos) << q.screen();
    EXPECT_FALSE(box.exists("state/zentrov/recover/1"));
    screen_dump d = box.run(r.to_question + " " + r.answer, {}, env);
    EXPECT_EQ(d.screen().find(question), std::string::npos) << d.screen();
    EXPECT_EQ(d.screen().find("Owner: x") != std::string::npos, !r.replaced) << d.screen();
    EXPECT_EQ(d.screen().find("Owner: Pat") != std::string::npos,
              r.replaced && std::string(r.name).find('4') == std::string::npos)
        << d.screen();
    EXPECT_EQ(box.exists("state/zentrov/recover/1/UNTITLED.LBL"), r.replaced);
    if (!r.replaced) continue;
    label_record back;
    ASSERT_EQ(label_decode(box.read("state/zentrov/recover/1/UNTITLED.LBL"), back).message(), "");
    EXPECT_EQ(std::string(back.owner).substr(0, 2), "x ");
  }
}

// A label kept since the last start is offered once after the title
// screen: Y loads it as changed and unsaved, N leaves it for "zentrov
// recover"; either way it is never offered again.
TEST(UnsavedLabel, AKeptLabelIsOfferedOnceAtTheNextStart) {
  struct row {
    const char* name;
    std::string keys;  // after the title screen's Enter
    bool shows_kim, asks_at_the_end;
  } rows[] = {
      {"shown", "", false, false},
      {"Y: loaded into the form", "\"y\" Right Right Enter", true, false},
      {"Y: changed and not saved", "\"y\" Esc", false, true},
      {"N: left", "\"n\" Right Right Enter", false, false},
      {"Esc: left", "Esc Right Right Enter", false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox box;
    std::string env = "XDG_STATE_HOME=" + box.path("state");
    // A changed label replaced by F4 is kept.
    box.run("Enter Right Right Enter \"Kim\" F4 \"y\"", {}, env);
    ASSERT_TRUE(box.exists("state/zentrov/recover/1/UNTITLED.LBL"));
    screen_dump d = box.run("Enter " + r.keys, {}, env);
    std::string shown = d.screen();
    bool offered = shown.find(" UNTITLED.LBL kept 1989-") != std::string::npos &&
                   shown.find(". Load it? (Y/N) ") != std::string::npos;
    EXPECT_EQ(offered, r.keys.empty()) << shown;
    EXPECT_EQ(shown.find("Owner: Kim") != std::string::npos, r.shows_kim) << shown;
    EXPECT_EQ(asks(d), r.asks_at_the_end) << shown;
    // Still in the list, and never offered again.
    EXPECT_TRUE(box.exists("state/zentrov/recover/1/UNTITLED.LBL"));
    EXPECT_EQ(box.run("Enter", {}, env).screen().find("UNTITLED.LBL kept"), std::string::npos);
  }
}

TEST(UnsavedLabel, HelpForTheQuestion) {
  sandbox box;
  box.with_help();
  screen_dump d = box.run(typed + "Esc F1");
  EXPECT_NE(d.screen().find("The label on the screen has changes"), std::string::npos)
      << d.screen();
}

}  // namespace
