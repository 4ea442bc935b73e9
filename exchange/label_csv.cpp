/*
 * Builds the header and rows of a label catalogue and encodes rows as CSV text. Header and cells
 * both walk csv_fields() and then the two sides, so a column added to one must be added to the
 * other at the same place.
 */
#include "exchange/label_csv.h"

#include <string_view>

#include "exchange/label_text.h"
#include "label/text.h"

std::string csv_row(const std::vector<std::string>& cells, bool raw) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) out += ',';
    std::string c = cells[i];
    // Done before the quoting test, so =1,2 first becomes '=1,2 and is then quoted for its comma.
    if (!raw && !c.empty() && std::string_view("=+-@\t\r").find(c[0]) != std::string_view::npos)
      c.insert(0, 1, '\'');
    if (c.find_first_of(",\"\r\n") == std::string::npos) {
      out += c;
      continue;
    }
    out += '"';
    for (char ch : c) {
      // A quote inside the cell is doubled: 7" is written as "7""".
      if (ch == '"') out += '"';
      out += ch;
    }
    out += '"';
  }
  return out + "\r\n";
}

const std::vector<const label_field*>& csv_fields() {
  // Built once, on first use; it holds pointers into label_fields(), whose entries must therefore
  // stay where they are.
  static const std::vector<const label_field*> order = [] {
    std::vector<const label_field*> out, own;
    for (const label_field& f : label_fields()) {
      if (f.song >= 0) continue;
      // Inserting at the front reverses the fields that have no side, so the last one listed
      // becomes the first column.
      if (f.kind == field_kind::equalisation) own.push_back(&f);  // after the sides
      else if (f.side < 0) out.insert(out.begin(), &f);          // tape id, then owner
      else out.push_back(&f);
    }
    out.insert(out.end(), own.begin(), own.end());
    return out;
  }();
  return order;
}

std::string csv_songs_column(int side) { return std::string(side_key(side)) + "_songs"; }
std::string csv_song_count_column(int side) { return std::string(side_key(side)) + "_song_count"; }

std::vector<std::string> label_csv_header() {
  std::vector<std::string> out = {"file"};
  for (const label_field* f : csv_fields()) out.push_back(f->csv_column());
  for (int side = 0; side < 2; ++side) out.push_back(csv_songs_column(side));
  return out;
}

std::vector<std::string> label_csv_cells(const std::string& file, const label_record& l) {
  std::vector<std::string> out = {file};
  for (const label_field* f : csv_fields()) {
    std::string text = field_text(f->in(l));
    // A date as people read it: a spreadsheet takes "021581" for a number
    // and drops its leading zero.
    if (f->kind == field_kind::date && text.size() == 6)
      text = text.substr(0, 2) + "/" + text.substr(2, 2) + "/" + text.substr(4, 2);
    out.push_back(text);
  }
  for (int side = 0; side < 2; ++side) {
    const auto& titles = side == 0 ? l.songs_a : l.songs_b;
    const auto& counts = side == 0 ? l.counts_a : l.counts_b;
    std::string s;
    int n = songs_on_side(l, side);
    for (int k = 0; k < n; ++k) {
      // The separator depends on position alone, so a blank title between two songs still keeps
      // its place.
      if (k) s += "; ";
      s += field_text(titles[k]);
      if (!is_blank(counts[k])) s += " (" + field_text(counts[k]) + ")";
    }
    out.push_back(s);
  }
  return out;
}
