// What the commands share: how they speak, load labels, print on a PC of
// their own and write what they made.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "exchange/settings.h"
#include "label/label.h"
#include "page/render.h"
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


// How many files for_each_in_order has in hand at once: a work's results
// are kept in slots 0 ... in_order_batch - 1.
inline constexpr size_t in_order_batch = 2048;
// The threads list and find read on by default: as many as cores, at
// most 8.
int default_jobs();
// for_each_label on up to jobs threads: work(slot, file, label) runs on
// any of them for each file that loads (and that wanted, when given, lets
// through: it sees the label's text before it is decoded), and emit(slot)
// on this thread in the files' order, with every message said in that
// order too. work must only touch its slot.
void for_each_in_order(const std::vector<std::string>& paths, bool recursive, int jobs, int& status,
                       bool (*wanted)(std::string_view, const void*), const void* context,
                       const std::function<void(size_t, const std::string&, const label_record&)>& work,
                       const std::function<void(size_t)>& emit);

// Writes data to path ("" or "-": standard output); false after saying why.
bool write_out(const std::string& path, const std::string& data);
// The bytes of a file ("-": standard input), at most most of them; ok
// false (after saying why) when it cannot be read or is longer.
std::string read_text_file(const std::string& path, bool& ok, size_t most);

// JSON text of a record about file: a name that is not UTF-8 is carried
// with U+FFFD for its bad bytes, and said so.
std::string json_text(const nlohmann::ordered_json& j, const std::string& file);

// The settings file ($XDG_CONFIG_HOME/zentrov/config.toml), read by
// load_user_settings before any command or the program runs.
extern settings_file user_settings;
// False after saying why (a malformed file: its name, line and key).
bool load_user_settings();

// What the command line says of a rendered page.
struct layout_options {
  std::string paper;   // --paper
  std::string offset;  // --offset X,Y in mm
  int per_page = 0;    // --per-page; 0: not given
  int start = 1;       // --start
  bool no_marks = false;
};
// The layout of the rendered page for a destination (as the user wrote
// it): the command line, then the settings file's table for that
// destination, then the file's own values, then the defaults (the system's
// paper, else the locale's, else Letter). False after saying why.
bool page_layout(const std::string& destination, const layout_options& o,
                 page::render_settings& out);
// The layout options of a command: --paper, --offset, --per-page, --start,
// --no-marks.
void add_layout_options(CLI::App& app, layout_options& o, bool per_page);
