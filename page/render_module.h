// What zentrov-render.so gives the program: the renderer's functions as
// one versioned table. The calls of page/render.h and page/card.h go
// through it: the module is opened on the first call that needs it, so
// that neither the full-screen program nor list and find load cairo,
// fontconfig or libjpeg. A program that has the renderer linked in (the
// tests, the scripted PC) hands its own table over instead.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "page/card.h"
#include "page/render.h"

namespace page {

inline constexpr int render_module_version = 5;

struct render_module_table {
  int version;
  pc::result<std::string> (*render)(const std::vector<printed_sheet>&, image_format,
                                    const render_settings&);
  void* (*pdf_open)(const render_settings&);
  void (*pdf_add)(void* doc, printed_sheet&& sheet);
  pc::result<std::string> (*pdf_finish)(void* doc);
  void (*pdf_close)(void* doc);
  pc::result<std::shared_ptr<const cover_art>> (*cover_decode)(const std::string& bytes);
  pc::result<card_layout> (*lay_out_card)(const typeset_card& card);
  void (*warm_up)();
};

// Before the first call: the renderer linked into this program, so that no
// module is opened.
void link_in_renderer(const render_module_table* table);

}  // namespace page

// The module's one entry point (page/render_module.cpp).
extern "C" const page::render_module_table* zentrov_render_module();
