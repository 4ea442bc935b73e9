// The typeset card: its layout as data, the PDF's own text and pixels,
// pictures good and bad, and the cover from import to a CUPS job.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "cups_server.h"
#include "label/label.h"
#include "page/card.h"
#include "page/layout.h"
#include "page/page.h"
#include "page/render.h"
#include "printout/print_layout.h"
#include "settings/settings.h"
#include "test_support.h"

using namespace testing_support;

namespace {

void chunk(std::string& png, const char* type, const std::string& data) {
  auto be = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png += static_cast<char>(v >> s & 0xFF);
  };
  be(static_cast<uint32_t>(data.size()));
  std::string body = std::string(type) + data;
  png += body;
  be(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                 static_cast<uInt>(body.size()))));
}

// A PNG written by hand: 16 bits a channel, RGB; its header may claim a
// size its data never holds.
std::string png16(uint32_t w, uint32_t h, bool with_data = true) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) ihdr += static_cast<char>(v >> s & 0xFF);
  ihdr += std::string("\x10\x02\x00\x00\x00", 5);  // 16 bits, RGB
  chunk(png, "IHDR", ihdr);
  if (with_data) {
    std::string raw;
    for (uint32_t y = 0; y < h; ++y) {
      raw += '\0';
      for (uint32_t x = 0; x < w; ++x) raw += std::string("\xff\xff\x20\x20\x20\x20", 6);
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string z(size, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    z.resize(size);
    chunk(png, "IDAT", z);
  }
  chunk(png, "IEND", "");
  return png;
}

// The renderer's answers as the tests check them: false with why.
bool laid_out(const page::typeset_card& card, page::card_layout& layout, std::string& why) {
  pc::result<page::card_layout> l = page::lay_out_card(card);
  why = l.message();
  if (l) layout = std::move(*l);
  return bool(l);
}

std::shared_ptr<const page::cover_art> decoded(const std::string& bytes, std::string& why) {
  pc::result<std::shared_ptr<const page::cover_art>> art = page::cover_decode(bytes);
  why = art.message();
  return art ? *art : nullptr;
}

const unsigned char red[3] = {230, 20, 20};

std::shared_ptr<const page::cover_art> red_art() {
  std::string why;
  auto art = decoded(jpeg_of(300, 200, red), why);
  EXPECT_TRUE(art) << why;
  return art;
}

// Fourteen songs a side whose titles take two lines, every field full.
label_record crowded_label() {
  label_record l = label_of()
                       .owner("Wilhelmina Worthington-Wexley")
                       .tape_id("9999")
                       .eq("70 uSec CrO")
                       .title_a("Wonderful Worldwide Whirlwinds")
                       .artist_a("The Magnificent Wandering Ba")
                       .title_b("Mammoth Monuments of Memory Mo")
                       .artist_b("Wolfgang Maximilian Wellingt")
                       .date_a("031588")
                       .date_b("121299")
                       .nr_a("Dolby B NR")
                       .nr_b("dbx Type I");
  for (int k = 0; k < song_lines; ++k) {
    char count[5];
    std::snprintf(count, sizeof count, "%04d", 111 * k);
    set_field(l.songs_a[k], "Wandering Winds Over Western W");
    set_field(l.songs_b[k], "Midnight Memories of Monterey");
    set_field(l.counts_a[k], count);
    set_field(l.counts_b[k], count);
  }
  return l;
}

// Every field one word with no blank in it.
label_record unbroken_label() {
  label_record l = crowded_label();
  for (char* f : {l.owner, l.title_a, l.title_b, l.songs_a[0], l.songs_b[13]})
    for (char* p = f; *p; ++p) *p = 'W';
  for (char* f : {l.artist_a, l.artist_b, l.nr_a, l.eq})
    for (char* p = f; *p; ++p) *p = 'M';
  return l;
}

page::typeset_card card_of(const label_record& l, int panels, bool art, bool colours = false) {
  page::typeset_card c;
  c.text = label_card_text(l, "");
  c.look.style = page::card_style::jcard;
  c.look.panels = panels;
  c.look.art_colours = colours;
  if (art) c.art = red_art();
  return c;
}

std::string all_words(const page::card_layout& layout) {
  std::string s;
  for (const page::card_box& b : layout.boxes) s += b.words + "\n";
  return s;
}

page::typeset_card turned(page::typeset_card c, page::front_look front) {
  c.look.front = front;
  return c;
}

// The text boxes of a panel in the order they were set.
std::vector<const page::card_box*> texts_of(const page::card_layout& layout, int panel) {
  std::vector<const page::card_box*> out;
  for (const page::card_box& b : layout.boxes)
    if (b.panel == panel && b.kind == page::card_box::text) out.push_back(&b);
  return out;
}

// Each card's boxes inside their panels and apart, none under 6 pt, for
// labels that are full, unbroken, empty, with and without art, upright
// and across, on three and four panels; a card whose words cannot be set
// at 6 pt is refused with what does not fit and what would.
TEST(CardLayout, EveryTextInsideItsPanelAndApartFromTheRest) {
  label_record blank = label_of();
  struct row {
    const char* name;
    label_record label;
  } rows[] = {{"example", example_label()},
              {"crowded", crowded_label()},
              {"unbroken", unbroken_label()},
              {"blank", blank}};
  for (const row& r : rows)
    for (int panels : {3, 4})
      for (bool art : {false, true})
        for (page::front_look front : {page::front_look::portrait, page::front_look::landscape}) {
          SCOPED_TRACE(std::string(r.name) + " panels " + std::to_string(panels) +
                       (art ? " art" : "") +
                       (front == page::front_look::portrait ? " portrait" : " landscape"));
          page::card_layout layout;
          std::string why;
          bool made = laid_out(turned(card_of(r.label, panels, art), front), layout, why);
          // Fourteen songs a side do not fit the front's lower part, nor
          // a song of thirty W's (one word) the inside flap: said, with
          // the way out where there is one.
          std::string name = r.name;
          if (!made && (name == "unbroken" || (panels == 3 && name == "crowded"))) {
            EXPECT_NE(why.find(panels == 3 ? "would be set under 6 pt (--panels 4 gives the songs a panel"
                                           : "would be set under 6 pt (shorter titles"),
                      std::string::npos)
                << why;
            continue;
          }
          ASSERT_TRUE(made) << why;
          EXPECT_EQ(page::layout_check(layout).message(), "") << all_words(layout);
          ASSERT_EQ(layout.panels.size(), static_cast<size_t>(panels));
          EXPECT_DOUBLE_EQ(layout.panels.back().bottom, page::card_height(panels));
          int arts = 0;
          for (const page::card_box& b : layout.boxes) {
            if (b.kind == page::card_box::text) {
              EXPECT_GE(b.size, page::least_text_size) << b.words;
            }
            if (b.kind != page::card_box::art) continue;
            ++arts;
            EXPECT_EQ(layout.panels[static_cast<size_t>(b.panel)].name, "front");
            // A square, the panel's width upright, its height across.
            EXPECT_NEAR(b.right - b.left, b.bottom - b.top, 1e-6);
          }
          EXPECT_EQ(arts, art ? 1 : 0);
        }
  // The crowded label on three panels is refused, never cut.
  std::string why;
  page::card_layout layout;
  EXPECT_FALSE(laid_out(card_of(crowded_label(), 3, false), layout, why));
  EXPECT_NE(why.find("the songs would be set under 6 pt"), std::string::npos) << why;
}

// The spine on one line at 8 pt or more when it fits, else a line a side
// (6 pt or more), the tape id at its end and larger; the back flap says
// owner, id, dates, noise reduction, eq.
TEST(CardLayout, TheSpineAndTheBackFlap) {
  page::card_layout layout;
  std::string why;
  ASSERT_TRUE(laid_out(card_of(example_label(), 4, false), layout, why)) << why;
  std::vector<const page::card_box*> spine = texts_of(layout, 1), back = texts_of(layout, 0);
  ASSERT_EQ(spine.size(), 3u);
  EXPECT_EQ(spine[0]->words, "0042");
  EXPECT_EQ(spine[1]->words, "Blue Train \u2014 The Quartet");
  EXPECT_EQ(spine[2]->words, "Night Songs \u2014 Various Artists");
  EXPECT_GT(spine[0]->left, std::max(spine[1]->right, spine[2]->right));
  EXPECT_GT(spine[0]->size, spine[1]->size);
  for (const page::card_box* b : spine) {
    EXPECT_GE(b->size, page::least_text_size);
    EXPECT_TRUE(b->bold);
  }
  std::string words;
  for (const page::card_box* b : back) words += b->words + "|";
  EXPECT_EQ(words,
            "Owner: Pat Doe|Tape 0042 \u00b7 Eq 70 uSec|Side A: Recorded 03/15/88 \u00b7 N/R "
            "Dolby B|Side B: N/R DBX|");

  // One side's title and artist alone: one line, 8 pt or more.
  label_record one = example_label();
  std::memcpy(one.title_b, one.title_a, sizeof one.title_b);
  std::memcpy(one.artist_b, one.artist_a, sizeof one.artist_b);
  ASSERT_TRUE(laid_out(card_of(one, 4, false), layout, why)) << why;
  spine = texts_of(layout, 1);
  ASSERT_EQ(spine.size(), 2u);
  EXPECT_EQ(spine[1]->words, "Blue Train \u2014 The Quartet");
  EXPECT_GE(spine[1]->size, 8);
  // Both sides with long, different titles: side B is never dropped.
  ASSERT_TRUE(laid_out(card_of(crowded_label(), 4, false), layout, why)) << why;
  std::string all;
  for (const page::card_box* b : texts_of(layout, 1)) all += b->words + "|";
  EXPECT_NE(all.find("Wonderful Worldwide Whirlwinds"), std::string::npos) << all;
  EXPECT_NE(all.find("Mammoth Monuments of Memory Mo"), std::string::npos) << all;
  // Read from the top down: the same spine turned half a turn.
  page::typeset_card down = card_of(example_label(), 4, false);
  down.look.spine_down = true;
  ASSERT_TRUE(laid_out(down, layout, why)) << why;
  EXPECT_EQ(texts_of(layout, 1)[0]->turn, 2);
  EXPECT_EQ(page::layout_check(layout).message(), "");
}

// The songs of a side in reading order: each its counter (when the side
// has readings), its whole title (its lines joined) and its length.
struct set_song {
  std::string counter, title, length;
  int lines = 0;
  double first_x = 0, rest_x = 0;
};
std::vector<set_song> songs_set(const page::card_layout& layout, int panel, const char* side) {
  std::vector<set_song> out;
  bool in = false;
  for (const page::card_box* b : texts_of(layout, panel)) {
    if (b->bold) {
      in = b->words == side || (in && b->words.find(':') != std::string::npos);
      continue;
    }
    if (!in) continue;
    const std::string& w = b->words;
    bool counter = w.size() == 4 && w.find_first_not_of("0123456789") == std::string::npos;
    bool length = w.find(':') != std::string::npos && w.find_first_not_of("0123456789:") == std::string::npos;
    if (counter || (length && (out.empty() || !out.back().length.empty() || !out.back().title.empty()))) {
      if (counter || out.empty() || !out.back().title.empty()) out.emplace_back();
    }
    if (counter) {
      out.back().counter = w;
    } else if (length) {
      out.back().length = w;
    } else {
      if (out.empty()) out.emplace_back();
      set_song& s = out.back();
      (s.lines == 0 ? s.first_x : s.rest_x) = b->x;
      s.title += (s.title.empty() ? "" : " ") + w;
      ++s.lines;
    }
  }
  return out;
}

// Fourteen songs a side with two-line titles: every title whole, each
// with its counter reading, upright and across; a wrapped line indented
// under its title, so that songs never run together.
TEST(CardLayout, FourteenLongTitlesASideStayWhole) {
  for (page::front_look front : {page::front_look::portrait, page::front_look::landscape}) {
    page::card_layout layout;
    std::string why;
    ASSERT_TRUE(laid_out(turned(card_of(crowded_label(), 4, true), front), layout, why)) << why;
    EXPECT_EQ(page::layout_check(layout).message(), "");
    for (const char* side : {"Side A", "Side B"}) {
      std::vector<set_song> songs = songs_set(layout, 3, side);
      ASSERT_EQ(songs.size(), 14u) << all_words(layout);
      for (int k = 0; k < 14; ++k) {
        char count[5];
        std::snprintf(count, sizeof count, "%04d", 111 * k);
        const set_song& s = songs[static_cast<size_t>(k)];
        EXPECT_EQ(s.counter, count);
        EXPECT_EQ(s.title, std::string(side) == "Side A" ? "Wandering Winds Over Western W"
                                                        : "Midnight Memories of Monterey");
        if (s.lines > 1) {
          EXPECT_GT(s.rest_x, s.first_x);
        }
      }
    }
  }
  // Without counter readings the titles start at the column's edge, and a
  // side alone has the panel's whole width.
  page::typeset_card c = card_of(example_label(), 4, false);
  c.look.front = page::front_look::landscape;
  c.text.songs_a = {{"", "A Rather Long Song Title That Would Wrap In Half A Panel", 200},
                    {"", "Short", 61}};
  page::card_layout layout;
  std::string why;
  ASSERT_TRUE(laid_out(c, layout, why)) << why;
  std::vector<set_song> songs = songs_set(layout, 3, "Side A");
  ASSERT_EQ(songs.size(), 2u) << all_words(layout);
  double widest = 0;
  for (const page::card_box* b : texts_of(layout, 3)) widest = std::max(widest, b->right);
  EXPECT_GT(widest, page::card_width * 0.75) << all_words(layout);
  EXPECT_EQ(songs[0].length, "3:20");
  EXPECT_EQ(songs[1].length, "1:01");
  EXPECT_NEAR(songs[0].first_x, page::safe_from_trim, 1e-6);
  EXPECT_NE(all_words(layout).find("\n4:21\n"), std::string::npos) << "the side's total";
}

// Every card shape: three to five panels, the long back flap, the
// templates by name and a card of one's own; each laid out with its boxes
// in their panels' safe zones. A fifth panel takes side B's songs when
// the fourth cannot hold both, else the recording's details.
TEST(CardLayout, EveryShapeAndTheFifthPanel) {
  std::vector<std::pair<std::string, page::card_look>> shapes;
  for (int panels : {3, 4, 5})
    for (bool long_back : {false, true}) {
      page::card_look look;
      look.panels = panels;
      look.long_back = long_back;
      shapes.emplace_back(std::to_string(panels) + (long_back ? " long" : " short"), look);
    }
  for (const page::card_template& t : page::card_templates()) {
    page::card_look look;
    for (double in : t.inches) look.shape.push_back(in * 72);
    look.panels = static_cast<int>(look.shape.size());
    shapes.emplace_back(t.name, look);
  }
  page::card_look six;
  six.shape = {0.75 * 72, 0.4 * 72, 2.5 * 72, 2.5 * 72, 2.2 * 72, 1.5 * 72};
  six.panels = 6;
  shapes.emplace_back("six of one's own", six);
  for (const auto& [name, look] : shapes)
    for (bool art : {false, true})
      for (const page::card_theme& theme : page::card_themes()) {
      SCOPED_TRACE(name + (art ? " art " : " ") + theme.name);
      page::typeset_card c = card_of(example_label(), look.panels, art);
      c.look.panels = look.panels;
      c.look.long_back = look.long_back;
      c.look.shape = look.shape;
      c.look.theme = theme.name;
      page::card_layout layout;
      std::string why;
      ASSERT_TRUE(laid_out(c, layout, why)) << why;
      EXPECT_EQ(page::layout_check(layout).message(), "") << all_words(layout);
      // The theme: its colours, its band under the spine, its spine's
      // least size.
      for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(layout.background[k], theme.paper[k]);
      int bands = 0;
      for (const page::card_box& b : layout.boxes) {
        if (b.kind == page::card_box::fill) ++bands;
        if (b.kind == page::card_box::text && b.panel == 1) {
          EXPECT_GE(b.size, theme.spine_least) << b.words;
          if (theme.band[0] >= 0) {
            EXPECT_DOUBLE_EQ(b.colour[0], theme.band_ink[0]);
          }
        }
      }
      EXPECT_EQ(bands, theme.band[0] >= 0 ? 1 : 0);
      std::vector<double> heights = page::panel_heights(c.look);
      ASSERT_EQ(layout.panels.size(), heights.size());
      EXPECT_NEAR(layout.panels.back().bottom, page::card_height(c.look), 1e-9);
      EXPECT_NEAR(layout.panels[0].bottom, look.long_back ? 72 : heights[0], 1e-9);
    }
  // The fifth panel: the details when the songs fit the fourth...
  page::typeset_card five = card_of(example_label(), 5, false);
  five.text.songs_a = {{"0000", "Moment's Notice", 550}};
  page::card_layout layout;
  std::string why;
  ASSERT_TRUE(laid_out(five, layout, why)) << why;
  std::string fifth;
  for (const page::card_box* b : texts_of(layout, 4)) fifth += b->words + "|";
  EXPECT_NE(fifth.find("Side A recorded|03/15/88|"), std::string::npos) << fifth;
  EXPECT_NE(fifth.find("Side A noise reduction|Dolby B|"), std::string::npos) << fifth;
  EXPECT_NE(fifth.find("Side A length|9:10 (1 song)|"), std::string::npos) << fifth;
  EXPECT_EQ(page::layout_check(layout).message(), "");
  // ...side B's songs when both do not fit the fourth.
  page::typeset_card full = card_of(crowded_label(), 5, false);
  full.look.front = page::front_look::landscape;
  for (pc::card_song& song : full.text.songs_b) song.title = "Mmmm Wwww Mmmm Wwww Mmmm Wwww";
  ASSERT_TRUE(laid_out(full, layout, why)) << why;
  EXPECT_EQ(page::layout_check(layout).message(), "");
  EXPECT_EQ(songs_set(layout, 3, "Side A").size(), 14u) << all_words(layout);
  EXPECT_EQ(songs_set(layout, 4, "Side B").size(), 14u) << all_words(layout);
  EXPECT_TRUE(songs_set(layout, 3, "Side B").empty());
}

// Fourteen songs a side with names longer than the label's fields and
// their lengths, upright: every name whole, every length and both totals,
// none of the label's own shorter fields needed.
TEST(CardLayout, FourteenWholeNamesAndLengthsASide) {
  page::typeset_card c = card_of(example_label(), 4, true);
  c.look.front = page::front_look::portrait;
  auto own = std::make_shared<page::card_text>(c.text);
  c.text.songs_a.clear();
  c.text.songs_b.clear();
  own->songs_a.clear();
  own->songs_b.clear();
  for (int k = 0; k < 14; ++k) {
    std::string name = "Song Number " + std::to_string(k + 1) + " (2011 Remaster) - The Band";
    c.text.songs_a.push_back({"", name, 200 + k});
    c.text.songs_b.push_back({"", "B " + name, 180 + k});
    own->songs_a.push_back({"", name.substr(0, 30), -1});
    own->songs_b.push_back({"", ("B " + name).substr(0, 30), -1});
  }
  c.text.label_own = own;
  page::card_layout layout;
  std::string why;
  ASSERT_TRUE(laid_out(c, layout, why)) << why;
  EXPECT_EQ(page::layout_check(layout).message(), "");
  EXPECT_TRUE(layout.notes.empty()) << layout.notes[0];
  for (const char* side : {"Side A", "Side B"}) {
    std::vector<set_song> songs = songs_set(layout, 3, side);
    ASSERT_EQ(songs.size(), 14u) << all_words(layout);
    for (int k = 0; k < 14; ++k) {
      const pc::card_song& want = (std::string(side) == "Side A" ? c.text.songs_a : c.text.songs_b)[k];
      EXPECT_EQ(songs[static_cast<size_t>(k)].title, want.title);
      EXPECT_EQ(songs[static_cast<size_t>(k)].length, pc::length_words(want.seconds));
    }
  }
  std::string words = all_words(layout);
  EXPECT_NE(words.find("\n48:11\n"), std::string::npos) << "side A's total";
  EXPECT_NE(words.find("\n43:31\n"), std::string::npos) << "side B's total";
}

// A title too long for three lines at the largest size is set smaller,
// whole, never cut inside a word.
TEST(CardLayout, ATitleTooLongIsSetSmallerNotCut) {
  page::typeset_card c = card_of(example_label(), 4, false);
  c.text.songs_a = {{"0000", "Wwww Wwww Wwww Wwww Wwww Wwww Wwww Wwww Wwww Wwww Wwww Wwww Wwww "
                             "Wwww Wwww Wwww Wwww Wwww Wwww Wwww"}};
  page::card_layout layout;
  std::string why;
  ASSERT_TRUE(laid_out(c, layout, why)) << why;
  EXPECT_EQ(page::layout_check(layout).message(), "");
  std::vector<set_song> songs = songs_set(layout, 3, "Side A");
  ASSERT_EQ(songs.size(), 1u);
  EXPECT_EQ(songs[0].title, c.text.songs_a[0].title);
  EXPECT_LE(songs[0].lines, 3);
  for (const page::card_box* b : texts_of(layout, 3)) {
    if (!b->bold) {
      EXPECT_LT(b->size, 10);
    }
  }
}

// The whole names of a long form where they fit; where they do not at
// 6 pt, the label's own shorter fields with a note; where those do not
// either, a refusal naming what does not fit. A text with letters the
// font has not is set from the label's own (spelt in Latin letters).
TEST(CardLayout, WholeNamesWhereTheyFitTheLabelsOwnWhereNot) {
  page::typeset_card c = card_of(example_label(), 4, false);
  auto own = std::make_shared<page::card_text>(c.text);
  c.text.title_a = "Blue Train (Remastered 2003, Bonus Tracks)";
  c.text.label_own = own;
  page::card_layout layout;
  std::string why;
  ASSERT_TRUE(laid_out(c, layout, why)) << why;
  EXPECT_NE(all_words(layout).find("Remastered"), std::string::npos);
  EXPECT_TRUE(layout.notes.empty()) << layout.notes[0];
  // Ten lines of giant words: the label's own titles, said.
  c.text.songs_a = {{"0001", std::string(200, 'W')}};
  ASSERT_TRUE(laid_out(c, layout, why)) << why;
  EXPECT_EQ(all_words(layout).find("Remastered"), std::string::npos);
  ASSERT_EQ(layout.notes.size(), 1u);
  EXPECT_NE(layout.notes[0].find("the label's own shorter ones"), std::string::npos);
  // Letters DejaVu Sans has not.
  c.text = *own;
  c.text.title_a = "\u5742\u672c\u9f8d\u4e00";
  c.text.label_own = own;
  ASSERT_TRUE(laid_out(c, layout, why)) << why;
  EXPECT_EQ(all_words(layout).find("\u5742"), std::string::npos);
  c.text = *own;
  // No shorter fields to fall back on: refused.
  c.text.label_own.reset();
  c.text.songs_a = {{"0001", std::string(200, 'W')}};
  EXPECT_FALSE(laid_out(c, layout, why));
  EXPECT_NE(why.find("songs would be set under 6 pt"), std::string::npos) << why;
  // A font that is not there: a note naming the one used.
  c = card_of(example_label(), 4, false);
  c.look.font = "No Such Typeface Anywhere";
  ASSERT_TRUE(laid_out(c, layout, why)) << why;
  ASSERT_FALSE(layout.notes.empty());
  EXPECT_NE(layout.notes[0].find("no font \u201CNo Such Typeface Anywhere\u201D: the card is set in "),
            std::string::npos)
      << layout.notes[0];
}

// --colors art: the background the art's own colour, the text the one of
// black and white that reads on it (at least 4.5 : 1).
TEST(CardLayout, ColoursFromTheArtKeepTheTextReadable) {
  for (const unsigned char* rgb : {red, (const unsigned char*)"\x10\x10\x60", (const unsigned char*)"\xf0\xe0\x40"}) {
    std::string why;
    page::typeset_card c = card_of(example_label(), 4, false, true);
    c.art = decoded(jpeg_of(64, 64, rgb), why);
    ASSERT_TRUE(c.art) << why;
    page::card_layout layout;
    ASSERT_TRUE(laid_out(c, layout, why));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(layout.background[k], rgb[k] / 255.0, 0.03);
    EXPECT_GE(page::contrast_ratio(layout.background, layout.ink), 4.5);
  }
}

struct word_box {
  double x0, y0, x1, y1;
  std::string word;
};

// The words of a PDF's first page as pdftotext -bbox has them.
std::vector<word_box> pdf_words(const std::string& pdf) {
  std::string html = command_output("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -");
  std::vector<word_box> words;
  for (size_t at = 0; (at = html.find("<word ", at)) != std::string::npos;) {
    word_box w{};
    size_t end = html.find("</word>", at);
    std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                &w.x0, &w.y0, &w.x1, &w.y1);
    size_t gt = html.find('>', at);
    w.word = html.substr(gt + 1, end - gt - 1);
    words.push_back(w);
    at = end;
  }
  return words;
}

// Where the card stands on the sheet: at the printer's block's corner.
page::box card_place(const label_record& l) {
  std::vector<page::printed_sheet> sheets = page::escp_sheets(printout_of(l));
  page::box b{};
  EXPECT_TRUE(page::ink_box(sheets.at(0), b));
  return b;
}

// The PDF as a reader sees it, on Letter and on A4: every word inside one
// panel of the card and clear of every other word.
TEST(CardPdf, EveryWordOfThePdfInsideAPanelAndApart) {
  for (const char* paper : {"letter", "a4"}) {
    for (int panels : {3, 4}) {
      SCOPED_TRACE(std::string(paper) + " " + std::to_string(panels));
      sandbox box;
      label_record l = crowded_label();
      box.write("T.LBL", label_file_text(l));
      box.write("T.JPG", jpeg_of(400, 400, red));
      outcome o = zentrov("export --style jcard --panels " + std::to_string(panels) +
                              " --paper " + paper + " T.LBL -o t.pdf",
                          "", &box);
      if (panels == 3) {
        // Its fourteen songs a side do not fit under the front's title.
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "zentrov: T.LBL: the songs would be set under 6 pt (--panels 4 gives the "
                         "songs a panel of their own); no card made\n");
        EXPECT_FALSE(box.exists("t.pdf"));
        // Printed: the same words, nothing sent, no word of a printer.
        outcome p = zentrov("print --style jcard --panels 3 --to pdf:p.pdf T.LBL", "", &box);
        EXPECT_EQ(p.status, 1);
        EXPECT_EQ(p.err, o.err);
        EXPECT_FALSE(box.exists("p.pdf"));
        continue;
      }
      ASSERT_EQ(o.status, 0) << o.err;
      // Sixty letters of each side's title and artist have no room on one
      // line of the spine: said.
      EXPECT_EQ(o.err, "zentrov: T.LBL: the spine has the titles without their artists: both do "
                       "not fit\n");
      page::box at = card_place(l);
      std::vector<double> edges = {0, page::back_flap_height,
                                   page::back_flap_height + page::spine_height,
                                   page::back_flap_height + page::spine_height + page::front_height};
      if (panels == 4) edges.push_back(page::card_height(4));
      std::vector<word_box> words = pdf_words(box.path("t.pdf"));
      ASSERT_GT(words.size(), 60u);
      const double slack = 1.0;  // the reader's boxes are its own fonts' heights
      for (size_t i = 0; i < words.size(); ++i) {
        const word_box& w = words[i];
        SCOPED_TRACE(w.word);
        EXPECT_GE(w.x0, at.left - slack);
        EXPECT_LE(w.x1, at.left + page::card_width + slack);
        bool in_one = false;
        for (size_t k = 0; k + 1 < edges.size(); ++k)
          in_one |= w.y0 >= at.top + edges[k] - slack && w.y1 <= at.top + edges[k + 1] + slack;
        EXPECT_TRUE(in_one) << w.y0 - at.top << " " << w.y1 - at.top;
        for (size_t j = 0; j < i; ++j) {
          const word_box& o2 = words[j];
          bool overlap = w.x0 < o2.x1 - 0.5 && o2.x0 < w.x1 - 0.5 && w.y0 < o2.y1 - 1.2 &&
                         o2.y0 < w.y1 - 1.2;
          EXPECT_FALSE(overlap) << "with " << o2.word;
        }
      }
    }
  }
}

// A cover w by h: blue, its top left corner red and its bottom right
// green (a twentieth of each side), as a PNG.
std::string cornered_png(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, w / 20.0, h / 20.0);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_rectangle(cr, w - w / 20.0, h - h / 20.0, w / 20.0, h / 20.0);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(
      s,
      [](void* out, const unsigned char* data, unsigned int n) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(s);
  return png;
}

// The pixels of one colour in a raster of a PDF, a pixel a point: how
// many, and the box around them.
struct colour_found {
  long count = 0;
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
};
std::map<char, colour_found> colours_in(const sandbox& box, const std::string& pdf) {
  std::map<char, colour_found> found;
  std::string stem = box.path(pdf.substr(0, pdf.find('.')));
  EXPECT_EQ(std::system(("pdftoppm -png -r 72 -singlefile '" + box.path(pdf) + "' '" + stem + "'")
                            .c_str()),
            0);
  cairo_surface_t* s = cairo_image_surface_create_from_png((stem + ".png").c_str());
  EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* px = cairo_image_surface_get_data(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = px + static_cast<size_t>(y) * stride + 4 * static_cast<size_t>(x);
      char c = p[2] > 200 && p[1] < 60 && p[0] < 60   ? 'r'
               : p[1] > 200 && p[2] < 60 && p[0] < 60 ? 'g'
               : p[0] > 200 && p[1] < 60 && p[2] < 60 ? 'b'
                                                      : 0;
      if (!c) continue;
      colour_found& f = found[c];
      ++f.count;
      f.left = std::min(f.left, x + 0.0);
      f.top = std::min(f.top, y + 0.0);
      f.right = std::max(f.right, x + 1.0);
      f.bottom = std::max(f.bottom, y + 1.0);
    }
  cairo_surface_destroy(s);
  return found;
}

// The whole cover inside the front, as the reader holds the case: upright
// (a square the panel's width, turned with the text) or across (a square
// of its height at one side); a picture that is not square whole on its
// own colour (fit) or cropped where the focus says (fill). Its corners'
// colours say which part of it is shown, and which way up.
TEST(CardPdf, TheWholeCoverInsideTheFrontAsTheCaseIsHeld) {
  struct row {
    const char* name;
    int w, h;
    const char* options;
    bool red, green;        // which corners are seen
    double red_x, red_y;    // where red is in the square (0 left/top, 1 right/bottom)
  } rows[] = {
      {"square upright", 400, 400, "", true, true, 1, 0},
      {"square across", 400, 400, "--front landscape", true, true, 0, 0},
      {"square across at the right", 400, 400, "--front landscape --cover-side right", true, true, 0, 0},
      {"wide fitted", 800, 400, "--front landscape", true, true, 0, 0.25},
      {"tall fitted", 400, 800, "--front landscape", true, true, 0.25, 0},
      {"wide filled", 800, 400, "--front landscape --cover-fit fill", false, false, 0, 0},
      {"tall filled from the top", 400, 800, "--front landscape --cover-fit fill --cover-focus top",
       true, false, 0, 0},
      {"tall filled upright at 0,1", 400, 800, "--cover-fit fill --cover-focus 0,1", false, true, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox box;
    box.write("T.LBL", label_file_text(example_label()));
    box.write("T.PNG", cornered_png(r.w, r.h));
    outcome o = zentrov(std::string("export --style jcard --paper letter ") + r.options +
                            " T.LBL -o t.pdf",
                        "", &box);
    ASSERT_EQ(o.status, 0) << o.err;
    page::box at = card_place(example_label());
    double front = at.top + page::back_flap_height + page::spine_height;
    bool upright = std::string(r.options).find("landscape") == std::string::npos;
    bool right = std::string(r.options).find("right") != std::string::npos;
    // The square on the sheet.
    double side = upright ? page::card_width - (page::card_width - page::front_height) : page::front_height;
    double sq_left = upright || right ? at.left + page::card_width - side : at.left;
    double sq_top = front;
    std::map<char, colour_found> found = colours_in(box, "t.pdf");
    for (char c : {'r', 'g', 'b'}) {
      if (!found.count(c)) continue;
      const colour_found& f = found[c];
      EXPECT_GE(f.left, sq_left - 1) << c;
      EXPECT_LE(f.right, sq_left + side + 1) << c;
      EXPECT_GE(f.top, sq_top - 1) << c;
      EXPECT_LE(f.bottom, sq_top + side + 1) << c;
    }
    ASSERT_TRUE(found.count('b'));
    EXPECT_EQ(found.count('r') > 0, r.red);
    EXPECT_EQ(found.count('g') > 0, r.green);
    if (r.red && found.count('r')) {
      // Where the reader's top left corner of the picture is on the card.
      const colour_found& red_at = found['r'];
      double cx = ((red_at.left + red_at.right) / 2 - sq_left) / side;
      double cy = ((red_at.top + red_at.bottom) / 2 - sq_top) / side;
      EXPECT_NEAR(cx, r.red_x, 0.06) << cy;
      EXPECT_NEAR(cy, r.red_y, 0.06) << cx;
    }
    if (r.red && r.green && std::string(r.name).find("square") != std::string::npos) {
      // The whole square: blue, red and green make up its area.
      long all = found['r'].count + found['g'].count + found['b'].count;
      EXPECT_GT(all, static_cast<long>(0.95 * side * side));
    }
  }
}

// The same input, the same PDF; the JPEG as it came; the printer's block
// as it always was.
TEST(CardPdf, TheSameBytesEveryTime) {
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  box.write("T.JPG", jpeg_of(500, 300, red));
  outcome a = zentrov("export --style jcard T.LBL -o a.pdf", "", &box);
  outcome b = zentrov("export --style jcard T.LBL -o b.pdf", "", &box);
  ASSERT_EQ(a.status + b.status, 0);
  EXPECT_EQ(box.read("a.pdf"), box.read("b.pdf"));
  EXPECT_NE(box.read("a.pdf").find("/DCTDecode"), std::string::npos) << "the JPEG as it came";
  // The block: the same bytes with --style block as without.
  outcome plain = zentrov("export T.LBL -o plain.pdf", "", &box);
  outcome block = zentrov("export --style block T.LBL -o block.pdf", "", &box);
  ASSERT_EQ(plain.status + block.status, 0);
  EXPECT_EQ(box.read("plain.pdf"), box.read("block.pdf"));
  EXPECT_NE(box.read("plain.pdf"), box.read("a.pdf"));
}

// Pictures that are none, too large, cut short or hostile: a message
// naming the file, the card made without art; status 1 when --cover gave
// it, 0 with a note when it was found beside the label. CMYK JPEGs and
// 16-bit PNGs are pictures.
TEST(CardCover, BadPicturesAreSaidAndTheCardGoesWithoutThem) {
  std::string good = jpeg_of(40, 30, red);
  std::string huge = good;
  // The frame header's height and width (SOF0: FF C0, length, precision).
  size_t sof = huge.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  huge.replace(sof + 5, 4, std::string("\x75\x30\x75\x30", 4));  // 30000 x 30000
  // A Huffman table that claims more codes than there can be.
  std::string hostile = good;
  size_t dht = hostile.find("\xff\xc4");
  ASSERT_NE(dht, std::string::npos);
  hostile.replace(dht + 5, 16, std::string(16, '\xff'));
  struct row {
    const char* name;
    std::string bytes;
    const char* said;  // "" a picture that shows
  } rows[] = {
      {"text", "no picture in here", "neither a PNG nor a JPEG picture"},
      {"cut", good.substr(0, good.size() / 2), "not a JPEG the card can show"},
      {"huge", huge, "30000 x 30000 pixels; at most 40 megapixels"},
      {"png-huge", png16(30000, 30000, false), "30000 x 30000 pixels; at most 40 megapixels"},
      {"png-cut", png16(40, 30).substr(0, png16(40, 30).size() - 20),
       "not a PNG the card can show (the file ends too soon)"},
      {"hostile", hostile, "not a JPEG the card can show"},
      {"empty", "", "neither a PNG nor a JPEG picture"},
      {"cmyk", jpeg_of(40, 30, red, true), ""},
      {"png16", png16(40, 30), ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox box;
    box.write("T.LBL", label_file_text(example_label()));
    box.write("pic", r.bytes);
    outcome given = zentrov("export --style jcard --cover pic T.LBL -o given.pdf", "", &box);
    EXPECT_TRUE(box.exists("given.pdf"));
    box.write("T.JPG", r.bytes);
    outcome beside = zentrov("export --style jcard T.LBL -o beside.pdf", "", &box);
    EXPECT_TRUE(box.exists("beside.pdf"));
    if (!*r.said) {
      EXPECT_EQ(given.status, 0) << given.err;
      EXPECT_EQ(given.err, "");
      EXPECT_EQ(beside.err, "");
      EXPECT_NE(command_output("pdfimages -list '" + box.path("beside.pdf") + "'").find(" 40 "),
                std::string::npos);
      continue;
    }
    EXPECT_EQ(given.status, 1);
    EXPECT_EQ(given.err.rfind("zentrov: pic: ", 0), 0u) << given.err;
    EXPECT_NE(given.err.find(r.said), std::string::npos) << given.err;
    EXPECT_NE(given.err.find("; the card goes without it"), std::string::npos) << given.err;
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_EQ(beside.err.rfind("zentrov: T.JPG: ", 0), 0u) << beside.err;
    EXPECT_NE(beside.err.find(r.said), std::string::npos) << beside.err;
  }
}

// What is under a cover's name and is no file to read: a FIFO is never
// waited on, a link beside the label is never followed, 200 MB is not read.
TEST(CardCover, FifosLinksAndGiantFilesAreRefusedAtOnce) {
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  box.write("other.jpg", jpeg_of(20, 20, red));
  ASSERT_EQ(::mkfifo(box.path("T.JPG").c_str(), 0600), 0);
  outcome fifo = zentrov("export --style jcard T.LBL -o a.pdf", "", &box);
  EXPECT_EQ(fifo.status, 0);
  EXPECT_EQ(fifo.err, "zentrov: T.JPG: not a picture file; the card goes without it\n");
  ::unlink(box.path("T.JPG").c_str());
  ASSERT_EQ(::symlink(box.path("other.jpg").c_str(), box.path("T.JPG").c_str()), 0);
  outcome link = zentrov("export --style jcard T.LBL -o a.pdf", "", &box);
  EXPECT_EQ(link.err,
            "zentrov: T.JPG: a link; a cover found by its name is never followed; the card goes "
            "without it\n");
  // Given by the user, a link is what they meant.
  outcome given = zentrov("export --style jcard --cover T.JPG T.LBL -o a.pdf", "", &box);
  EXPECT_EQ(given.status, 0);
  EXPECT_EQ(given.err, "");
  ASSERT_EQ(::truncate(box.path("other.jpg").c_str(), 200 << 20), 0);
  outcome giant = zentrov("export --style jcard --cover other.jpg T.LBL -o a.pdf", "", &box);
  EXPECT_EQ(giant.status, 1);
  EXPECT_EQ(giant.err, "zentrov: other.jpg: larger than 50 MB; the card goes without it\n");
}

// A folder of FLAC files with a front cover in one of them: import
// writes it beside the label, print --style jcard finds it there and the
// private CUPS server gets a card with the picture and the songs.
TEST(CardImport, EmbeddedArtImportedAndPrintedToCups) {
  cups_server server;
  ASSERT_EQ(server.failure(), "") << "the private cupsd did not start";
  server.add_queue("q");
  sandbox box;
  ASSERT_EQ(std::system(("mkdir -p '" + box.path("music/Rumours") + "'").c_str()), 0);
  std::string front = jpeg_of(1500, 1500, red), back = jpeg_of(10, 10, red);
  box.write("front.jpg", front);
  box.write("back.jpg", back);
  for (int i = 1; i <= 3; ++i) {
    std::string name = "music/Rumours/" + std::to_string(i) + ".flac";
    std::string cmd = "cd '" + box.dir() + "' && head -c 32000 /dev/zero | flac -s --force-raw-format "
                      "--endian=little --sign=signed --channels=1 --bps=16 --sample-rate=8000 -o '" +
                      name + "' - && metaflac --set-tag=TITLE=Song" + std::to_string(i) +
                      " --set-tag=ARTIST='Fleetwood Mac' --set-tag=ALBUM=Rumours --set-tag=TRACKNUMBER=" +
                      std::to_string(i) + " '" + name + "'";
    // The second file has the back cover first, then the front.
    if (i == 2)
      cmd += " && metaflac '--import-picture-from=4||||back.jpg' '--import-picture-from=3||||front.jpg' '" +
             name + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  outcome imp = zentrov("import --from-dir music/Rumours", "", &box);
  ASSERT_EQ(imp.status, 0) << imp.err;
  EXPECT_EQ(imp.out, "RUMOURS.LBL\n");
  ASSERT_TRUE(box.exists("RUMOURS.JPG")) << imp.err;
  EXPECT_EQ(box.read("RUMOURS.JPG"), front);
  std::string out = command_output("cd '" + box.dir() + "' && CUPS_SERVER='" + server.socket() +
                                   "' " + ZENTROV_BINARY +
                                   " print --style jcard --paper a4 --to cups:q RUMOURS.LBL 2>&1");
  EXPECT_EQ(out, "");
  std::string pdf = server.job(1);
  ASSERT_FALSE(pdf.empty()) << server.log();
  box.write("job.pdf", pdf);
  EXPECT_NE(command_output("pdfinfo '" + box.path("job.pdf") + "'").find("595.276 x 841.89"),
            std::string::npos);
  std::string text = command_output("pdftotext '" + box.path("job.pdf") + "' -");
  for (const char* want : {"Rumours \u2014 Fleetwood Mac", "Song1", "Song3", "Side A"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_NE(command_output("pdfimages -list '" + box.path("job.pdf") + "'").find("1500  1500"),
            std::string::npos);

  // No picture in the files: the folder's cover.png.
  sandbox plain;
  ASSERT_EQ(std::system(("mkdir -p '" + plain.path("album") + "' && cp '" + box.path("music/Rumours/1.flac") +
                         "' '" + plain.path("album/") + "'").c_str()),
            0);
  plain.write("album/Cover.PNG", png16(8, 8));  // found in any case
  outcome folder = zentrov("import --from-dir album -o ALBUM.LBL", "", &plain);
  ASSERT_EQ(folder.status, 0) << folder.err;
  EXPECT_EQ(plain.read("ALBUM.PNG"), png16(8, 8));
  // A folder's cover that is a link (planted in a shared folder) is never
  // followed: no picture is taken from it.
  ::unlink(plain.path("album/Cover.PNG").c_str());
  plain.write("elsewhere.png", png16(4, 4));
  ASSERT_EQ(::symlink(plain.path("elsewhere.png").c_str(), plain.path("album/cover.png").c_str()), 0);
  outcome linked = zentrov("import --from-dir album -o LINKED.LBL", "", &plain);
  ASSERT_EQ(linked.status, 0) << linked.err;
  EXPECT_FALSE(plain.exists("LINKED.PNG"));
}

}  // namespace

namespace {

// The card's settings: checked as every other key, and a destination's
// table over the file's own, the command line over both.
TEST(CardSettings, TheFileChoosesTheCardAndTheCommandLineWins) {
  auto parse = [](const std::string& text, settings_file& s) {
    pc::result<settings_file> read =
        settings_parse(text, "config.toml", [](std::string_view) { return true; });
    if (read) s = std::move(*read);
    return read.message();
  };
  settings_file s;
  ASSERT_EQ(parse("style = \"jcard\"\npanels = 3\ncolors = \"art\"\nfont = \"DejaVu Serif\"\n"
                  "[destination.\"pdf:b.pdf\"]\nstyle = \"block\"\n",
                  s),
            "");
  EXPECT_EQ(s.page.style, "jcard");
  EXPECT_EQ(s.page.panels, 3);
  EXPECT_EQ(s.page.colors, "art");
  EXPECT_EQ(s.page.font, "DejaVu Serif");
  EXPECT_EQ(s.destinations["pdf:b.pdf"].style, "block");
  struct bad {
    const char* text;
    const char* said;
  } bads[] = {
      {"style = \"fancy\"\n", "config.toml:1: style: \"block\", \"jcard\", \"shell\" or \"spine\""},
      {"panels = 6\n", "config.toml:1: panels: 3, 4 or 5"},
      {"back = \"tall\"\n", "config.toml:1: back: \"short\" (0.625 in) or \"long\" (1 in)"},
      {"[card]\npanels = [1.0, 0.5, 2.5]\n", "config.toml:2: card.panels: 4 to 6 panels"},
      {"[card]\npanels = [1.0, 0.5, 2.5, 3.5]\n", "config.toml:2: card.panels: each panel 0.3 to 3 in"},
      {"[card]\npanels = [1.0, 0.5, 2.5, \"2\"]\n", "config.toml:2: card.panels: each panel 0.3 to 3 in"},
      {"[card]\nunit = \"cm\"\npanels = [1, 1, 1, 1]\n", "config.toml:2: card.unit: \"in\" or \"mm\""},
      {"[card]\nheight = 3\n", "config.toml:2: card.height: no such setting (panels, unit)"},
      {"colors = 1\n", "config.toml:1: colors: \"plain\" or \"art\""},
      {"font = \"\"\n", "config.toml:1: font: a font's family"},
  };
  for (const bad& b : bads) {
    settings_file t;
    EXPECT_NE(parse(b.text, t).find(b.said), std::string::npos) << b.text << parse(b.text, t);
  }

  sandbox box;
  std::string env = "XDG_CONFIG_HOME='" + box.path("cfg") + "'";
  ASSERT_EQ(std::system(("mkdir -p '" + box.path("cfg/zentrov") + "' && chmod 700 '" +
                         box.path("cfg") + "' '" + box.path("cfg/zentrov") + "'")
                            .c_str()),
            0);
  box.write("cfg/zentrov/config.toml",
            "style = \"jcard\"\n[destination.\"pdf:block.pdf\"]\nstyle = \"block\"\n");
  box.write("T.LBL", label_file_text(example_label()));
  for (const char* args : {"print --to pdf:card.pdf T.LBL", "print --to pdf:block.pdf T.LBL",
                           "print --to pdf:forced.pdf --style block T.LBL"})
    ASSERT_EQ(zentrov(args, env, &box).status, 0) << args;
  auto text = [&](const char* pdf) { return command_output("pdftotext '" + box.path(pdf) + "' -"); };
  EXPECT_NE(text("card.pdf").find("Owner: Pat Doe"), std::string::npos);
  // The printer's block is the one with the program's credit line.
  EXPECT_EQ(text("card.pdf").find("Vorquelimbandrostezanuphyl"), std::string::npos);
  EXPECT_NE(text("block.pdf").find("Vorquelimbandrostezanuphyl"), std::string::npos);
  EXPECT_EQ(text("forced.pdf"), text("block.pdf"));
}

}  // namespace

namespace {

// Two cards to a sheet through a held printout: --start 2 leaves the
// first place of the first sheet empty; each card keeps its own cover.
TEST(CardPdf, TwoToASheetFromTheSecondPlace) {
  sandbox box;
  label_record other = label_of(example_label()).title_a("Other Title");
  box.write("A.LBL", label_file_text(example_label()));
  box.write("A.JPG", jpeg_of(77, 55, red));
  box.write("B.LBL", label_file_text(other));
  outcome o = zentrov("print --style jcard --per-page 2 --start 2 --paper a4 --to pdf:two.pdf "
                      "A.LBL B.LBL A.LBL",
                      "", &box);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(command_output("pdfinfo '" + box.path("two.pdf") + "'").find("Pages:           2"),
            std::string::npos);
  // Sheet 1: A alone, on the right half; sheet 2: B on the left, A on the right.
  auto spines = [&](int page) {
    std::vector<std::pair<double, std::string>> at;
    std::string html = command_output("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                      std::to_string(page) + " '" + box.path("two.pdf") + "' -");
    for (const char* title : {"Blue", "Other"})
      for (size_t k = 0; (k = html.find(std::string(">") + title + "</word>", k)) != std::string::npos; ++k) {
        size_t start = html.rfind("<word xMin=\"", k);
        at.emplace_back(std::atof(html.c_str() + start + 12), title);
      }
    std::sort(at.begin(), at.end());
    std::vector<std::string> order;
    for (auto& [x, t] : at) order.push_back(std::string(x > 421 ? "right " : "left ") + t);
    return order;
  };
  // A title shows on the spine and on the front.
  EXPECT_EQ(spines(1), (std::vector<std::string>{"right Blue", "right Blue"}));
  EXPECT_EQ(spines(2), (std::vector<std::string>{"left Other", "left Other", "right Blue", "right Blue"}));
  std::string images = command_output("pdfimages -list '" + box.path("two.pdf") + "'");
  size_t covers = 0;
  for (size_t k = 0; (k = images.find("   77    55 ", k)) != std::string::npos; ++k) ++covers;
  EXPECT_EQ(covers, 2u) << images;
}

// The page holds the card: on A5 the card (and the block) is moved in
// from the edge it would cross, its marks on the sheet; on a paper where
// it fits only turned, it is turned; where it fits neither way, refused
// with both sizes and no file.
TEST(CardPdf, ThePageHoldsTheCardMovedTurnedOrRefused) {
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  struct row {
    const char* options;
    int status;
    bool turned;
  } rows[] = {
      {"--style jcard --paper a5", 0, false},
      {"--paper a5", 0, false},
      {"--style jcard --paper a6", 1, false},
      {"--paper a6", 1, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.options);
    ::unlink(box.path("t.pdf").c_str());
    outcome o = zentrov(std::string("export ") + r.options + " T.LBL -o t.pdf", "", &box);
    EXPECT_EQ(o.status, r.status) << o.err;
    if (r.status != 0) {
      EXPECT_NE(o.err.find(std::string(std::string(r.options).find("jcard") != std::string::npos
                                            ? "the card is 4.00 x 6.12 in"
                                            : "the printout is ") ),
                std::string::npos)
          << o.err;
      EXPECT_NE(o.err.find("a6 is 4.13 x 5.83 in"), std::string::npos) << o.err;
      EXPECT_FALSE(box.exists("t.pdf"));
      continue;
    }
    if (o.status != 0) continue;
    // Every word and every mark at least the margin inside the sheet.
    std::string info = command_output("pdfinfo '" + box.path("t.pdf") + "'");
    double pw = 0, ph = 0;
    size_t at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos);
    std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &pw, &ph);
    std::map<char, colour_found> ink;
    ASSERT_EQ(std::system(("pdftoppm -png -r 72 -gray -singlefile '" + box.path("t.pdf") + "' '" +
                           box.path("t") + "'").c_str()),
              0);
    cairo_surface_t* png = cairo_image_surface_create_from_png(box.path("t.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(png);
    int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
    int stride = cairo_image_surface_get_stride(png);
    const unsigned char* px = cairo_image_surface_get_data(png);
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (px[static_cast<size_t>(y) * stride + 4 * static_cast<size_t>(x)] < 128) {
          left = std::min(left, x + 0.0);
          right = std::max(right, x + 1.0);
          top = std::min(top, y + 0.0);
          bottom = std::max(bottom, y + 1.0);
        }
    cairo_surface_destroy(png);
    EXPECT_GE(left, 17);
    EXPECT_LE(right, pw - 17);
    EXPECT_GE(top, 17);
    EXPECT_LE(bottom, ph - 17);
  }
  // A sheet wider than tall (a queue's own paper) that holds the card
  // only across: turned; where it is: left; crossing an edge: moved in.
  page::print_box card{72, 100, 72 + page::card_width, 100 + page::card_height(4)};
  pc::result<page::paper_place> across = page::place_on_paper(card, 18, {"8x5.5in", 576, 396}, "card");
  ASSERT_TRUE(across) << across.message();
  EXPECT_TRUE(across->turned);
  pc::result<page::paper_place> same = page::place_on_paper(card, 18, page::letter_paper(), "card");
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->turned);
  EXPECT_EQ(same->dx, 0);
  EXPECT_EQ(same->dy, 0);
  page::print_box off{200, 100, 200 + page::card_width, 100 + page::card_height(4)};
  pc::result<page::paper_place> moved = page::place_on_paper(off, 18, {"a5", 419.53, 595.28}, "card");
  ASSERT_TRUE(moved);
  EXPECT_FALSE(moved->turned);
  EXPECT_NEAR(off.right + 18 + moved->dx, 419.53 - 18, 1e-6);
}

// A tagged folder, a CUE sheet, a playlist and a pasted list with names
// longer than a label's field, imported and printed as typeset cards to
// the private CUPS server: each card has the whole names, in a job of its
// own.
TEST(CardImport, WholeNamesFromEverySourceReachTheQueue) {
  cups_server server;
  ASSERT_EQ(server.failure(), "") << "the private cupsd did not start";
  server.add_queue("q");
  sandbox box;
  const std::string longest = "Here Comes the Rain Again (Remastered Version)";
  ASSERT_EQ(std::system(("mkdir -p '" + box.path("album") + "'").c_str()), 0);
  for (int i = 1; i <= 2; ++i) {
    std::string name = "album/" + std::to_string(i) + ".flac";
    std::string title = i == 1 ? longest : "Love Is a Stranger";
    ASSERT_EQ(std::system(("cd '" + box.dir() + "' && head -c 32000 /dev/zero | flac -s "
                           "--force-raw-format --endian=little --sign=signed --channels=1 --bps=16 "
                           "--sample-rate=8000 -o '" + name + "' - && metaflac '--set-tag=TITLE=" +
                           title + "' --set-tag=ARTIST=Eurythmics '--set-tag=ALBUM=Touch (Deluxe "
                           "Edition, Remastered 2005)' --set-tag=TRACKNUMBER=" + std::to_string(i) +
                           " '" + name + "'")
                              .c_str()),
              0);
  }
  box.write("sheet.cue", "PERFORMER \"Eurythmics\"\nTITLE \"Touch (Deluxe Edition, Remastered 2005)\"\n"
                         "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"" + longest + "\"\n"
                         "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE \"Love Is a Stranger\"\n"
                         "    INDEX 01 04:54:00\n");
  box.write("list.m3u", "#EXTM3U\n#EXTINF:294,Eurythmics - " + longest + "\na.mp3\n"
                        "#EXTINF:223,Tears for Fears - Everybody Wants to Rule the World\nb.mp3\n");
  box.write("pasted.txt", "1. " + longest + " - Eurythmics 4:54\n"
                          "2. Everybody Wants to Rule the World - Tears for Fears 4:11\n");
  struct row {
    const char* name;
    std::string import;
    const char* length;  // of the long song
  } rows[] = {
      {"FOLDER", "--from-dir album", "0:02"},
      {"CUE", "--from-cue sheet.cue --last-length 3:42", "4:54"},
      {"M3U", "--from-m3u list.m3u --force", "4:54"},
      {"PASTED", "--tracks pasted.txt", "4:54"},
  };
  int job = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    outcome imp = zentrov("import " + r.import + " -o " + r.name + ".LBL", "", &box);
    ASSERT_EQ(imp.status, 0) << imp.err;
    ASSERT_TRUE(box.exists(std::string(r.name) + ".JSON")) << imp.err;
    std::string out = command_output("cd '" + box.dir() + "' && CUPS_SERVER='" + server.socket() +
                                     "' " + ZENTROV_BINARY + " print --style jcard --paper a4 "
                                     "--to cups:q " + r.name + ".LBL 2>&1");
    EXPECT_EQ(out, "");
    std::string pdf = server.job(++job);
    ASSERT_FALSE(pdf.empty()) << server.log();
    box.write("job.pdf", pdf);
    std::string text = command_output("pdftotext -raw '" + box.path("job.pdf") + "' -");
    // Its words as one line: a title turned upright may break anywhere.
    std::string words;
    for (char c : text) words += c == '\n' ? ' ' : c;
    EXPECT_NE(words.find("(Remastered Version)"), std::string::npos) << words;
    EXPECT_NE(words.find(r.length), std::string::npos) << words;
  }
}

// --bleed: the cover and the background 1/8 in past the trims they
// touch, the crop marks clear of it; a card of one's own case from the
// settings file, and one longer than the paper refused with both sizes.
TEST(CardPdf, BleedAndACardOfOnesOwn) {
  sandbox box;
  box.write("T.LBL", label_file_text(example_label()));
  box.write("T.PNG", cornered_png(400, 400));
  outcome o = zentrov("export --style jcard --front landscape --bleed --paper letter T.LBL -o t.pdf", "", &box);
  ASSERT_EQ(o.status, 0) << o.err;
  page::box at = card_place(example_label());
  std::map<char, colour_found> found = colours_in(box, "t.pdf");
  ASSERT_TRUE(found.count('b'));
  // The cover at the left: past the left trim by the bleed, not further.
  EXPECT_NEAR(found['b'].left, at.left - page::bleed_reach, 1.5);
  outcome plain = zentrov("export --style jcard --front landscape --paper letter T.LBL -o p.pdf", "", &box);
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::map<char, colour_found> inside = colours_in(box, "p.pdf");
  EXPECT_NEAR(inside['b'].left, at.left, 1.5);

  std::string env = "XDG_CONFIG_HOME='" + box.path("cfg") + "'";
  ASSERT_EQ(std::system(("mkdir -p '" + box.path("cfg/zentrov") + "' && chmod 700 '" + box.path("cfg") +
                         "' '" + box.path("cfg/zentrov") + "'").c_str()),
            0);
  box.write("cfg/zentrov/config.toml",
            "style = \"jcard\"\n[card]\nunit = \"mm\"\npanels = [25.4, 12.7, 63.5, 63.5, 55.0]\n");
  outcome mine = zentrov("export --paper letter T.LBL -o mine.pdf", env, &box);
  ASSERT_EQ(mine.status, 0) << mine.err;
  std::string html = command_output("pdftotext -bbox '" + box.path("mine.pdf") + "' -");
  EXPECT_NE(html.find(">Side</word>"), std::string::npos) << "the fifth panel's details";
  box.write("cfg/zentrov/config.toml", "style = \"jcard\"\n[card]\npanels = [3, 3, 3, 3, 3, 3]\n");
  outcome tall = zentrov("export --paper letter T.LBL -o tall.pdf", env, &box);
  EXPECT_EQ(tall.status, 1);
  EXPECT_NE(tall.err.find("the card is 4.00 x 18.00 in; letter is 8.50 x 11.00 in"), std::string::npos)
      << tall.err;
  // A theme from the settings file; one that is none, named with the rest.
  box.write("cfg/zentrov/config.toml", "style = \"jcard\"\ntheme = \"typewriter\"\n");
  outcome typed = zentrov("export --paper letter T.LBL -o typed.pdf", env, &box);
  ASSERT_EQ(typed.status, 0) << typed.err;
  EXPECT_NE(command_output("pdffonts '" + box.path("typed.pdf") + "'").find("DejaVuSansMono"),
            std::string::npos);
  box.write("cfg/zentrov/config.toml", "style = \"jcard\"\ntheme = \"neon\"\n");
  outcome neon = zentrov("export --paper letter T.LBL -o neon.pdf", env, &box);
  EXPECT_EQ(neon.status, 2);
  EXPECT_NE(neon.err.find("config.toml: theme: \"neon\" is no card theme (plain, retail, typewriter, shelf)"),
            std::string::npos)
      << neon.err;
  box.write("cfg/zentrov/config.toml", "style = \"jcard\"\n");
  outcome named = zentrov("export --card nosuch T.LBL -o n.pdf", env, &box);
  EXPECT_EQ(named.status, 2);
  EXPECT_NE(named.err.find("--card: \"nosuch\" is no card (standard, long-back, five, duplicator, "
                           "duplicator-five, or mine)"),
            std::string::npos)
      << named.err;
}

// Both sides of the sheet: a 5-panel card with a long back flap as one
// two-page job with sides to a queue that prints both sides; to a queue
// that prints one, the outside now and the inside as a held job, with the
// words of how to put the sheet back. In the PDF the inside panels lie
// behind their own places: mirrored across the long edge.
TEST(CardDuplex, TheInsideLandsBehindItsOwnPlace) {
  cups_server server;
  ASSERT_EQ(server.failure(), "") << "the private cupsd did not start";
  server.add_queue("single");
  server.add_duplex_queue("both", "two-sided-long-edge");
  sandbox box;
  box.write("T.LBL", label_file_text(crowded_label()));
  std::string run = "cd '" + box.dir() + "' && CUPS_SERVER='" + server.socket() + "' " + ZENTROV_BINARY;
  std::string out = command_output(run + " print --style jcard --panels 5 --back long --front landscape "
                                         "--paper a4 --duplex auto --to cups:both T.LBL 2>&1");
  EXPECT_EQ(out, "zentrov: T.LBL: the spine has the titles without their artists: both do not fit\n");
  std::string pdf = server.job(1);
  ASSERT_FALSE(pdf.empty()) << server.log();
  box.write("both.pdf", pdf);
  EXPECT_NE(command_output("pdfinfo '" + box.path("both.pdf") + "'").find("Pages:           2"),
            std::string::npos);
  EXPECT_NE(server.job_options(1).find("sides=two-sided-long-edge"), std::string::npos)
      << server.job_options(1);
  // Where the words of each side are: the outside's on page 1, the inside
  // panels' on page 2 at the same heights, their left and right changed.
  auto words_of = [&](int page) {
    return command_output("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                          std::to_string(page) + " '" + box.path("both.pdf") + "' -");
  };
  auto box_of = [](const std::string& html, const std::string& word, double v[4]) {
    size_t k = html.find(">" + word + "</word>");
    if (k == std::string::npos) return false;
    std::sscanf(html.c_str() + html.rfind("<word ", k),
                "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &v[0], &v[1], &v[2], &v[3]);
    return true;
  };
  std::string one = words_of(1), two = words_of(2);
  double owner[4], side_a[4];
  ASSERT_TRUE(box_of(one, "Owner:", owner)) << one;
  EXPECT_FALSE(box_of(one, "0111", side_a)) << "no song on the outside";
  EXPECT_FALSE(box_of(two, "Owner:", side_a)) << "the back flap is outside";
  ASSERT_TRUE(box_of(two, "0111", side_a)) << two;
  // The card on the front: from the back flap's owner line at its left
  // safe edge; on the back, the inside's counter at the mirrored place.
  double card_left_front = owner[0] - page::safe_from_trim;
  double card_left_back = 595.276 - card_left_front - page::card_width;
  EXPECT_NEAR(side_a[0], card_left_back + page::safe_from_trim, 2.0);

  // Turned over the short edge: the inside panel at the height behind its
  // own, left and right as they were.
  outcome shortly = zentrov("export --style jcard --front landscape --paper a4 --duplex short T.LBL -o s.pdf",
                            "", &box);
  ASSERT_EQ(shortly.status, 0) << shortly.err;
  std::string s1 = command_output("pdftotext -bbox -f 1 -l 1 '" + box.path("s.pdf") + "' -");
  std::string s2 = command_output("pdftotext -bbox -f 2 -l 2 '" + box.path("s.pdf") + "' -");
  double front_owner[4], back_song[4];
  ASSERT_TRUE(box_of(s1, "Owner:", front_owner));
  ASSERT_TRUE(box_of(s2, "0111", back_song)) << s2;
  double card_top = front_owner[1] - page::safe_from_trim - 2;  // near the owner line
  double inside_top = card_top + page::card_height(3), inside_bottom = card_top + page::card_height(4);
  EXPECT_GT(back_song[1], 841.89 - inside_bottom - 4);
  EXPECT_LT(back_song[3], 841.89 - inside_top + 4);
  EXPECT_NEAR(back_song[0], front_owner[0] + 0, 60);
  // The test page: a registration mark on both sides.
  outcome test_page = zentrov("print --test-page --style jcard --duplex long --to pdf:tp.pdf", "", &box);
  ASSERT_EQ(test_page.status, 0) << test_page.err;
  EXPECT_NE(command_output("pdfinfo '" + box.path("tp.pdf") + "'").find("Pages:           2"),
            std::string::npos);

  // One side only: two jobs, the second held, and the words.
  std::string single = command_output(run + " print --style jcard --panels 5 --paper a4 --duplex long "
                                            "--to cups:single T.LBL 2>&1");
  EXPECT_NE(single.find("cups:single prints one side of a sheet: job 2 has the outside; put the printed "
                        "sheet back in the tray turned over its long edge, then release job 3 (lp -i 3 -H resume)"),
            std::string::npos)
      << single;
  EXPECT_FALSE(server.job(2).empty());
  EXPECT_EQ(server.job(3, 1500), "") << "held until released";
  EXPECT_NE(server.job_options(2).find("page-ranges=1"), std::string::npos) << server.job_options(2);
  // Refused where it cannot be.
  outcome block = zentrov("export --duplex long T.LBL -o b.pdf", "", &box);
  EXPECT_EQ(block.status, 2);
  EXPECT_NE(block.err.find("--duplex: the printer's block has one side"), std::string::npos) << block.err;
  outcome three = zentrov("export --style jcard --panels 3 --duplex long T.LBL -o b.pdf", "", &box);
  EXPECT_EQ(three.status, 2);
  EXPECT_NE(three.err.find("a card of three panels has no inside"), std::string::npos) << three.err;
  outcome bytes = zentrov("print --style jcard --duplex long --to file:t.prn T.LBL", "", &box);
  EXPECT_EQ(bytes.status, 2);
  EXPECT_NE(bytes.err.find("--duplex: file:t.prn gets the printer's own bytes, one side"), std::string::npos)
      << bytes.err;
  EXPECT_FALSE(box.exists("t.prn"));
  outcome picture = zentrov("export --style jcard --duplex long --format png T.LBL -o b.png", "", &box);
  EXPECT_EQ(picture.status, 2);
  EXPECT_NE(picture.err.find("--duplex: a PDF"), std::string::npos) << picture.err;
}

}  // namespace
