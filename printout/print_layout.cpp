/*
 * Turns a cassette label into two kinds of printout: fixed lines of 69 characters for a character
 * printer, and texts for a typeset card. For the lines, label_print_steps builds the whole form as
 * a list of steps, with one side_state for each song column feeding titles through wrap_text, and
 * escp_document joins those steps with the printer's setup and closing codes. For the card,
 * own_card_text converts the label's fields to UTF-8, and label_card_of then replaces them with
 * the longer texts long_form_beside finds in a .json file next to the label. The label itself is
 * only read.
 */
#include "printout/print_layout.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "label/fields.h"
#include "label/label.h"
#include "label/text.h"
#include "platform/cp437.h"
#include "platform/escp.h"
#include "platform/printer.h"
#include "platform/private_folder.h"

namespace {

// Two border characters and the 67 between them; separator, blank_bar and song_head must all come
// out at this length.
constexpr int line_width = 69;
constexpr int wrap_width = 20;
// Of the 34 song lines, 16 stand above the ruled line that divides the area and 18 below it.
constexpr int first_part = 16;
constexpr int song_area = 34;

std::string separator() { return "+" + std::string(67, '-') + "+"; }
std::string blank_bar() { return "|" + std::string(67, ' ') + "|"; }
std::string song_head() {
  return "| " + std::string(31, '-') + "   " + std::string(31, '-') + " |";
}

// A text placed into a line overwrites just its own characters.
void place(std::string& line, int col, const std::string& text) {
  // Text past the end of the line is dropped, so a line keeps its length. Where two texts overlap
  // the later call wins: an artist placed at column 39 covers the tail of a long title begun at
  // column 6.
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < line_width; ++i)
    line[static_cast<size_t>(col) + i] = text[i];
}

std::string date_part(const char* date, int from) {
  std::string s;
  for (int i = from; i < from + 2 && date[i]; ++i) s += date[i];
  return s;
}

// The slashes go in first and the digit pairs around them, so first_col must be slash_col - 2.
// With columns 14 and 12, "031592" puts 03 at 12, 15 at 15 and 92 at 18, giving "03/15/92". A
// blank date leaves no slashes either.
void place_date(std::string& line, const char* date, int slash_col, int first_col) {
  if (is_blank(date)) return;
  place(line, slash_col, "/  /");
  place(line, first_col, date_part(date, 0));
  place(line, first_col + 3, date_part(date, 2));
  place(line, first_col + 6, date_part(date, 4));
}

// One song column's progress down the page. index is the row in the label, number the one printed;
// they part when empty rows are skipped, so printed numbers have no gaps. pending holds the rest
// of a title still being wrapped, and index stays on that song until it is used up.
struct side_state {
  const char (*songs)[song_width + 1];
  const char (*counts)[count_width + 1];
  int number_col;
  int continuation_col;
  int count_col;
  int index = 0;
  int number = 1;
  std::string pending;

  void song_done() {
    ++number;
    ++index;
  }

  // Puts this side's part of the current printed line into line.
  void fill(std::string& line) {
    if (index >= song_lines) return;
    char segment[wrap_width + 1];
    char rest[64];
    // A continuation line takes the column's whole turn: the next song starts on the following
    // line at the earliest, and the counter is not repeated.
    if (!pending.empty()) {
      wrap_text(wrap_width, pending.c_str(), segment, rest);
      place(line, continuation_col, segment);
      pending = rest;
      if (pending.empty()) song_done();
      return;
    }
    while (index < song_lines && is_blank(songs[index]) && is_blank(counts[index])) ++index;
    // Nothing is left on this side, so the line stays untouched; when neither side adds anything,
    // label_print_steps ends the song area.
    if (index >= song_lines) return;
    char number_text[40];
    // The number, point and blank take four characters, so with number_col 2 the title starts at
    // column 6, which is continuation_col, and wrapped parts line up beneath it.
    if (!is_blank(songs[index])) {
      wrap_text(wrap_width, songs[index], segment, rest);
      std::snprintf(number_text, sizeof number_text, "%2d. %s", number, segment);
      place(line, number_col, number_text);
      place(line, count_col, counts[index]);
      pending = rest;
      if (pending.empty()) song_done();
    } else {
      // A counter without a title still counts as a song and uses up a number.
      std::snprintf(number_text, sizeof number_text, "%2d.", number);
      place(line, number_col, number_text);
      place(line, count_col, counts[index]);
      song_done();
    }
  }
};

}  // namespace

// Splits off the first line's worth of text. segment needs room for width + 1 characters and
// remainder for the whole text and its terminator. At width 20, "Walking on the Long Road Home"
// gives "Walking on the Long " and the remainder "Road Home". An empty remainder tells the caller
// that the text is finished.
void wrap_text(int width, const char* text, char* segment, char* remainder) {
  std::string t = text;
  segment[0] = '\0';
  if (is_blank(t.c_str())) {
    remainder[0] = '\0';
    return;
  }
  size_t p = 0;
  while (p < t.size() && t[p] == ' ') ++p;
  // Words are runs of anything but blanks, so a title holding control or
  // accented characters still wraps and always moves on.
  auto word_at = [&](size_t at) {
    size_t n = 0;
    while (at + n < t.size() && t[at + n] != ' ') ++n;
    return static_cast<int>(n);
  };
  std::string seg;
  // A first word wider than the line is cut at width; otherwise no word would ever fit and the
  // caller would get the same remainder back forever.
  if (word_at(p) > width) {
    seg = t.substr(p, static_cast<size_t>(width));
    p += static_cast<size_t>(width);
    std::memcpy(segment, seg.c_str(), seg.size() + 1);
    std::string rest = t.substr(p);
    std::memcpy(remainder, rest.c_str(), rest.size() + 1);
    return;
  }
  int room = width;
  while (room > 0 && p < t.size() && word_at(p) <= room) {
    int n = word_at(p);
    seg += t.substr(p, static_cast<size_t>(n));
    p += static_cast<size_t>(n);
    room -= n;
    // Blanks between words use up room too, and are kept as they stand in the label.
    while (room > 0 && p < t.size() && t[p] == ' ') {
      seg += ' ';
      ++p;
      --room;
    }
  }
  seg.resize(static_cast<size_t>(width), ' ');
  std::memcpy(segment, seg.c_str(), seg.size() + 1);
  std::string rest = t.substr(p);
  if (is_blank(rest.c_str()))
    rest.clear();
  else
    rest.erase(0, rest.find_first_not_of(' '));
  std::memcpy(remainder, rest.c_str(), rest.size() + 1);
}

// The form is 54 lines whatever the label holds: 18 down to the song heading, 34 song lines with a
// separator among them, and the closing separator. Any block that can vary is padded to keep this.
std::vector<print_step> label_print_steps(const label_record& l, print_fit* fit) {
  std::vector<print_step> steps;
  auto poll = [&] { steps.push_back({true, {}, false}); };
  auto text = [&](const std::string& s) { steps.push_back({false, s, false}); };
  auto ruled = [&](const std::string& s) { steps.push_back({false, s, true}); };

  poll();
  for (int i = 0; i < 4; ++i) text("");
  ruled(separator());
  poll();

  int rear = 0;
  if (!is_blank(l.owner)) {
    std::string line = blank_bar();
    place(line, 2, "Property of");
    place(line, 14, l.owner);
    text(line);
    ++rear;
  }
  if (!is_blank(l.tape_id)) {
    std::string line = blank_bar();
    place(line, 2, "Tape");
    place(line, 7, l.tape_id);
    text(line);
    ++rear;
  }
  // Owner and tape lines appear only when filled in, so blank bars bring this block to three
  // lines.
  for (; rear < 3; ++rear) ruled(blank_bar());
  poll();

  std::string credit = blank_bar();
  place(credit, 2, print_credit);
  text(credit);
  poll();
  ruled(separator());
  poll();

  std::string side_a = blank_bar();
  place(side_a, 2, "[A]");
  place(side_a, 6, l.title_a);
  place(side_a, 39, l.artist_a);
  text(side_a);
  poll();
  ruled(blank_bar());
  poll();
  std::string side_b = blank_bar();
  place(side_b, 2, "[B]");
  place(side_b, 6, l.title_b);
  place(side_b, 39, l.artist_b);
  text(side_b);
  poll();
  ruled(separator());
  poll();

  std::string dates = blank_bar();
  place(dates, 2, "[A] Date:");
  place_date(dates, l.date_a, 14, 12);
  place(dates, 36, "[B] Date:");
  place_date(dates, l.date_b, 48, 46);
  text(dates);
  poll();
  std::string nr = blank_bar();
  place(nr, 6, "N/R:");
  place(nr, 12, l.nr_a);
  place(nr, 40, "N/R:");
  place(nr, 46, l.nr_b);
  text(nr);
  poll();
  std::string eq = blank_bar();
  place(eq, 6, "Eq:");
  place(eq, 12, l.eq);
  place(eq, 40, "Eq:");
  place(eq, 46, l.eq);
  text(eq);
  poll();
  text(song_head());

  side_state a{l.songs_a, l.counts_a, 2, 6, 29};
  side_state b{l.songs_b, l.counts_b, 36, 40, 63};
  int count = 0;
  while ((a.index < song_lines || b.index < song_lines) && count < song_area) {
    poll();
    std::string line = blank_bar();
    a.fill(line);
    b.fill(line);
    // A song always prints at least its number, so a blank bar here means both sides have run out.
    // It is not added, as the padding below supplies the blank lines.
    if (line == blank_bar()) break;
    text(line);
    ++count;
    if (count == first_part) ruled(separator());
  }
  // With fewer than 16 song lines the loop never reached the dividing separator, so it is added
  // here after the padding; otherwise it is already in place.
  if (count < first_part) {
    poll();
    for (int i = count; i < first_part; ++i) ruled(blank_bar());
    poll();
    ruled(separator());
    poll();
    for (int i = 0; i < song_area - first_part; ++i) ruled(blank_bar());
  } else {
    poll();
    for (int i = count; i < song_area; ++i) ruled(blank_bar());
  }
  ruled(separator());
  if (fit) {
    // Songs from the one the song area stopped in, that hold anything.
    for (const side_state* side : {&a, &b}) {
      std::vector<int>& left = side == &a ? fit->left_out_a : fit->left_out_b;
      left.clear();
      // A title cut off partway is listed too, since its index has not moved on. The numbers are
      // rows in the label, counted from 1, not the printed numbers.
      for (int k = side->index; k < song_lines; ++k)
        if (!is_blank(side->songs[k]) || !is_blank(side->counts[k])) left.push_back(k + 1);
    }
  }
  // Label text from a file may hold control bytes; on the printer they would
  // be commands (a form feed, condensed off), so each prints as a blank.
  for (print_step& s : steps)
    for (char& c : s.text)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return steps;
}

// Double strike is recognised by its address in the setup list and left out unless the settings
// ask for it.
std::vector<std::string_view> escp_start(const print_settings& settings) {
  std::vector<std::string_view> codes;
  for (const escp::code* c : escp::setup)
    if (c != &escp::double_strike || settings.double_strike) codes.push_back(c->bytes);
  return codes;
}

std::vector<std::string_view> escp_finish() { return {escp::form_feed.bytes, escp::reset.bytes}; }

// Poll steps carry no text and add nothing to the stream.
std::string escp_document(const label_record& label, const print_settings& settings) {
  std::string out;
  for (std::string_view code : escp_start(settings)) out += code;
  // Each line as the channel's text-mode port sends it: CR LF.
  for (const print_step& s : label_print_steps(label))
    if (!s.poll) out += s.text + "\r\n";
  for (std::string_view code : escp_finish()) out += code;
  return out;
}

std::string print_job_title(const label_record& label) {
  std::string title(label.title_a);
  while (!title.empty() && (title.back() == ' ' || title.back() == '\0')) title.pop_back();
  size_t start = title.find_first_not_of(' ');
  if (start == std::string::npos) return "Cassette label";
  return title.substr(start);
}

namespace {

// Bytes are compared as unsigned, so code page 437 characters from 0x80 up are not taken for
// control codes.
std::string card_field(const char* field) {
  std::string cp437(field);
  for (char& c : cp437)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  size_t a = cp437.find_first_not_of(' '), b = cp437.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : pc::cp437_to_utf8(cp437.substr(a, b - a + 1));
}

}  // namespace

namespace {

pc::card_text own_card_text(const label_record& l, const std::string& file) {
  pc::card_text t;
  t.owner = card_field(l.owner);
  t.tape_id = card_field(l.tape_id);
  t.eq = card_field(l.eq);
  t.title_a = card_field(l.title_a);
  t.artist_a = card_field(l.artist_a);
  t.date_a = card_field(l.date_a);
  t.nr_a = card_field(l.nr_a);
  t.title_b = card_field(l.title_b);
  t.artist_b = card_field(l.artist_b);
  t.date_b = card_field(l.date_b);
  t.nr_b = card_field(l.nr_b);
  // Empty rows are dropped, so a song's place in the list may differ from its row in the label;
  // label_card_of has to skip by the same test.
  for (int k = 0; k < song_lines; ++k) {
    pc::card_song a{card_field(l.counts_a[k]), card_field(l.songs_a[k])};
    pc::card_song b{card_field(l.counts_b[k]), card_field(l.songs_b[k])};
    if (!a.counter.empty() || !a.title.empty()) t.songs_a.push_back(a);
    if (!b.counter.empty() || !b.title.empty()) t.songs_b.push_back(b);
  }
  t.label_file = file;
  return t;
}

// A long form's text as the card sets it: trimmed, a control character a
// blank, as the label's own fields are.
std::string card_whole(const std::string& utf8) {
  // Working byte by byte is sound here, because every byte of a multi-byte UTF-8 character is 0x80
  // or above.
  std::string t = utf8;
  for (char& c : t)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
}

}  // namespace

// An empty optional means there is no long form to use, which is no error; a failure means one was
// found but could not be read or parsed, and names that file.
pc::result<std::optional<long_form>> long_form_beside(const label_record& l,
                                                      const std::string& file) {
  if (file.empty()) return std::nullopt;
  auto [folder, base] = pc::folder_and_name(file);
  // Only the last extension is dropped: "mix.v2.lbl" looks for "mix.v2" with .json. A name without
  // a dot is used whole.
  size_t dot = base.rfind('.');
  std::vector<std::string> found = pc::files_named(folder, base.substr(0, dot), {".json"});
  if (found.empty()) return std::nullopt;
  // A name found by itself is never followed through a link.
  pc::result<std::string> text = pc::read_regular_file(found[0], long_form_most_bytes, false);
  if (!text) {
    int err = text.error().code;
    return pc::fail(err == ELOOP ? "a link; the whole names found by their name are never followed"
                                 : text.message(),
                    found[0]);
  }
  pc::result<long_form> parsed = long_form_parse(*text);
  if (!parsed) return pc::fail(parsed.message(), found[0]);
  return long_form_now(l, *parsed);
}

label_card label_card_of(const label_record& l, const std::string& file) {
  label_card card{own_card_text(l, file), {}};
  pc::result<std::optional<long_form>> whole = long_form_beside(l, file);
  if (!whole) {
    card.note = whole.message() + "; the card has the label's own texts";
    return card;
  }
  if (!*whole) return card;
  const long_form& f = **whole;
  pc::card_text& t = card.text;
  // Copied before any text is replaced, so that label_own keeps what the label itself says.
  auto own = std::make_shared<pc::card_text>(t);
  const std::vector<label_field>& fields = label_fields();
  // texts and in are parallel and must stay in the same order. Dates and N/R are not among them,
  // so those keep the label's own text.
  std::string* texts[] = {&t.owner, &t.tape_id, &t.eq, &t.title_a, &t.artist_a, &t.title_b,
                          &t.artist_b};
  const char* in[] = {l.owner, l.tape_id, l.eq, l.title_a, l.artist_a, l.title_b, l.artist_b};
  for (size_t k = 0; k < fields.size(); ++k) {
    if (!f.fields[k]) continue;
    for (size_t i = 0; i < std::size(in); ++i)
      if (fields[k].in(l) == in[i]) *texts[i] = card_whole(*f.fields[k]);
  }
  // The songs that hold anything, as own_card_text keeps them.
  for (int s = 0; s < 2; ++s) {
    std::vector<pc::card_song>& songs = s == 0 ? t.songs_a : t.songs_b;
    const auto& titles = s == 0 ? l.songs_a : l.songs_b;
    const auto& counts = s == 0 ? l.counts_a : l.counts_b;
    size_t shown = 0;
    // k walks the label's rows and shown the shortened list. If row 2 is empty, row 3's long title
    // belongs to songs[1]. Counters stay the label's own.
    for (size_t k = 0; k < f.songs[s].size() && k < static_cast<size_t>(song_lines); ++k) {
      if (card_field(titles[k]).empty() && card_field(counts[k]).empty()) continue;
      if (shown >= songs.size()) break;
      songs[shown].title = card_whole(f.songs[s][k].title);
      songs[shown].seconds = f.songs[s][k].seconds;
      ++shown;
    }
  }
  t.label_own = std::move(own);
  return card;
}
