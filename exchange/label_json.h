// A label as JSON: the label's own fields, then each side with its songs.
// The JSON tree itself (nlohmann-json) is exchange/json_tree.h, for this
// folder alone.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "label/label.h"

// The most text an import takes (JSON, a track list): a label is a few
// kilobytes, so anything near this is not one.
inline constexpr size_t max_import_bytes = 1 << 20;
// Deeper nesting than any label has is refused before it is parsed.
inline constexpr int max_json_depth = 64;

// Every label as export --format json writes them: one label's object, or
// an array of them (none: an empty array), and a line end.
std::string labels_json_text(const std::vector<label_record>& labels);
// Any text as a JSON string, bytes that are no UTF-8 each U+FFFD.
std::string json_string_lossy(const std::string& text);

// A JSON string as the tree's dump(2) writes one (valid UTF-8 in).
void json_quote(std::string& out, std::string_view utf8);
// A label's JSON (label_to_json(l).dump(2), exchange/json_tree.h) written
// straight from the field table, without building the tree, each line
// after the first indented by indent more blanks: the same bytes.
void label_json_write(std::string& out, const label_record& l, int indent = 0);
// The same from the texts of a label's fields (label_fields()'s
// label_field_count of them, in its order), each its bytes as the label
// holds them, padding and all.
void label_json_write(std::string& out, const std::string_view* texts, int indent = 0);

// The same, by a writer made once for its indent: the text between the
// fields is made when the writer is. An indent of label_json_compact: no
// line breaks and no blanks between the tokens (the tree's dump()), one
// label a line.
inline constexpr int label_json_compact = -1;
class label_json_writer {
 public:
  explicit label_json_writer(int indent = 0);
  ~label_json_writer();
  label_json_writer(const label_json_writer&) = delete;
  label_json_writer& operator=(const label_json_writer&) = delete;
  // The most bytes put writes, for any label (some past where it ends).
  size_t most() const;
  // The JSON at out, which has room for most() bytes; where it ends.
  char* put(char* out, const std::string_view* texts) const;
  char* put(char* out, const label_record& l) const;
  void write(std::string& out, const std::string_view* texts) const;

 private:
  struct pieces;
  std::unique_ptr<pieces> p_;
};
