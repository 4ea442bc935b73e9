// What the commands share: how they speak, load labels, print on a PC of
// their own and write what they made.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "label/label.h"
#include "printers/destination.h"

// The one way the commands say something on standard error: a line that
// starts "zentrov: ", with every byte from outside (names, paths) shown
// safely (shown_text).
void say(const std::string& text);

// The base name of a path without its extension ("tapes/RUMOURS.LBL" is
// "RUMOURS").
std::string base_name(const std::string& path);

// Songs the printed block has no room for, in the words of the command.
void warn_fit(const std::string& file, const label_record& l);

using label_action = std::function<void(const std::string&, const label_record&)>;

// Loads each file with the program's loader and calls each for those that
// load, one at a time (a collection of 100,000 never sits in memory at
// once); failures are said and counted; a progress line on a terminal.
void for_each_loaded(const std::vector<std::string>& files, int& status, const label_action& each);
// Calls each with every label the paths stand for (no paths: this folder).
void for_each_label(const std::vector<std::string>& paths, bool recursive, int& status,
                    const label_action& each);


// What a status byte says, for the message.
std::string status_words(uint8_t status);

// Writes data to path ("" or "-": standard output); false after saying why.
bool write_out(const std::string& path, const std::string& data);
// The bytes of a file, at most most of them; ok false (after saying why)
// when it cannot be read or is longer.
std::string read_text_file(const std::string& path, bool& ok, size_t most);

// JSON text of a record about file: a name that is not UTF-8 is carried
// with U+FFFD for its bad bytes, and said so.
std::string json_text(const nlohmann::ordered_json& j, const std::string& file);

// The paper of --paper (empty: the locale's, else Letter); false, after
// saying so, when it is neither letter nor a4.
bool paper_option(const std::string& text, page::paper_size& out);
