// The cassette insert: one record of fixed-width text fields.
#pragma once
#include "form/text.h"

inline constexpr int song_lines = 14;

// Every field always holds exactly its width of characters (blanks where
// there is no text) and a terminator.
struct label_record {
  char owner[31];
  char tape_id[5];
  char eq[11];
  char title_a[31];
  char title_b[31];
  char artist_a[29];
  char artist_b[29];
  char date_a[7];
  char date_b[7];
  char nr_a[11];
  char nr_b[11];
  char songs_a[song_lines][31];
  char songs_b[song_lines][31];
  char counts_a[song_lines][5];
  char counts_b[song_lines][5];
};

extern label_record current_label;

void label_clear(label_record* label, int clear_id);
void label_copy(const label_record* source, label_record* target);
void song_insert(char songs[][31], char counts[][5], int k);
void song_delete(char songs[][31], char counts[][5], int k);
// The id fields' numbers: read as DOS did (leading blanks skipped, up to the
// first non-digit), written right-aligned with leading zeros.
int field_number(const char* text);
void set_id(char* tape_id, int n);

void label_reset();
