// The terminal backend's pure parts: key decoding and the screen writer.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/bios_keys.h"
#include "platform/cp437.h"
#include "terminal/keys.h"
#include "terminal/writer.h"

namespace {

using pc::key_code;

// Packs a scan code and a character into the 16-bit value that take() hands back. Without a
// character the low part is 0, which marks a key known by its scan code alone: bios(60) has key
// code 60 + 128 = 188.
constexpr uint16_t bios(int scan, int ch = 0) {
  return pc::bios_key(static_cast<uint8_t>(scan), static_cast<uint8_t>(ch));
}

// Feeds the whole input as one read at time 0, lets the clock run on, then empties the queue into
// key codes. The pairs in extra are byte sequences with the key each stands for, handed to the
// decoder's constructor.
std::vector<int> decode(const std::string& bytes,
                        const std::vector<std::pair<std::string, uint16_t>>& extra = {}) {
  pc::key_decoder d(extra);
  d.feed(bytes, 0);
  // An Esc at the end of the input is held back in case more bytes follow. Moving the clock to
  // 1000 ms, far beyond the delay, lets it out as 27; without the tick the "lone esc" row would
  // come back empty.
  d.tick(1000);
  std::vector<int> out;
  while (d.has_key()) out.push_back(key_code(d.take()));
  return out;
}

// One row: the bytes a terminal sends and the key codes they must turn into, in order. An empty
// list of codes means that the bytes are swallowed and nothing is typed.
struct key_case {
  const char* name;
  // Built from a C string literal, so it ends at the first zero byte: a row cannot hold a NUL as
  // input.
  std::string bytes;
  std::vector<int> codes;
};

TEST(KeyDecoder, TerminalInputToKeyCodes) {
  // Codes from 128 up are mostly scan code + 128: F1 is 59 + 128 = 187, up is 72 + 128 = 200. The
  // accented letters are code page bytes instead, such as 130 for e acute. Some literals are split
  // after \x1b because a hex escape takes in every hex digit that follows: "\x1b1" would be one
  // oversized character, not Esc and 1. The refused box characters show why the two ranges matter:
  // U+2550 is byte 205, the code of the right arrow, while 179 is no key's code in these tables
  // and may be typed.
  const key_case cases[] = {
      {"xterm F1", "\x1bOP", {187}},
      {"xterm F4", "\x1bOS", {190}},
      {"vt F1", "\x1b[11~", {187}},
      {"F5", "\x1b[15~", {191}},
      {"F6", "\x1b[17~", {192}},
      {"F10", "\x1b[21~", {196}},
      {"console F1", "\x1b[[A", {187}},
      {"console F5", "\x1b[[E", {191}},
      {"up", "\x1b[A", {200}},
      {"down, application mode", "\x1bOB", {208}},
      {"left", "\x1b[D", {203}},
      {"right", "\x1b[C", {205}},
      {"home", "\x1b[H", {199}},
      {"home vt", "\x1b[1~", {199}},
      {"home rxvt", "\x1b[7~", {199}},
      {"end", "\x1b[F", {207}},
      {"end vt", "\x1b[4~", {207}},
      {"page up", "\x1b[5~", {201}},
      {"page down", "\x1b[6~", {209}},
      {"insert", "\x1b[2~", {210}},
      {"delete", "\x1b[3~", {211}},
      {"backspace DEL", "\x7f", {8}},
      {"backspace ^H", "\x08", {8}},
      {"tab", "\t", {9}},
      {"enter", "\r", {13}},
      {"ctrl+j", "\n", {10}},
      {"letters", "aZ~", {'a', 'Z', '~'}},
      {"e acute", "\xC3\xA9", {130}},
      {"u umlaut", "\xC3\xBC", {129}},
      {"pound", "\xC2\xA3", {156}},
      {"no cp437 byte", "\xE2\x82\xAC", {}},
      {"alt+1",
       "\x1b"
       "1",
       {187}},
      {"alt+0",
       "\x1b"
       "0",
       {196}},
      {"lone esc", "\x1b", {27}},
      {"unknown sequence dropped", "\x1b[1;5Ax", {'x'}},
      {"alt+a: the letter's scan code alone",
       "\x1b"
       "a",
       {30 + 128}},
      {"alt+X in capitals",
       "\x1b"
       "X",
       {45 + 128}},
      {"alt+space is a blank, as the BIOS gives it", "\x1b ", {' '}},
      {"box drawing that a PC reads as a key is refused", "\xE2\x95\x90", {}},  // U+2550
      {"top right corner (187 = F1) refused", "\xE2\x95\x97", {}},
      {"light vertical (179) is typed", "\xE2\x94\x82", {179}},
      {"invalid UTF-8 refused", "\xFFx", {'x'}},
      {"OSC report dropped whole", "\x1b]11;rgb:0000/0000/0000\x07x", {'x'}},
      {"OSC ended by ST", "\x1b]0;title\x1b\\y", {'y'}},
      {"DCS dropped", "\x1bP1$r0m\x1b\\z", {'z'}},
      {"APC and PM dropped", "\x1b_abc\x1b\\\x1b^def\x07q", {'q'}},
      {"unknown CSI with intermediates dropped", "\x1b[?1;2c", {}},
      {"two keys at once", "\x1b[A\x1b[B", {200, 208}},
      {"ctrl+a reaches the program", "\x01", {1}},
  };
  // EXPECT lets the remaining rows run after a failure, and the row's name says which one went
  // wrong.
  for (const key_case& c : cases) EXPECT_EQ(decode(c.bytes), c.codes) << c.name;
}

// Terminal input as each kind of terminal sends it (the xterm control
// sequences, rxvt's and the Linux console's own) against the key code of
// what BIOS keyboard service 00h gives for that key on a PC: the character,
// else the scan code with bit 7 set; nothing for the keys of the enhanced
// keyboard only.
struct terminal_key_case {
  // The same bytes can be different keys on different terminals, so each row names its own. Esc [
  // 25 ~ gives nothing on xterm, shift+F3 (214) on rxvt and shift+F1 (212) on the Linux console.
  pc::terminal_kind kind;
  const char* name;
  std::string bytes;
  std::vector<int> codes;
};

TEST(KeyDecoder, EveryTerminalsKeysAsThePcGivesThem) {
  using K = pc::terminal_kind;
  const K x = K::xterm, rxvt = K::rxvt, con = K::linux_console;
  // In the modified forms the last number is the modifier m, and m - 1 is a set of bits: 1 Shift,
  // 2 Alt, 4 Ctrl, 8 Meta. So 6 is 5 + 1, Ctrl with Shift, and 9 is Meta alone. Bit 7 is set in
  // the scan code rather than added to it: ctrl+left is 115 + 128 = 243, but ctrl+pgup has scan
  // code 132, where the bit is already on, and stays 132. In the CSI u rows the first number is
  // the character's Unicode value, and 3 after a colon reports the release of the key.
  const terminal_key_case cases[] = {
      // The keypad in application mode (tmux, screen, xterm with DECKPAM):
      // Num Lock is on, as after a PC's boot.
      {x, "keypad 0-9", "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy",
       {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}},
      {x, "keypad . + - * /", "\x1bOn\x1bOk\x1bOm\x1bOj\x1bOo", {'.', '+', '-', '*', '/'}},
      {x, "keypad Enter", "\x1bOM", {13}},
      {x, "keypad Enter with Ctrl (old xterm form)", "\x1bO5M", {10}},
      {x, "keypad digits in normal mode are digits", "42", {'4', '2'}},
      {x, "keypad 5 with Num Lock off: nothing", "\x1b[E\x1bOE", {}},
      {con, "console keypad 5 with Num Lock off: nothing", "\x1b[G", {}},
      // Cursor keys, both modes, and the modifier grid (m = 2 Shift, 3 Alt,
      // 5 Ctrl, 6 Ctrl+Shift, 7 Ctrl+Alt).
      {x, "arrows, normal mode", "\x1b[A\x1b[B\x1b[C\x1b[D", {200, 208, 205, 203}},
      {x, "arrows, application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {200, 208, 205, 203}},
      {x, "shift+arrows: the arrows", "\x1b[1;2A\x1b[1;2B\x1b[1;2C\x1b[1;2D",
       {200, 208, 205, 203}},
      {x, "ctrl+left, ctrl+right", "\x1b[1;5D\x1b[1;5C", {243, 244}},
      {x, "ctrl+shift+left is ctrl+left", "\x1b[1;6D", {243}},
      {x, "ctrl+up, ctrl+down: enhanced only", "\x1b[1;5A\x1b[1;5B", {}},
      {x, "alt+arrows: enhanced only", "\x1b[1;3A\x1b[1;3B\x1b[1;3C\x1b[1;3D", {}},
      {x, "ctrl+alt+left: nothing", "\x1b[1;7D", {}},
      {x, "meta (9) counts as alt", "\x1b[1;9C", {}},
      // Home, End, PgUp, PgDn, Ins, Del in each form.
      {x, "home end", "\x1b[H\x1b[F\x1bOH\x1bOF", {199, 207, 199, 207}},
      {x, "vt home ins del end pgup pgdn", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
       {199, 210, 211, 207, 201, 209}},
      {x, "ctrl+home, ctrl+end", "\x1b[1;5H\x1b[1;5F", {247, 245}},
      {x, "ctrl+pgup, ctrl+pgdn", "\x1b[5;5~\x1b[6;5~", {132, 246}},
      {x, "shift+home, shift+pgdn", "\x1b[1;2H\x1b[6;2~", {199, 209}},
      {x, "ctrl+ins, ctrl+del, alt+home: enhanced only", "\x1b[2;5~\x1b[3;5~\x1b[1;3H", {}},
      // F-keys.
      {x, "F1-F4 (SS3)", "\x1bOP\x1bOQ\x1bOR\x1bOS", {187, 188, 189, 190}},
      {x, "F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {191, 192, 193, 194, 195, 196}},
      {x, "F11, F12: not given by service 00h", "\x1b[23~\x1b[24~\x1b[23;2~", {}},
      {x, "shift+F1, shift+F10", "\x1b[1;2P\x1b[21;2~", {212, 221}},
      {x, "ctrl+F1, ctrl+F5", "\x1b[1;5P\x1b[15;5~", {222, 226}},
      {x, "alt+F1, alt+F10", "\x1b[1;3P\x1b[21;3~", {232, 241}},
      {x, "ctrl+shift+F2 is ctrl+F2", "\x1b[1;6Q", {223}},
      {x, "old xterm's shift+F1 (SS3 with a modifier)", "\x1bO2P", {212}},
      {x, "F13 and up: nothing on xterm", "\x1b[25~\x1b[34~", {}},
      // Tab.
      {x, "shift+tab", "\x1b[Z", {143}},
      {x, "ctrl+shift+tab: nothing", "\x1b[1;5Z", {}},
      // Alt and a key of the main block.
      {x, "alt+- and alt+=", "\x1b-\x1b=", {130, 131}},
      {x, "alt+letters", "\x1bq\x1bz", {16 + 128, 44 + 128}},
      {x, "alt+digits keep F1-F10", "\x1b" "1" "\x1b" "0", {187, 196}},
      {x, "alt+punctuation: nothing, never esc and the key", "\x1b;\x1b/\x1b[", {}},
      {x, "alt+enter, alt+tab, alt+backspace: nothing", "\x1b\r\x1b\t\x1b\x7f", {}},
      {x, "alt+e acute: nothing", "\x1b\xC3\xA9", {}},
      {x, "two escs are two esc keys", "\x1b\x1b", {27, 27}},
      {x, "esc then a cursor key", "\x1b\x1b[D", {27, 203}},
      // rxvt.
      {rxvt, "rxvt F1-F5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {187, 188, 189, 190, 191}},
      {rxvt, "rxvt home end (7~ 8~)", "\x1b[7~\x1b[8~", {199, 207}},
      {rxvt, "rxvt shift+arrows", "\x1b[a\x1b[b\x1b[c\x1b[d", {200, 208, 205, 203}},
      {rxvt, "rxvt ctrl+left/right, ctrl+up nothing", "\x1bOd\x1bOc\x1bOa", {243, 244}},
      {rxvt, "rxvt ctrl+home ctrl+pgup ctrl+F1 (^)", "\x1b[7^\x1b[5^\x1b[11^", {247, 132, 222}},
      {rxvt, "rxvt shift+home shift+ins ($)", "\x1b[7$\x1b[2$", {199, 210}},
      {rxvt, "rxvt shift+F3, shift+F10 (F13, F20)", "\x1b[25~\x1b[34~", {214, 221}},
      {rxvt, "rxvt F11 F12: nothing", "\x1b[23~\x1b[24~", {}},
      {rxvt, "rxvt alt+up: esc and the arrow, nothing", "\x1b\x1b[A", {}},
      {rxvt, "rxvt keypad in application mode", "\x1bOq\x1bOM", {'1', 13}},
      // The Linux console.
      {con, "console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {187, 188, 189, 190, 191}},
      {con, "console shift+F1, shift+F8 (F13, F20)", "\x1b[25~\x1b[34~", {212, 219}},
      {con, "console F11 F12", "\x1b[23~\x1b[24~", {}},
      {con, "console home end", "\x1b[1~\x1b[4~", {199, 207}},
      // Sequences that are no key: dropped whole, never typed.
      {x, "unknown CSI and SS3", "\x1b[99~\x1b[1;5Y\x1bOz", {}},
      {x, "focus reports", "\x1b[I\x1b[O", {}},
      {x, "a report with intermediates", "\x1b[?1;2$y", {}},
      // Kitty's and xterm's extended forms, should they arrive.
      {x, "CSI u: a letter, ctrl+a, alt+a", "\x1b[97u\x1b[97;5u\x1b[97;3u", {'a', 1, 30 + 128}},
      {x, "CSI u: shift+a is A", "\x1b[97;2u", {'A'}},
      {x, "CSI u: enter, tab, shift+tab, esc, backspace",
       "\x1b[13u\x1b[9u\x1b[9;2u\x1b[27u\x1b[127u", {13, 9, 143, 27, 8}},
      {x, "CSI u: kitty's keypad 7 and keypad enter", "\x1b[57406u\x1b[57414u", {'7', 13}},
      {x, "CSI u: a key let go is nothing", "\x1b[97;1:3u", {}},
      {x, "CSI u: a modifier key alone is nothing", "\x1b[57441;2u", {}},
      {x, "CSI u: e acute", "\x1b[233u", {130}},
      {x, "modifyOtherKeys: ctrl+b, alt+-", "\x1b[27;5;98~\x1b[27;3;45~", {2, 130}},
  };
  for (const terminal_key_case& c : cases) {
    // No extra sequences, UTF-8 input, no Latin-1 fallback, then the terminal kind under test. The
    // two flags are turned the other way in the Latin-1 and C locale tests below. A new decoder
    // for each row keeps held bytes from leaking into the next one.
    pc::key_decoder d({}, true, false, c.kind);
    d.feed(c.bytes, 0);
    // Needed for the rows that end in a bare Esc, such as the two escs, whose last byte would
    // otherwise still be held.
    d.tick(1000);
    std::vector<int> out;
    while (d.has_key()) out.push_back(key_code(d.take()));
    EXPECT_EQ(out, c.codes) << c.name;
  }
}

// Compares the whole BIOS value, not just the key code. Keypad 7 and the 7 of the main block both
// have key code '7', so the tables above cannot tell them apart; only the scan code, 0x47 here,
// does.
TEST(KeyDecoder, KeypadKeysCarryTheirScanCodes) {
  pc::key_decoder d;
  d.feed("\x1bOw\x1bOp\x1bOM\x1bOo", 0);
  const uint16_t want[] = {bios(0x47, '7'), bios(0x52, '0'), bios(0x1C, 13), bios(0x35, '/')};
  for (uint16_t w : want) {
    // ASSERT ends the test at the first key that did not come, so take() is not called on an empty
    // queue.
    ASSERT_TRUE(d.has_key());
    EXPECT_EQ(d.take(), w);
  }
}

// The kind comes from the terminal's name, and rxvt is recognised with its longer suffixes too. A
// null name, which is what getenv gives when the variable is unset, falls back to xterm, the same
// kind that tmux gets.
TEST(KeyDecoder, TerminalKindFromTerm) {
  EXPECT_EQ(pc::terminal_kind_of("rxvt-unicode-256color"), pc::terminal_kind::rxvt);
  EXPECT_EQ(pc::terminal_kind_of("linux"), pc::terminal_kind::linux_console);
  EXPECT_EQ(pc::terminal_kind_of("tmux-256color"), pc::terminal_kind::xterm);
  EXPECT_EQ(pc::terminal_kind_of(nullptr), pc::terminal_kind::xterm);
}

// A dash or a curly quote the code page lacks (an input method's or a
// paste's) is its ASCII key, never dropped: "Dreams \u2013 Live" is
// typed as "Dreams - Live", not "Dreams  Live".
TEST(KeyDecoder, DashesAndCurlyQuotesAreTheirAsciiKeys) {
  for (bool pasted : {false, true}) {
    EXPECT_EQ(pc::keyboard_cp437(U'\u2013', pasted), '-');
    EXPECT_EQ(pc::keyboard_cp437(U'\u2014', pasted), '-');
    EXPECT_EQ(pc::keyboard_cp437(U'\u2212', pasted), '-');
    EXPECT_EQ(pc::keyboard_cp437(U'\u2019', pasted), '\'');
    EXPECT_EQ(pc::keyboard_cp437(U'\u201C', pasted), '"');
    EXPECT_EQ(pc::keyboard_cp437(U'\u00E9', pasted), 0x82);  // the code page's own
    EXPECT_EQ(pc::keyboard_cp437(U'\u4E00', pasted), -1);    // none at all
  }
}

TEST(KeyDecoder, Latin1TerminalBytes) {
  // With UTF-8 off each byte is a character by itself. 0xE9 is U+00E9 and becomes code page byte
  // 130 at once, without waiting for the continuation bytes that UTF-8 would call for after it.
  pc::key_decoder d({}, false);
  d.feed("\xE9\xFC", 0);
  ASSERT_TRUE(d.has_key());
  EXPECT_EQ(key_code(d.take()), 130);  // e acute
  EXPECT_EQ(key_code(d.take()), 129);  // u umlaut
}

// A sequence given to the constructor wins over the decoder's own reading of the same bytes. Here
// Esc [ M is declared to be scan code 60, F2, so it must arrive as 60 + 128 = 188.
TEST(KeyDecoder, TerminfoSequencesComeFirst) {
  EXPECT_EQ(decode("\x1b[M", {{"\x1b[M", bios(60)}}), std::vector<int>{188});
}

// Pins the delay to the millisecond. An Esc fed at 100 is still held at 100 + esc_delay_ms - 1 and
// is out at exactly 100 + esc_delay_ms. While it waits, has_key() is false and holding() is true,
// so a caller can see that a later tick is needed.
TEST(KeyDecoder, LoneEscWaitsOnlyItsDelay) {
  pc::key_decoder d;
  d.feed("\x1b", 100);
  EXPECT_FALSE(d.has_key());
  EXPECT_TRUE(d.holding());
  d.tick(100 + pc::key_decoder::esc_delay_ms - 1);
  EXPECT_FALSE(d.has_key());
  d.tick(100 + pc::key_decoder::esc_delay_ms);
  ASSERT_TRUE(d.has_key());
  EXPECT_EQ(d.take(), bios(1, 27));
  // An upper bound on the delay, so that raising the constant past 25 ms, where each Esc press
  // would lag more, fails here.
  EXPECT_LE(pc::key_decoder::esc_delay_ms, 25);
  // A sequence split over two reads is still one key.
  d.feed("\x1b[", 200);
  // The final byte completes Esc [ B, down, which is 80 + 128 = 208. No tick is involved: the key
  // is ready as soon as its last byte is in.
  d.feed("B", 205);
  ASSERT_TRUE(d.has_key());
  EXPECT_EQ(key_code(d.take()), 208);
  // A UTF-8 character cut between two reads is held the same way: 0xC3 gives no key until 0xA9
  // completes U+00E9.
  d.feed("\xC3", 300);
  EXPECT_FALSE(d.has_key());
  d.feed("\xA9", 301);
  ASSERT_TRUE(d.has_key());
  EXPECT_EQ(key_code(d.take()), 130);
}

// A made-up terminal whose capabilities are readable tags, so the tests can spell out the writer's
// exact output. Only move gives a real sequence, and it turns the writer's zero-based row and
// column into one-based ones: row 5, column 10 gives Esc [ 6 ; 11 H.
pc::terminal_caps test_caps(int colours, bool utf8) {
  pc::terminal_caps c;
  c.move = [](int r, int col) {
    return "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(col + 1) + "H";
  };
  c.foreground = [](int n) { return "<f" + std::to_string(n) + ">"; };
  c.background = [](int n) { return "<b" + std::to_string(n) + ">"; };
  c.reset = "<0>";
  c.bold = "<bold>";
  c.blink = "<blink>";
  c.reverse = "<rev>";
  c.hide_cursor = "<hide>";
  c.show_cursor = "<show>";
  c.underline_cursor = "<under>";
  c.block_cursor = "<block>";
  c.acs_on = "<acs>";
  c.acs_off = "</acs>";
  // Pairs in the manner of terminfo's acsc: the VT100 letter of a line-drawing shape, then the
  // byte this terminal wants for it. Both halves are equal here, so a horizontal line is sent as q
  // and a top left corner as l.
  c.acs_chars = "qqxxllkkmmjjttuuvvwwnnaa00";
  c.clear = "<clear>";
  c.colours = colours;
  c.utf8 = utf8;
  return c;
}

// Text mode video memory: 80 x 25 cells of two bytes, the character and then its attribute, 4000
// bytes in all. It starts out as blanks in light grey on black (0x07).
struct screen {
  uint8_t cells[4000];
  screen() {
    for (int i = 0; i < 2000; ++i) {
      cells[i * 2] = ' ';
      cells[i * 2 + 1] = 0x07;
    }
  }
  // Column 10 of row 5 is cell 410, so its character is at byte 820 and its attribute at 821.
  // Nothing is checked: col must be 0 to 79 and row 0 to 24.
  void put(int col, int row, uint8_t ch, uint8_t attr) {
    cells[(row * 80 + col) * 2] = ch;
    cells[(row * 80 + col) * 2 + 1] = attr;
  }
};

TEST(ScreenWriter, NoControlByteEverReachesTheTerminal) {
  for (bool utf8 : {true, false}) {
    pc::screen_writer w(test_caps(16, utf8));
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
      std::string g = w.glyph(static_cast<uint8_t>(b));
      ASSERT_FALSE(g.empty());
      // Read as unsigned char: where char is signed, the UTF-8 bytes from 0x80 up would be
      // negative and fail the comparison with 0x20.
      for (unsigned char c : g)
        EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "byte " << b << " utf8 " << utf8;
    }
  }
  pc::screen_writer w(test_caps(16, true));
  // As a control byte 0x1B is Esc, but in a screen cell the PC shows it as a left arrow, so the
  // picture is what has to be sent.
  EXPECT_EQ(w.glyph(0x1B), "\xE2\x86\x90");  // ←
  EXPECT_EQ(w.glyph(0xB0), "\xE2\x96\x91");  // ░
  EXPECT_EQ(w.glyph(0x18), "\xE2\x86\x91");  // ↑
  EXPECT_EQ(w.glyph(0xC4), "\xE2\x94\x80");  // ─
  EXPECT_EQ(w.glyph(0x82), "\xC3\xA9");      // é
}

// In an attribute the low four bits are the foreground, bits 4 to 6 the background and bit 7
// blinking. CGA has blue in bit 0 and red in bit 2, ANSI the reverse, so those two change places.
// For 0x1B the foreground 11 is 8 + 3, 3 becomes 6 and the result is 14; the background 1 becomes
// 4.
TEST(ScreenWriter, ColoursInCgaOrder) {
  struct colour_case {
    int colours;
    uint8_t attr;
    std::string escapes;
  };
  const colour_case cases[] = {
      {16, 0x1B, "<0><f14><b4>"},        // light cyan on blue
      {16, 0x70, "<0><f0><b7>"},         // black on light grey
      {16, 0x4E, "<0><f11><b1>"},        // yellow on red
      {16, 0x5E, "<0><f11><b5>"},        // yellow on magenta
      {16, 0x06, "<0><f3><b0>"},         // brown
      {16, 0x92, "<0><f2><b4><blink>"},  // green on blue, blinking
      {8, 0x1E, "<0><bold><f3><b4>"},    // bright as bold on 8 colours
      {0, 0x07, "<0>"},
      {0, 0x0F, "<0><bold>"},
      {0, 0x70, "<0><rev>"},
  };
  for (const colour_case& c : cases) {
    pc::screen_writer w(test_caps(c.colours, true));
    EXPECT_EQ(w.attribute(c.attr), c.escapes) << std::hex << int(c.attr) << " at " << c.colours;
  }
  // Exchanging bits 0 and 2 turns 1 into 4 and 3 (011) into 6 (110). Values where both bits are
  // equal, such as 5 and 2, stay as they are.
  EXPECT_EQ(pc::cga_to_ansi(1), 4);
  EXPECT_EQ(pc::cga_to_ansi(4), 1);
  EXPECT_EQ(pc::cga_to_ansi(3), 6);
  EXPECT_EQ(pc::cga_to_ansi(6), 3);
  EXPECT_EQ(pc::cga_to_ansi(5), 5);
  EXPECT_EQ(pc::cga_to_ansi(2), 2);
}

TEST(ScreenWriter, SendsOnlyWhatChanged) {
  pc::screen_writer w(test_caps(16, true));
  screen s;
  // Row 25 lies below the last row, 24, so the cursor is hidden and adds nothing to the later
  // frames. The last argument is the BIOS cursor shape, the first scan line in the high byte and
  // the last in the low one.
  std::string first = w.frame(s.cells, 0, 25, 0x0607);
  EXPECT_NE(first.find("<clear>"), std::string::npos);
  EXPECT_EQ(w.frame(s.cells, 0, 25, 0x0607), "");  // nothing changed, nothing sent
  // A character typed where the terminal's cursor and colour already are.
  s.put(10, 5, 'a', 0x70);
  // The output is dropped on purpose. The frame leaves the terminal's cursor at column 11 of row 5
  // with colour 0x70 in force, which is what lets the next frame send a bare "b" with no move and
  // no colour.
  w.frame(s.cells, 11, 5, 0x0607);
  s.put(11, 5, 'b', 0x70);
  EXPECT_EQ(w.frame(s.cells, 12, 5, 0x0607), "b");
  s.put(12, 5, 'c', 0x70);
  EXPECT_EQ(w.frame(s.cells, 13, 5, 0x0607), "c");
}

TEST(ScreenWriter, CursorShowsWhereTheProgramPutItAndHidesBelow) {
  pc::screen_writer w(test_caps(16, true));
  screen s;
  std::string hidden = w.frame(s.cells, 0, 25, 0x0607);
  EXPECT_NE(hidden.find("<hide>"), std::string::npos);
  std::string shown = w.frame(s.cells, 4, 2, 0x0607);
  // Column 4, row 2 becomes 3;5 in one-based terms. The move and the shape come before the cursor
  // is shown, so it does not appear in its old place first.
  EXPECT_EQ(shown, "\x1b[3;5H<under><show>");
  // Only the shape differs from the last frame, so neither the move nor the show is repeated.
  EXPECT_EQ(w.frame(s.cells, 4, 2, 0x0106), "<block>");
  EXPECT_EQ(w.frame(s.cells, 0, 26, 0x0106), "<hide>");
}

TEST(ScreenWriter, LineDrawingOutsideUtf8) {
  pc::screen_writer w(test_caps(16, false));
  screen s;
  // Gets the clear and the blank screen out of the way, so that the next frame holds only the
  // three changed cells.
  w.frame(s.cells, 0, 25, 0x0607);
  s.put(0, 0, 0xDA, 0x07);
  s.put(1, 0, 0xC4, 0x07);
  s.put(2, 0, 'x', 0x07);
  std::string out = w.frame(s.cells, 0, 25, 0x0607);
  // Neighbouring line cells share one pair of switches. The alternate set has to be off before the
  // x is sent, since in that set the letter x is a vertical line.
  EXPECT_EQ(out, "\x1b[1;1H<acs>lq</acs>x");
}

}  // namespace

namespace {

// Only a bare Esc is decided by the clock. Once a [ or ] has followed it, the decoder waits for
// the end of the sequence, even though the 100 ms between parts is far more than the Esc delay.
TEST(KeyDecoder, SequencesAreReadToTheirEndHoweverSlowly) {
  struct slow_case {
    const char* name;
    std::vector<std::string> parts;  // fed 100 ms apart, ticks between
    std::vector<int> codes;
  };
  // In the row whose ST is split, the second Esc belongs to the unfinished OSC and must not time
  // out into a key. In the last row the tick at 100 has already let Esc out, so the a that follows
  // is a plain letter and not alt+a.
  const slow_case cases[] = {
      {"CSI split after Esc [", {"\x1b[", "1;5", "A", "x"}, {'x'}},
      {"arrow split", {"\x1b[", "B"}, {208}},
      {"OSC split into pieces", {"\x1b]11;rgb:", "ffff/ffff", "/ffff\x07", "k"}, {'k'}},
      {"OSC whose ST is split", {"\x1b]0;t\x1b", "\\", "m"}, {'m'}},
      {"lone Esc is timed", {"\x1b", "a"}, {27, 'a'}},
  };
  for (const slow_case& c : cases) {
    pc::key_decoder d;
    long now = 0;
    for (const std::string& p : c.parts) {
      d.feed(p, now);
      now += 100;
      // The tick falls at the moment the next part is fed but ahead of it, so a held Esc has run
      // out its time before the new bytes can join it.
      d.tick(now);
    }
    std::vector<int> out;
    while (d.has_key()) out.push_back(key_code(d.take()));
    EXPECT_EQ(out, c.codes) << c.name;
  }
}

TEST(KeyDecoder, RefusedCharactersAreCountedForTheBell) {
  pc::key_decoder d;
  // Three of the four characters are refused, one for each reason: no byte in the code page, a
  // byte that would read as a key, and a byte that cannot occur in UTF-8. The literal is split
  // before the a, which would otherwise be taken as a hex digit of \x90.
  d.feed(
      "\xE2\x82\xAC\xE2\x95\x90"
      "a\xFF",
      0);  // euro, double horizontal, a, not UTF-8
  EXPECT_EQ(d.take_refused(), 3);
  // Reading the count also clears it, so one refusal is not reported twice.
  EXPECT_EQ(d.take_refused(), 0);
  ASSERT_TRUE(d.has_key());
  EXPECT_EQ(key_code(d.take()), 'a');
}

TEST(KeyDecoder, CLocaleTakesValidUtf8AndLatin1Otherwise) {
  // With UTF-8 off and the third flag on, valid UTF-8 is still taken as such and any other high
  // byte is read as Latin-1. Both spellings of e acute must therefore end up as 130.
  pc::key_decoder d({}, false, true);
  d.feed("\xC3\xA9\xE9", 0);  // UTF-8 e acute, then a Latin-1 one
  // The last byte, 0xE9, could also begin a three-byte UTF-8 character, so the clock is moved on
  // before the keys are read.
  d.tick(100);
  std::vector<int> out;
  while (d.has_key()) out.push_back(key_code(d.take()));
  EXPECT_EQ(out, (std::vector<int>{130, 130}));
}

// Inside the paste marks CR LF counts as one line end, a lone LF also becomes 13, and Esc, Tab and
// Ctrl+C are left out. A paste thus cannot press command keys in the program.
TEST(KeyDecoder, BracketedPasteIsTextAndLineEndsOnly) {
  pc::key_decoder d;
  d.feed("\x1b[200~One\r\nTwo\x1b\t\x03\nThree\n\x1b[201~x", 0);
  d.tick(100);
  std::vector<std::pair<int, bool>> out;
  while (d.has_key()) {
    // last_pasted() speaks of the key taken last, so take() has to run first. In a single call the
    // order in which the two arguments are evaluated would not be fixed.
    int k = key_code(d.take());
    out.emplace_back(k, d.last_pasted());
  }
  std::vector<std::pair<int, bool>> want;
  for (char ch : std::string("One")) want.emplace_back(ch, true);
  want.emplace_back(13, true);
  for (char ch : std::string("Two")) want.emplace_back(ch, true);
  want.emplace_back(13, true);
  for (char ch : std::string("Three")) want.emplace_back(ch, true);
  want.emplace_back('x', false);  // typed after the paste; the last line end went nowhere
  EXPECT_EQ(out, want);
}

// The end mark is cut after Esc [ 20 and the clock runs on before the rest comes. The held piece
// must neither be typed as text nor let out as an Esc; when 1 ~ arrives the paste closes, and c
// counts as typed.
TEST(KeyDecoder, PasteEndMarkSplitAcrossReads) {
  pc::key_decoder d;
  d.feed("\x1b[200~ab\x1b[20", 0);
  d.tick(100);
  d.feed("1~c", 200);
  std::string text;
  std::vector<bool> pasted;
  while (d.has_key()) {
    text += static_cast<char>(key_code(d.take()));
    pasted.push_back(d.last_pasted());
  }
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(pasted, (std::vector<bool>{true, true, false}));
}

}  // namespace
