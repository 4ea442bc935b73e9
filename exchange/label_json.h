// A label as JSON: the label's own fields, then each side with its songs.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "label/label.h"

// The most text an import takes (JSON, a track list): a label is a few
// kilobytes, so anything near this is not one.
inline constexpr size_t max_import_bytes = 1 << 20;
// Deeper nesting than any label has is refused before it is parsed.
inline constexpr int max_json_depth = 64;

nlohmann::ordered_json label_to_json(const label_record& label);
// JSON text parsed, within the bounds above; "" when it worked, else what
// is wrong ("nested deeper than 64 levels", "not JSON").
std::string json_parse(const std::string& text, nlohmann::json& out);
// A label from label_to_json's form; "" when it worked, else what is wrong,
// naming its place ("side_a.songs[0].count: a text, not a number"). Text
// is turned back into the code page's bytes; what it cannot hold or what
// is too long for a field is changed and noted.
std::string label_from_json(const nlohmann::json& j, label_record& out,
                            std::vector<std::string>& notes);

// A JSON string as label_to_json(...).dump(2) writes one (valid UTF-8 in).
void json_quote(std::string& out, std::string_view utf8);
// label_to_json(l).dump(2) written straight from the field table, without
// building the tree, each line after the first indented by indent more
// blanks: the same bytes.
void label_json_write(std::string& out, const label_record& l, int indent = 0);
