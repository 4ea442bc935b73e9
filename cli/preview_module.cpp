// The preview's drawing: the renderer's pixels set in the terminal's cells
// by libchafa.
#include <chafa.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "cli/preview.h"

namespace {

bool said_by(const char* const* env, const char* name, const char* contains) {
  size_t n = std::strlen(name);
  for (const char* const* e = env; e && *e; ++e)
    if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=')
      return !contains || std::strstr(*e + n + 1, contains) != nullptr;
  return false;
}

pc::result<std::string> draw(const std::string& pixels, int cols, int rows,
                             const char* const* environment, preview_mode mode, bool sixels) {
  uint32_t size[2] = {0, 0};
  if (pixels.size() >= sizeof size) std::memcpy(size, pixels.data(), sizeof size);
  int w = static_cast<int>(size[0]), h = static_cast<int>(size[1]);
  if (w <= 0 || h <= 0 || pixels.size() != sizeof size + 4ull * size[0] * size[1])
    return pc::fail("the card's picture is not whole");
  ChafaTermDb* db = chafa_term_db_get_default();
  ChafaTermInfo* term = chafa_term_db_detect(db, const_cast<gchar**>(environment));
  ChafaPixelMode how = CHAFA_PIXEL_MODE_SYMBOLS;
  if (mode == preview_mode::kitty ||
      (mode == preview_mode::automatic &&
       chafa_term_info_have_seq(term, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)))
    how = CHAFA_PIXEL_MODE_KITTY;
  else if (mode == preview_mode::iterm ||
           (mode == preview_mode::automatic &&
            chafa_term_info_have_seq(term, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)))
    how = CHAFA_PIXEL_MODE_ITERM2;
  else if (mode == preview_mode::sixels || (mode == preview_mode::automatic && sixels))
    how = CHAFA_PIXEL_MODE_SIXELS;
  // What the environment does not name (sixels the terminal said it takes,
  // a picture protocol asked for) from libchafa's fallback sequences, once
  // the way to draw is chosen from what it does name.
  ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
  chafa_term_info_supplement(term, fallback);
  chafa_term_info_unref(fallback);
  // The colours the terminal has: all of them, 256, else 16.
  ChafaCanvasMode colours =
      said_by(environment, "COLORTERM", "truecolor") || said_by(environment, "COLORTERM", "24bit")
          ? CHAFA_CANVAS_MODE_TRUECOLOR
      : said_by(environment, "TERM", "256") ? CHAFA_CANVAS_MODE_INDEXED_256
                                            : CHAFA_CANVAS_MODE_INDEXED_16;
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_pixel_mode(config, how);
  chafa_canvas_config_set_canvas_mode(config, colours);
  // The card's shape kept: cells twice as tall as they are wide.
  gint width = cols, height = rows;
  chafa_calc_canvas_geometry(w, h, &width, &height, 0.5f, FALSE, FALSE);
  chafa_canvas_config_set_geometry(config, width, height);
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  // Blocks: a picture, not the lines of a drawing.
  chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK |
                                                                     CHAFA_SYMBOL_TAG_SPACE));
  chafa_canvas_config_set_symbol_map(config, symbols);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_BGRA8_PREMULTIPLIED,
                               reinterpret_cast<const guint8*>(pixels.data() + sizeof size), w, h,
                               4 * w);
  GString* out = chafa_canvas_print(canvas, term);
  std::string text(out->str, out->len);
  g_string_free(out, TRUE);
  chafa_canvas_unref(canvas);
  chafa_symbol_map_unref(symbols);
  chafa_canvas_config_unref(config);
  chafa_term_info_unref(term);
  return text;
}

const preview_module_table table = {preview_module_version, draw};

}  // namespace

extern "C" __attribute__((visibility("default"))) const preview_module_table* zentrov_preview_module() {
  return &table;
}
