// The renderer itself (cairo, fontconfig, libjpeg) as zentrov-render.so
// holds it and a program with it linked in hands it over
// (page/render_module.h). Everything else calls the functions of
// page/render.h and page/card.h, which reach it through that table.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "page/card.h"
#include "page/render.h"

namespace page::engine {

pc::result<std::string> render(const std::vector<printed_sheet>& sheets, image_format format,
                               const render_settings& settings);

// page::pdf_document's side: a PDF made a sheet at a time, behind a
// handle the table passes on.
void* pdf_open(const render_settings& settings);
void pdf_add(void* doc, printed_sheet&& sheet);
pc::result<std::string> pdf_finish(void* doc);
void pdf_close(void* doc);

pc::result<std::shared_ptr<const cover_art>> cover_decode(const std::string& bytes);
pc::result<card_layout> lay_out_card(const typeset_card& card);
void warm_up();

}  // namespace page::engine
