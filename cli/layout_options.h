// The options of a command that prints or renders: the paper, the offset,
// two to a sheet, the marks, and the card with its cover.
#pragma once
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/front.h"
#include "page/card.h"

// The picture --cover names, decoded, or why not (the cards then go
// without it).
pc::result<std::shared_ptr<const page::cover_art>> cover_option(const std::string& path);

// The layout options of a command: --paper, --offset, --per-page, --start,
// --no-marks.
void add_layout_options(CLI::App& app, layout_options& o, bool per_page);
