// The options of a command that prints or renders: the paper, the offset,
// two to a sheet, the marks, and the card with its cover.
#pragma once
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/front.h"
#include "label/label.h"
#include "page/card.h"
#include "page/render.h"

// The picture --cover names, decoded, or why not (the cards then go
// without it).
pc::result<std::shared_ptr<const page::cover_art>> cover_option(const std::string& path);

// The typeset card of a label when the layout asks for one: its cover the
// one --cover gave, else the one beside it (a note when that one cannot
// be shown); null for the printer's block. A card that cannot be set (its
// words under the least size) is said, with the label's file, and is a
// failure; its notes are said.
pc::result<std::shared_ptr<const page::typeset_card>> typeset_card_of(
    const std::string& file, const label_record& l, const page::render_settings& layout,
    const std::shared_ptr<const page::cover_art>& cover, bool cover_given);

// The layout options of a command: --paper, --offset, --per-page, --start,
// --no-marks.
void add_layout_options(CLI::App& app, layout_options& o, bool per_page);
