// Labels as CSV (RFC 4180), one row per label.
#pragma once
#include <string>
#include <vector>

#include "label/fields.h"

// One CSV record: quoted where needed, CRLF at its end. A cell that a
// spreadsheet would take for a formula (it begins with =, +, -, @, a tab or
// a carriage return) gets a leading ' unless raw, so that it shows as text.
std::string csv_row(const std::vector<std::string>& cells, bool raw = false);

// The columns of export's catalogue: file, the fields that have a column
// of their own (tape id and owner first), then each side's songs in one
// cell ("Dreams (0125); Songbird").
std::vector<std::string> label_csv_header();
std::vector<std::string> label_csv_cells(const std::string& file, const label_record& label);

// The fields of the catalogue's own columns, in its order.
const std::vector<const label_field*>& csv_fields();
// The column of a side's songs ("side_a_songs") and of their number
// ("side_a_song_count").
std::string csv_songs_column(int side);
std::string csv_song_count_column(int side);
