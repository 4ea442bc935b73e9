// The cassette insert: one record of fixed-width text fields.
#pragma once
#include <string>

inline constexpr int song_lines = 14;
// The widths of the fields: the field table (label/fields.h) and the
// record below are the only places that say them.
inline constexpr int owner_width = 30, tape_id_width = 4, eq_width = 10, title_width = 30,
                     artist_width = 28, date_width = 6, nr_width = 10, song_width = 30,
                     count_width = 4;

// Every field always holds exactly its width of characters (blanks where
// there is no text) and a terminator.
struct label_record {
  char owner[owner_width + 1];
  char tape_id[tape_id_width + 1];
  char eq[eq_width + 1];
  char title_a[title_width + 1];
  char title_b[title_width + 1];
  char artist_a[artist_width + 1];
  char artist_b[artist_width + 1];
  char date_a[date_width + 1];
  char date_b[date_width + 1];
  char nr_a[nr_width + 1];
  char nr_b[nr_width + 1];
  char songs_a[song_lines][song_width + 1];
  char songs_b[song_lines][song_width + 1];
  char counts_a[song_lines][count_width + 1];
  char counts_b[song_lines][count_width + 1];
};

extern label_record current_label;

void label_clear(label_record* label, int clear_id);
void label_copy(const label_record* source, label_record* target);
void song_insert(char songs[][song_width + 1], char counts[][count_width + 1], int k);
void song_delete(char songs[][song_width + 1], char counts[][count_width + 1], int k);
// The id fields' numbers: read as DOS did (leading blanks skipped, up to the
// first non-digit), written right-aligned with leading zeros.
int field_number(const char* text);
void set_id(char* tape_id, int n);

// The label as it was when last saved, loaded or started: the label is
// changed when current_label differs from it (typing a field back to what
// it was is no change).
void label_mark_unchanged();
bool label_changed();
// The label as it was then, to tell what changed.
const label_record& label_kept();
// The file the label was last loaded from or saved to, as a full path; ""
// for a label never saved. Where a recovered label goes back to.
const std::string& label_origin();
void label_set_origin(std::string path);

void label_reset();
