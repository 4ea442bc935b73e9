#include "label/label.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "label/text.h"

label_record current_label = {};

namespace {
// What a changed label is told by and kept for: the label as last saved,
// loaded or started, and the file it came from ("" never saved).
struct kept_state {
  label_record label = {};
  std::string origin;
} kept;
}  // namespace

void label_mark_unchanged() { kept.label = current_label; }
const label_record& label_kept() { return kept.label; }
const std::string& label_origin() { return kept.origin; }
void label_set_origin(std::string path) { kept.origin = std::move(path); }
bool label_changed() { return std::memcmp(&kept.label, &current_label, sizeof current_label) != 0; }

namespace {

template <size_t N>
void blank(char (&field)[N]) {
  blank_field(field, static_cast<int>(N));
}

}  // namespace

void label_clear(label_record* l, int clear_id) {
  blank(l->owner);
  if (clear_id) blank(l->tape_id);
  blank(l->eq);
  blank(l->title_a);
  blank(l->title_b);
  blank(l->artist_a);
  blank(l->artist_b);
  blank(l->date_a);
  blank(l->date_b);
  blank(l->nr_a);
  blank(l->nr_b);
  for (int i = 0; i < song_lines; ++i) {
    blank(l->songs_a[i]);
    blank(l->songs_b[i]);
    blank(l->counts_a[i]);
    blank(l->counts_b[i]);
  }
}

void label_copy(const label_record* source, label_record* target) {
  std::memcpy(target, source, sizeof *target);
}

// Reads a decimal number as the id fields hold it: leading blanks skipped,
// stops at the first non-digit.
int field_number(const char* text) {
  while (*text == ' ') ++text;
  // Stays 0 when no digit follows the blanks, so a blank field reads as 0.
  int n = 0;
  while (*text >= '0' && *text <= '9') n = n * 10 + (*text++ - '0');
  return n;
}

// Writes n without leading zeros over the start of a blank 4-place field and
// right-aligns it with zeros.
void set_id(char* tape_id, int n) {
  blank_field(tape_id, 5);
  char digits[8];
  // The remainder keeps a large number within four places: 12345 becomes 2345, and 10000 becomes
  // 0.
  std::snprintf(digits, sizeof digits, "%d", n % 10000);
  text_copy(tape_id, digits);
  zero_fill(tape_id);
}

void song_insert(char songs[][song_width + 1], char counts[][count_width + 1], int k) {
  if (k < 0 || k >= song_lines) return;
  // Goes from the bottom up so that no row is overwritten before it is copied. The last song drops
  // off: with k = 12, row 12 moves to 13 and the old row 13 is lost.
  for (int j = song_lines - 1; j > k; --j) {
    // 31 and 5 are the song and count widths with their terminators and must change with them.
    std::memcpy(songs[j], songs[j - 1], 31);
    std::memcpy(counts[j], counts[j - 1], 5);
  }
  blank_field(songs[k], 31);
  blank_field(counts[k], 5);
}

void song_delete(char songs[][song_width + 1], char counts[][count_width + 1], int k) {
  if (k < 0 || k >= song_lines) return;
  for (int j = k; j < song_lines - 1; ++j) {
    std::memcpy(songs[j], songs[j + 1], 31);
    std::memcpy(counts[j], counts[j + 1], 5);
  }
  // The last row was copied up, not moved, and would otherwise stand twice.
  blank_field(songs[song_lines - 1], 31);
  blank_field(counts[song_lines - 1], 5);
}

void label_reset() {
  current_label = label_record{};
  kept = {};
}
