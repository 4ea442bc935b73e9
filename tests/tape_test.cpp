// From songs' durations to a tape: sides that fit, and the counter reading
// at each song's start on a deck whose counter counts reel turns or time.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "test_support.h"
#include "timing/deck.h"
#include "timing/tape_fit.h"

using namespace testing_support;

namespace {

// A deck's fit as the tests check it: "" with worst set, or what is wrong.
std::string fit_problem(deck_profile& d, double& worst) {
  pc::result<double> fit = deck_fit(d);
  if (fit) worst = *fit;
  return fit.message();
}

deck_profile reel_through(double A, double B, std::vector<double> counters) {
  deck_profile d;
  d.name = "test";
  for (double c : counters) d.points.emplace_back(c, c * c / A + c / B);
  return d;
}

TEST(Deck, FitsTheModelsToReadings) {
  // Points made from known constants give them back.
  struct reel_case {
    double A, B;
    std::vector<double> counters;
  } reels[] = {
      {250, 1.6, {0, 100, 300, 500}},
      {250, 1.6, {120, 640}},
      {1800, 0.9, {50, 200, 400, 800, 1200}},
  };
  for (const reel_case& r : reels) {
    deck_profile d = reel_through(r.A, r.B, r.counters);
    double worst = -1;
    ASSERT_EQ(fit_problem(d, worst), "") << r.A;
    EXPECT_NEAR(1 / d.a, r.A, r.A * 0.001);
    EXPECT_NEAR(1 / d.b, r.B, r.B * 0.001);
    EXPECT_LT(worst, 0.01);
    // The counter at a point's time is the point's counter, exactly once rounded.
    for (const auto& [c, t] : d.points) EXPECT_EQ(std::lround(deck_counter(d, t)), std::lround(c));
  }
  // Readings off a real deck are whole seconds: the worst point says how far off.
  deck_profile read_off;
  read_off.points = {{0, 0}, {100, 125}, {300, 490}, {500, 940}};
  double worst = 0;
  ASSERT_EQ(fit_problem(read_off, worst), "");
  EXPECT_GT(worst, 0.1);
  EXPECT_LT(worst, 15);
  // A linear counter from one reading.
  deck_profile linear;
  linear.model = "linear";
  linear.points = {{1000, 1000}};
  ASSERT_EQ(fit_problem(linear, worst), "");
  EXPECT_DOUBLE_EQ(linear.rate, 1.0);
  EXPECT_DOUBLE_EQ(deck_counter(linear, 600), 600);
  linear.points = {{500, 1000}, {1000, 2000}};
  ASSERT_EQ(fit_problem(linear, worst), "");
  EXPECT_DOUBLE_EQ(linear.rate, 0.5);
  // Too little to fit, or a counter that would run backwards.
  struct bad {
    const char* model;
    std::vector<std::pair<double, double>> points;
  } bads[] = {
      {"reel", {{0, 0}, {100, 125}}},
      {"reel", {{100, 125}, {100, 130}}},
      {"reel", {{100, 500}, {200, 510}, {300, 515}}},
      {"linear", {{0, 0}}},
      {"reel", {{-5, 10}, {100, 125}}},
      {"spiral", {{100, 125}, {200, 300}}},
  };
  for (const bad& b : bads) {
    deck_profile d;
    d.model = b.model;
    d.points = b.points;
    EXPECT_NE(fit_problem(d, worst), "") << b.model << " " << b.points.size();
  }
  // A supply reel's counter speeds up as the side runs (A < 0): a counter
  // while it runs forward over the readings.
  deck_profile supply = reel_through(-2000, 0.15, {100, 250, 400});
  ASSERT_EQ(fit_problem(supply, worst), "");
  EXPECT_NEAR(1 / supply.a, -2000, 2);
  EXPECT_LT(deck_counter(supply, 60) - deck_counter(supply, 0),
            deck_counter(supply, 2000) - deck_counter(supply, 1940));
  // Readings on a line: a reel of no bend, not one of an endless A.
  deck_profile straight = reel_through(1e300, 1.0, {100, 200, 300});
  ASSERT_EQ(fit_problem(straight, worst), "");
  EXPECT_EQ(straight.a, 0);
  // A fit that would run backwards says when a linear counter fits them.
  deck_profile back;
  back.points = {{10, 5}, {20, 6}};
  EXPECT_EQ(fit_problem(back, worst),
            "these points give no counter that only runs forward; --model linear fits them "
            "within 1.6 s");
}

TEST(Deck, EachWayIsTheOthersInverse) {
  deck_profile reel = reel_through(250, 1.6, {0, 200, 600});
  double worst = 0;
  ASSERT_EQ(fit_problem(reel, worst), "");
  deck_profile linear;
  linear.model = "linear";
  linear.rate = 1.7;
  for (const deck_profile* d : {&reel, &linear}) {
    for (double c = 0; c <= 9999; c += 37) EXPECT_NEAR(deck_counter(*d, deck_seconds(*d, c)), c, 1e-6);
    for (double t = 0; t <= 3600; t += 13) EXPECT_NEAR(deck_seconds(*d, deck_counter(*d, t)), t, 1e-6);
  }
  // A reel counter runs faster at a side's start than at its end.
  EXPECT_GT(deck_counter(reel, 60) - deck_counter(reel, 0), deck_counter(reel, 2700) - deck_counter(reel, 2640));
  struct tape {
    const char* name;
    int minutes;
  } tapes[] = {{"C46", 46}, {"C60", 60}, {"C90", 90}, {"c120", 120}, {"C74", 74},
               {"C", 0},    {"D90", 0},  {"C9x", 0},  {"C1", 0},     {"90", 0}};
  for (const tape& t : tapes) EXPECT_EQ(tape_minutes(t.name).value_or(0), t.minutes) << t.name;
  EXPECT_EQ(time_seconds("15:40"), 940);
  EXPECT_EQ(time_seconds("1:02:03"), 3723);
  EXPECT_EQ(time_seconds("90"), 90);
  EXPECT_EQ(time_seconds("x"), -1);
  EXPECT_EQ(time_text(3723), "1:02:03");
  EXPECT_EQ(time_text(940.4), "15:40");
}

std::vector<track> songs_of(const std::vector<int>& seconds) {
  std::vector<track> out;
  for (size_t i = 0; i < seconds.size(); ++i) {
    track t;
    t.title = "Song " + std::to_string(i + 1);
    t.where = std::to_string(i + 1);
    t.seconds = seconds[i];
    out.push_back(t);
  }
  return out;
}

TEST(TapeFit, SidesThatFit) {
  auto times = [](int n, int s) { return std::vector<int>(static_cast<size_t>(n), s); };
  struct fit_case {
    const char* name;
    std::vector<int> seconds;
    const char* tape;
    int extra, leader, gap;
    bool balance, force;
    size_t a, b;
    const char* error;  // part of it, or "" when it fits
  } cases[] = {
      {"nine on A", times(10, 300), "C90", 0, 0, 0, false, false, 9, 1, ""},
      {"a leader before each side", times(10, 300), "C90", 0, 10, 0, false, false, 8, 2, ""},
      {"gaps between songs", times(9, 300), "C90", 0, 0, 1, false, false, 8, 1, ""},
      {"a minute more", times(9, 300), "C90", 60, 10, 0, false, false, 9, 0, ""},
      {"balanced", {600, 600, 600, 600, 300}, "C90", 0, 0, 0, true, false, 2, 3, ""},
      {"filled in order", {600, 600, 600, 600, 300}, "C90", 0, 0, 0, false, false, 5, 0, ""},
      {"C46", times(5, 300), "C46", 0, 0, 0, false, false, 4, 1, ""},
      {"C60", times(7, 300), "C60", 0, 0, 0, false, false, 6, 1, ""},
      {"C120", times(13, 300), "C120", 0, 0, 0, false, false, 12, 1, ""},
      {"fourteen a side at most", times(15, 60), "C90", 0, 0, 0, false, false, 14, 1, ""},
      {"too long for both sides", times(20, 300), "C90", 0, 0, 0, false, false, 0, 0,
       "19: \"Song 19\": does not fit on a C90 side (45:00) after the songs before (and 1 song "
       "more; --force leaves them out)"},
      {"left out with --force", times(20, 300), "C90", 0, 0, 0, false, true, 9, 9, ""},
      {"one song too long", {2800}, "C90", 0, 0, 0, false, false, 0, 0,
       "1: \"Song 1\": 46:40 is longer than a C90 side, 45:00 (--force leaves it out)"},
      // Only what does not fit is left out; the later songs are still placed.
      {"a long one left out, the later ones placed", {1200, 1200, 2760, 180, 180}, "C90", 0, 0, 0,
       false, true, 3, 1, ""},
      // Of what is placed (20:00, 20:00, 3:00, 3:00), 20:00 against 26:00.
      {"balanced after leaving out", {1200, 1200, 2760, 180, 180}, "C90", 0, 0, 0, true, true, 1,
       3, ""},
      {"the fourteen-song limit by name", times(30, 60), "C90", 0, 0, 0, false, false, 0, 0,
       "29: \"Song 29\": side B already has 14 songs, the most a side of the label holds"},
  };
  for (const fit_case& c : cases) {
    tape_plan plan;
    ASSERT_TRUE(tape_plan_for(c.tape, c.extra, plan)) << c.name;
    plan.leader = c.leader;
    plan.gap = c.gap;
    plan.balance = c.balance;
    plan.force = c.force;
    placement s = placed_on(songs_of(c.seconds), -1, plan);
    if (*c.error) {
      EXPECT_NE(s.error.find(c.error), std::string::npos) << c.name << ": " << s.error;
      continue;
    }
    ASSERT_EQ(s.error, "") << c.name;
    EXPECT_EQ(s.side[0].size(), c.a) << c.name;
    EXPECT_EQ(s.side[1].size(), c.b) << c.name;
    for (int side = 0; side < 2; ++side) EXPECT_LE(side_length(s.side[side], plan), plan.side_seconds) << c.name;
    // What was left out, then how each side came out.
    size_t left = c.seconds.size() - c.a - c.b;
    ASSERT_EQ(s.notes.size(), 2 + left) << c.name;
    for (size_t i = 0; i < left; ++i) EXPECT_NE(s.notes[i].find("left out"), std::string::npos);
    EXPECT_EQ(s.notes[s.notes.size() - 2],
              " side A: " + std::to_string(c.a) + (c.a == 1 ? " song, " : " songs, ") +
                  time_text(side_length(s.side[0], plan)) + " of a " + plan.tape + " side (" +
                  time_text(plan.side_seconds) + ")")
        << c.name;
  }
  // A side's own list longer than the side; a song without a duration.
  tape_plan c90;
  ASSERT_TRUE(tape_plan_for("C90", 0, c90));
  {
    tape_plan forced = c90;
    forced.force = true;
    placement s = placed_on(songs_of({1200, 1200, 2760, 180, 180}), -1, forced);
    ASSERT_FALSE(s.notes.empty());
    EXPECT_EQ(s.notes[0], "3: \"Song 3\": 46:00 is longer than a C90 side, 45:00: left out");
    EXPECT_EQ(placed_on({}, -1, forced).error, "no songs to fit to the tape");
    EXPECT_EQ(placed_on(songs_of({300, 0}), -1, c90).notes.at(0), "2: a duration of 0:00");
  }
  EXPECT_EQ(placed_on(songs_of(times(9, 300)), 0, c90).notes,
            std::vector<std::string>{" side A: 9 songs, 45:00 of a C90 side (45:00)"});
  EXPECT_EQ(placed_on(songs_of(times(10, 300)), 0, c90).error,
            "side A is 50:00, longer than a C90 side (45:00)");
  EXPECT_EQ(
      placed_on(songs_of({300, -1}), -1, c90).error,
      "2: \"Song 2\": no duration, so it cannot be fitted to the tape (--force places it last)");
  // Wherever it stands (a playlist's entry without a length): refused
  // naming --force; with --force placed after the songs of known length.
  EXPECT_EQ(
      placed_on(songs_of({300, -1, 200}), -1, c90).error,
      "2: \"Song 2\": no duration, so it cannot be fitted to the tape (--force places it last)");
  {
    tape_plan forced = c90;
    forced.force = true;
    placement p = placed_on(songs_of({300, -1, 200, -1}), -1, forced);
    ASSERT_EQ(p.side[0].size(), 4u) << p.error;
    std::vector<std::string> order;
    for (const track& t : p.side[0]) order.push_back(t.title);
    EXPECT_EQ(order, (std::vector<std::string>{"Song 1", "Song 3", "Song 2", "Song 4"}));
    EXPECT_EQ(p.notes.at(0), "2: \"Song 2\": no duration: placed last, its end not known");
    EXPECT_EQ(p.notes.at(1), "4: \"Song 4\": no duration: placed last, its end not known");
  }
  // Sides the list marks stay as marked, and are checked.
  std::vector<track> marked = songs_of({300, 300, 300});
  marked[1].side = 1;
  placement m = placed_on(marked, -1, c90);
  EXPECT_EQ(m.side[0].size(), 2u);
  EXPECT_EQ(m.side[1].size(), 1u);
}

TEST(TapeFit, CounterAtEachSongsStart) {
  std::vector<track> songs = songs_of({60, 120, 30});
  tape_plan plan;
  plan.leader = 5;
  plan.gap = 2;
  plan.counter = counter_from::time;
  placement s = placed_on(songs, 0, plan);
  ASSERT_EQ(s.error, "");
  const char* mmss[] = {"0005", "0107", "0309"};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(s.side[0][i].count, mmss[i]) << i;
  plan.counter = counter_from::deck;
  plan.deck.model = "linear";
  plan.deck.rate = 1;
  s = placed_on(songs, 0, plan);
  const char* linear[] = {"0005", "0067", "0189"};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(s.side[0][i].count, linear[i]) << i;
  // A reel counter: the first song at the leader's reading.
  plan.deck = reel_through(250, 1.6, {100, 400});
  double worst = 0;
  ASSERT_EQ(fit_problem(plan.deck, worst), "");
  s = placed_on(songs, 0, plan);
  EXPECT_EQ(s.side[0][0].count, "0008");  // 5 s: c²/250 + c/1.6 = 5 at c = 7.8
  // Past the counter's four digits.
  plan.deck.model = "linear";
  plan.deck.rate = 10;
  s = placed_on(songs_of({900, 200}), 0, plan);
  ASSERT_EQ(s.error, "");
  EXPECT_EQ(s.side[0][1].count, "9070");
  s = placed_on(songs_of({1000, 200}), 0, plan);
  EXPECT_EQ(s.error, "2: \"Song 2\": the counter of deck test would read 10070 at its start, past 9999");
  // Start times of songs after one without a duration are unknown.
  plan.counter = counter_from::time;
  s = placed_on(songs_of({60, -1, 30}), 0, plan);
  EXPECT_EQ(s.side[0][1].count, "0107");
  EXPECT_EQ(s.side[0][2].count, "");
  ASSERT_EQ(s.notes.size(), 1u);
  EXPECT_EQ(s.notes[0], "2: no duration, so the songs after it have no start time");
}

TEST(Settings, DeckTables) {
  auto parse = [](const std::string& text, settings_file& s) {
    pc::result<settings_file> read =
        settings_parse(text, "config.toml", [](std::string_view) { return true; });
    if (read) s = std::move(*read);
    return read.message();
  };
  settings_file s;
  ASSERT_EQ(parse("[deck.bedroom]\nmodel = \"reel\"\ntape = \"C90\"\n"
                  "points = [[0, \"0:00\"], [100, \"2:05\"], [300, \"8:10\"], [500, \"15:40\"]]\n"
                  "[deck.hifi]\nmodel = \"linear\"\nrate = 1.0\n"
                  "[deck.other]\nmodel = \"linear\"\npoints = [[1000, \"16:40\"]]\n",
                  s),
            "");
  ASSERT_EQ(s.decks.size(), 3u);
  settings_file quoted;
  EXPECT_EQ(parse("# caf\xC3\xA9 \"\n[destination.\"cups:Caf\xC3\xA9\"] # \xC3\xA9\npaper = 'a4' # '\n"
                  "[deck.x]\nmodel = \"\"\"linear\n\xC3\xA9\"\"\"\n",
                  quoted).find("past ASCII"),
            std::string::npos);
  EXPECT_EQ(s.decks["bedroom"].tape, "C90");
  EXPECT_GT(s.decks["bedroom"].a, 0);
  EXPECT_EQ(s.decks["hifi"].rate, 1.0);
  EXPECT_EQ(s.decks["other"].rate, 1.0);
  struct bad {
    const char* text;
    const char* said;
  } bads[] = {
      {"[deck.x]\nmodel = \"spiral\"\n", "config.toml:2: deck.x.model: \"reel\" or \"linear\""},
      {"[deck.x]\ntape = \"C9x\"\n", "config.toml:2: deck.x.tape: a tape, \"C90\""},
      {"[deck.x]\npoints = [[100, \"soon\"]]\n", "config.toml:2: deck.x.points: a point is"},
      {"[deck.x]\npoints = [[100, \"2:05\"]]\n", "deck.x: a reel counter needs two points"},
      {"[deck.x]\nspeed = 3\n", "config.toml:2: deck.x.speed: no such setting"},
      {"deck = 3\n", "config.toml:1: deck: tables"},
      // TOML takes characters past ASCII only in quotes and comments.
      {"# caf\xC3\xA9\n[deck.caf\xC3\xA9]\n", "config.toml:2: a character past ASCII outside quotes or a comment"},
      {"per_page = 1 \xC6\xBE\n", "config.toml:1: a character past ASCII"},
  };
  for (const bad& b : bads) {
    settings_file t;
    EXPECT_NE(parse(b.text, t).find(b.said), std::string::npos) << b.text << parse(b.text, t);
  }
}

// deck fit writes its table into the settings file and leaves every other
// line as it was; a second fit of the same deck replaces its table.
TEST(DeckCommand, FitsWritesAndShows) {
  sandbox box;
  std::string env = "XDG_CONFIG_HOME='" + box.path("cfg") + "'";
  const std::string before =
      "# my printer\n"
      "paper = \"a4\"   # the paper of the office\n"
      "\n"
      "[deck.bedroom]\n"
      "model = \"linear\"\n"
      "rate = 2.0\n"
      "# the hifi's own\n"
      "\n"
      "[destination.\"cups:Office\"]\n"
      "offset = [1.5, -2.0]\n";
  ASSERT_EQ(std::system(("mkdir -p '" + box.path("cfg/zentrov") + "'").c_str()), 0);
  box.write("cfg/zentrov/config.toml", before);
  outcome fit = zentrov("deck fit bedroom --tape C90 0=0:00 100=2:05 300=8:10 500=15:40", env, &box);
  ASSERT_EQ(fit.status, 0) << fit.err;
  EXPECT_NE(fit.out.find("deck bedroom (reel, C90): A = "), std::string::npos) << fit.out;
  EXPECT_NE(fit.out.find("s off the curve"), std::string::npos) << fit.out;
  std::string after = box.read("cfg/zentrov/config.toml");
  EXPECT_EQ(after,
            "# my printer\n"
            "paper = \"a4\"   # the paper of the office\n"
            "\n"
            "[deck.bedroom]\n"
            "model = \"reel\"\n"
            "tape = \"C90\"\n"
            "points = [[0, \"0:00\"], [100, \"2:05\"], [300, \"8:10\"], [500, \"15:40\"]]\n"
            "# the hifi's own\n"
            "\n"
            "[destination.\"cups:Office\"]\n"
            "offset = [1.5, -2.0]\n");
  outcome second = zentrov("deck fit hifi --model linear 1000=16:40", env, &box);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(box.read("cfg/zentrov/config.toml"),
            after + "\n[deck.hifi]\nmodel = \"linear\"\npoints = [[1000, \"16:40\"]]\n");
  // Fitted again without --tape: the profile keeps its tape.
  outcome again = zentrov("deck fit bedroom 0=0:00 100=2:05 300=8:10 500=15:40", env, &box);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(box.read("cfg/zentrov/config.toml").find("[deck.bedroom]\nmodel = \"reel\"\ntape = \"C90\"\n"),
            std::string::npos)
      << box.read("cfg/zentrov/config.toml");
  outcome list = zentrov("deck list", env, &box);
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("bedroom\treel\tC90\t"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("hifi\tlinear\t-\trate = 1 a second\t1 point\n"), std::string::npos) << list.out;
  EXPECT_EQ(zentrov("deck show hifi 16:40", env, &box).out, "16:40 = 1000\n");
  EXPECT_EQ(zentrov("deck show hifi 0600", env, &box).out, "0600 = 10:00\n");
  struct refused {
    const char* args;
    int status;
  } refusals[] = {
      {"deck fit bedroom 100", 2},        {"deck fit bedroom 100=soon", 2},
      {"deck fit bedroom 100=2:05", 2},   {"deck fit 'a b' 100=2:05 200=4:30", 2},
      {"deck show nobody 0100", 2},       {"deck show hifi later", 2},
      {"deck fit x --tape D90 1=0:01", 2}, {"deck", 2},
  };
  for (const refused& r : refusals) EXPECT_EQ(zentrov(r.args, env, &box).status, r.status) << r.args;
  // Nothing refused changed the file.
  EXPECT_EQ(box.read("cfg/zentrov/config.toml"),
            after + "\n[deck.hifi]\nmodel = \"linear\"\npoints = [[1000, \"16:40\"]]\n");
}

// A playlist for a C90 through a deck's profile, and back: timing gives
// each song's start within what one counter unit stands for.
TEST(DeckCommand, ImportThenTimingGivesTheStarts) {
  sandbox box;
  std::string env = "XDG_CONFIG_HOME='" + box.path("cfg") + "'";
  ASSERT_EQ(zentrov("deck fit bedroom --tape C90 0=0:00 100=2:05 300=8:10 500=15:40", env, &box).status, 0);
  std::vector<int> seconds;
  std::string list = "#EXTM3U\n";
  for (int i = 0; i < 16; ++i) {
    seconds.push_back(180 + 37 * i % 150);
    list += "#EXTINF:" + std::to_string(seconds.back()) + ",Song " + std::to_string(i + 1) + "\nsong" +
            std::to_string(i) + ".mp3\n";
  }
  box.write("mix.m3u", list);
  outcome imp = zentrov("import --from-m3u mix.m3u --tape C90 --leader 8 --gap 4 --counter deck:bedroom -o MIX.LBL",
                        env, &box);
  ASSERT_EQ(imp.status, 0) << imp.err;
  // With the playlist the label was made from, the lengths are known, so
  // is what is left.
  outcome t = zentrov("timing --json --deck bedroom --from-m3u mix.m3u MIX.LBL", env, &box);
  ASSERT_EQ(t.status, 0) << t.err;
  nlohmann::json j = nlohmann::json::parse(t.out);
  ASSERT_EQ(j.size(), 1u);
  // The profile as the command reads it, for what a unit stands for.
  pc::result<settings_file> s = settings_parse(box.read("cfg/zentrov/config.toml"), "c",
                                               [](std::string_view) { return true; });
  ASSERT_TRUE(s) << s.message();
  const deck_profile& d = s->decks["bedroom"];
  size_t song = 0;
  for (int side = 0; side < 2; ++side) {
    long start = 8;
    const nlohmann::json& songs = j[0]["sides"][static_cast<size_t>(side)]["songs"];
    ASSERT_GT(songs.size(), 0u);
    for (const nlohmann::json& one : songs) {
      double unit = deck_seconds(d, deck_counter(d, start) + 1) - deck_seconds(d, deck_counter(d, start));
      EXPECT_NEAR(one["start_seconds"].get<double>(), start, unit / 2 + 0.5) << one;
      EXPECT_EQ(one["seconds"], seconds[song]) << one;
      start += seconds[song++] + 4;
    }
    long last = songs.back()["start_seconds"], length = songs.back()["seconds"];
    EXPECT_EQ(j[0]["sides"][static_cast<size_t>(side)]["left_seconds"], 2700 - last - length);
  }
  EXPECT_EQ(song, seconds.size());
  // From the label alone the last song's length is not known: no time
  // left is stated.
  outcome alone = zentrov("timing --deck bedroom MIX.LBL", env, &box);
  std::string words = alone.out;
  EXPECT_NE(words.find("Song 1\n"), std::string::npos) << words;
  EXPECT_EQ(words.find("left on a C90 side"), std::string::npos) << words;
  EXPECT_NE(words.find("; its length is not on the label"), std::string::npos) << words;
  nlohmann::json none = nlohmann::json::parse(zentrov("timing --json --deck bedroom MIX.LBL", env, &box).out);
  EXPECT_FALSE(none[0]["sides"][0].contains("left_seconds")) << none;
  EXPECT_TRUE(none[0]["sides"][0]["recorded_seconds"].is_null()) << none;
  box.write("n.txt", "One\nTwo\n");
  ASSERT_EQ(zentrov("import --side-a n.txt -o NONE.LBL", env, &box).status, 0);
  EXPECT_NE(zentrov("timing --counter time NONE.LBL", env, &box).out.find("Side A\n  no counts\n"),
            std::string::npos);
  // Never a guessed deck: with none named the choices are said.
  outcome unnamed = zentrov("timing MIX.LBL", env, &box);
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_NE(unnamed.err.find("--counter time"), std::string::npos) << unnamed.err;
  EXPECT_NE(unnamed.err.find("bedroom"), std::string::npos) << unnamed.err;
  EXPECT_EQ(unnamed.out, "");
  // A profile is for its tape: import refuses it for another, timing says
  // so when --tape differs.
  outcome other = zentrov("import --from-m3u mix.m3u --tape C60 --counter deck:bedroom -o X.LBL", env, &box);
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("deck bedroom was fitted on a C90, not a C60"), std::string::npos) << other.err;
  EXPECT_NE(zentrov("timing --deck bedroom --tape C120 MIX.LBL", env, &box)
                .err.find("deck bedroom was fitted on a C90; its readings are taken as on a C120"),
            std::string::npos);
  // MMSS counts read as a deck's: past the end of its tape, said by song.
  box.write("late.txt", "Early 0100\nLate 5913\n");
  ASSERT_EQ(zentrov("import --side-a late.txt -o LATE.LBL", env, &box).status, 0);
  outcome late = zentrov("timing --counter deck:bedroom LATE.LBL", env, &box);
  EXPECT_EQ(late.status, 0);
  EXPECT_NE(late.err.find("side A song 2: 5913 is"), std::string::npos) << late.err;
  EXPECT_NE(late.err.find("past the end of a C90 side (45:00); no reading this deck could have made"),
            std::string::npos)
      << late.err;
  EXPECT_EQ(late.err.find("song 1:"), std::string::npos) << late.err;
  // A compilation's lines carry their artists; their lengths are still
  // found in the list the label was made from.
  box.write("comp.m3u", "#EXTINF:200,Ann Lee - First\na.mp3\n#EXTINF:100,Bo Diaz - Second\nb.mp3\n");
  ASSERT_EQ(zentrov("import --from-m3u comp.m3u --counter time -o COMP.LBL", env, &box).status, 0);
  nlohmann::json comp =
      nlohmann::json::parse(zentrov("timing --json --counter time --tape C60 --from-m3u comp.m3u COMP.LBL", env, &box).out);
  EXPECT_EQ(comp[0]["sides"][0]["songs"][1]["title"], "Second - Bo Diaz");
  EXPECT_EQ(comp[0]["sides"][0]["left_seconds"], 1800 - 300) << comp;
  // The settings' default deck is used without a word.
  box.write("cfg/zentrov/config.toml",
            "default_deck = \"bedroom\"\n" + box.read("cfg/zentrov/config.toml"));
  outcome dflt = zentrov("timing MIX.LBL", env, &box);
  EXPECT_EQ(dflt.status, 0) << dflt.err;
  EXPECT_EQ(dflt.out, alone.out);
  EXPECT_EQ(zentrov("timing --deck nobody MIX.LBL", env, &box).status, 2);
}

}  // namespace

namespace {

// What is wrong with a tape's name or a counter reading is said as the
// rule it breaks.
TEST(DeckCommand, RefusedTapesAndCountersSayTheRule) {
  sandbox box;
  std::string env = "XDG_CONFIG_HOME='" + box.path("cfg") + "'";
  struct row {
    const char* args;
    const char* says;
  } rows[] = {
      {"deck fit x --tape C241 1=0:01", "--tape C241: a tape is C and its minutes, C2 to C240"},
      {"deck fit x --tape C-90 1=0:01", "--tape C-90: a tape is written C and its minutes with no dash"},
      {"deck fit x 10000=1:00 5=0:05", "10000: a tape counter has four digits, 0000 to 9999"},
      {"timing --counter time --tape C241", "a tape is C and its minutes, C2 to C240"},
      {"import --tracks t.txt --tape C0", "--tape C0: a tape is C and its minutes, C2 to C240"},
  };
  box.write("t.txt", "One 3:00\n");
  for (const row& r : rows) {
    outcome o = zentrov(r.args, env, &box);
    EXPECT_EQ(o.status, 2) << r.args;
    EXPECT_NE(o.err.find(r.says), std::string::npos) << r.args << ": " << o.err;
  }
}

}  // namespace

namespace {

// Twenty fits at once, each of its own deck: every one is in the file.
TEST(DeckCommand, FitsAtOnceKeepEveryDeck) {
  sandbox box;
  std::string cmd = "cd '" + box.dir() + "' && export XDG_CONFIG_HOME='" + box.path("cfg") +
                    "'; for i in $(seq 1 20); do '" + ZENTROV_BINARY +
                    "' deck fit d$i 100=2:05 300=8:10 >/dev/null & done; wait; '" + ZENTROV_BINARY +
                    "' deck list | wc -l";
  EXPECT_EQ(command_output(cmd), "20\n");
}

}  // namespace

namespace {

// import and timing say the same length of a side to the second: one
// rounding rule (the nearest second) for both, with a leader and gaps.
TEST(DeckCommand, ImportAndTimingSayTheSameLength) {
  sandbox box;
  std::string list = "#EXTM3U\n";
  for (int i = 0; i < 20; ++i)
    list += "#EXTINF:" + std::to_string(171 + 53 * i % 97) + ",Song " + std::to_string(i + 1) +
            "\nsong" + std::to_string(i) + ".mp3\n";
  box.write("mix.m3u", list);
  outcome imp = zentrov("import --from-m3u mix.m3u --tape C90 --leader 7 --gap 3 --counter time -o MIX.LBL",
                        "", &box);
  ASSERT_EQ(imp.status, 0) << imp.err;
  outcome t = zentrov("timing --counter time --tape C90 --from-m3u mix.m3u MIX.LBL", "", &box);
  ASSERT_EQ(t.status, 0) << t.err;
  for (const char* side : {"A", "B"}) {
    SCOPED_TRACE(side);
    std::string said = std::string("side ") + side + ": ";
    size_t at = imp.err.find(said);
    ASSERT_NE(at, std::string::npos) << imp.err;
    size_t comma = imp.err.find(", ", at), of = imp.err.find(" of a C90", at);
    std::string length = imp.err.substr(comma + 2, of - comma - 2);
    size_t in = t.out.find(std::string("Side ") + side);
    ASSERT_NE(in, std::string::npos) << t.out;
    EXPECT_NE(t.out.find("recorded " + length + " to the last song's end", in), std::string::npos)
        << length << "\n" << t.out;
  }
}

}  // namespace
