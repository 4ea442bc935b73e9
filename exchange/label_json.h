// A label as JSON: the label's own fields, then each side with its songs.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "label/label.h"

nlohmann::ordered_json label_to_json(const label_record& label);
// A label from label_to_json's form; "" when it worked, else what is wrong.
// Text is turned back into the code page's bytes; what it cannot hold or
// what is too long for a field is changed and noted.
std::string label_from_json(const nlohmann::json& j, label_record& out,
                            std::vector<std::string>& notes);
