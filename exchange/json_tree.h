// A label as a JSON tree (nlohmann-json), for exchange/ alone: the commands
// get text (label_json.h, timing_json.h).
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "label/label.h"
#include "platform/result.h"

nlohmann::ordered_json label_to_json(const label_record& label);
// JSON text parsed, within the bounds above, or what is wrong ("nested
// deeper than 64 levels", "not JSON").
pc::result<nlohmann::json> json_parse(const std::string& text);
// A label from label_to_json's form, or what is wrong, naming its place
// ("side_a.songs[0].count: a text, not a number"). Text is turned back
// into the code page's bytes; what it cannot hold or what is too long for
// a field is changed and noted. A value its field cannot hold (a date
// that is none, letters in a count) is refused with the code EINVAL, for
// the caller to tell it from JSON of the wrong shape.
pc::result<label_record> label_from_json(const nlohmann::json& j, std::vector<std::string>& notes);

struct long_form;
// The long form (exchange/long_form.h) of a label's JSON already checked
// by label_from_json: its texts whole, its songs' artists and lengths.
long_form long_form_of_json(const nlohmann::json& j);
