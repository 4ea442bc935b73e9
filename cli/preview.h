// The card seen in the terminal before it prints: the picture the renderer
// makes, drawn with the terminal's own means by libchafa (kitty's or
// iTerm's images, sixels, else Unicode blocks in the colours it has), in a
// module of its own (zentrov-preview.so) that only zentrov preview opens.
#pragma once
#include <string>

#include "platform/result.h"

// How a picture is drawn: as the terminal says it can, or forced.
enum class preview_mode { automatic, symbols, sixels, kitty, iterm };

inline constexpr int preview_module_version = 1;
struct preview_module_table {
  int version;
  // The picture (the renderer's image_format::pixels) drawn into cols x
  // rows cells of a terminal of that environment (TERM, COLORTERM,
  // KITTY_WINDOW_ID ...): the bytes to write; sixels is whether the
  // terminal said it takes them (asked by the caller).
  pc::result<std::string> (*draw)(const std::string& pixels, int cols, int rows,
                                  const char* const* environment, preview_mode mode, bool sixels);
};
void link_in_preview(const preview_module_table* table);
extern "C" const preview_module_table* zentrov_preview_module();  // cli/preview_module.cpp

// The same through the module, or why it cannot be.
pc::result<std::string> preview_draw(const std::string& pixels, int cols, int rows,
                                     const char* const* environment, preview_mode mode, bool sixels);
