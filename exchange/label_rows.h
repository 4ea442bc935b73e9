// A label as one row of a collection's listing, beside its other forms: a
// tab-separated row, a JSON row ({"file":...,"label":...}), a table's
// cells. Each row is put at a place with room for it (no allocation a
// row: a million of them are written), and says where it ends.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "exchange/shown_text.h"
#include "platform/cp437.h"

// The most a tab-separated row of fields fields (each at most its line of
// the file, width - 1 bytes of code page 437) and a name of name_bytes
// takes: four bytes a byte of the name, three a byte of a field.
inline size_t tsv_row_most(size_t fields, size_t line_bytes, size_t name_bytes) {
  return 4 * name_bytes + fields * (1 + 3 * line_bytes) + 8 + 2 * 3 + 1;
}
// The row put at q: the name shown safely, then field(k) for k = 0 ...
// fields - 1 (code page 437 bytes, turned into UTF-8), then songs(side)
// for each side (0 ... 99), tab-separated, and a line feed.
template <class Field, class Songs>
char* put_tsv_row(char* q, const std::string& file, size_t fields, Field field, Songs songs) {
  q = put_shown_text(q, file);
  for (size_t k = 0; k < fields; ++k) {
    *q++ = '\t';
    q = pc::put_field_as_utf8(q, field(k));
  }
  for (int side = 0; side < 2; ++side) {
    *q++ = '\t';
    int n = songs(side);
    if (n >= 10) *q++ = static_cast<char>('0' + n / 10);
    *q++ = static_cast<char>('0' + n % 10);
  }
  *q++ = '\n';
  return q;
}

// A file's name as a JSON string, with U+FFFD for bytes that are no UTF-8
// (the caller says so).
std::string json_name(const std::string& file);
// The same put at out, which has room for six bytes a byte of the name
// and two; where it ends.
char* put_json_name(char* out, const std::string& file);
// The most a JSON row takes beside its label's JSON (label_most).
inline size_t json_row_most(size_t label_most, size_t name_bytes) {
  return 64 + 6 * name_bytes + label_most;
}
// The row put at q as the JSON tree's dump() writes {"file":...,"label":...},
// after the comma and line feed that part it from the row before; the
// label put by put_label(q), which says where it ends.
template <class PutLabel>
char* put_json_row(char* q, const std::string& file, PutLabel put_label) {
  auto put = [&](std::string_view text) {
    std::memcpy(q, text.data(), text.size());
    q += text.size();
  };
  put(",\n{\"file\":");
  q = put_json_name(q, file);
  put(",\"label\":");
  q = put_label(q);
  put("}");
  return q;
}

// How many characters a UTF-8 text takes on a terminal (one a character).
size_t display_width(std::string_view utf8);
// The first width characters of text put after out, "…" where it was
// cut, blanks to the width where it is shorter: a table's cell.
void put_cell(std::string& out, const std::string& text, size_t width);
