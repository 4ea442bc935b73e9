// The preview's drawing: a PNG decoded by cairo and set in the terminal's
// cells by libchafa.
#include <cairo.h>
#include <chafa.h>

#include <cstring>
#include <memory>
#include <string>

#include "cli/preview.h"

namespace {

struct png_reader {
  const std::string* bytes;
  size_t at = 0;
};

cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<png_reader*>(closure);
  if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes->data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

bool said_by(const char* const* env, const char* name, const char* contains) {
  size_t n = std::strlen(name);
  for (const char* const* e = env; e && *e; ++e)
    if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=')
      return !contains || std::strstr(*e + n + 1, contains) != nullptr;
  return false;
}

pc::result<std::string> draw(const std::string& png, int cols, int rows,
                             const char* const* environment, preview_mode mode, bool sixels) {
  png_reader reader{&png};
  cairo_surface_t* picture = cairo_image_surface_create_from_png_stream(read_png, &reader);
  if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(picture);
    return pc::fail("the card's picture could not be read back");
  }
  cairo_surface_flush(picture);
  int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
  ChafaTermDb* db = chafa_term_db_get_default();
  ChafaTermInfo* term = chafa_term_db_detect(db, const_cast<gchar**>(environment));
  ChafaPixelMode pixels = CHAFA_PIXEL_MODE_SYMBOLS;
  if (mode == preview_mode::kitty ||
      (mode == preview_mode::automatic &&
       chafa_term_info_have_seq(term, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)))
    pixels = CHAFA_PIXEL_MODE_KITTY;
  else if (mode == preview_mode::iterm ||
           (mode == preview_mode::automatic &&
            chafa_term_info_have_seq(term, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)))
    pixels = CHAFA_PIXEL_MODE_ITERM2;
  else if (mode == preview_mode::sixels || (mode == preview_mode::automatic && sixels))
    pixels = CHAFA_PIXEL_MODE_SIXELS;
  // The colours the terminal has: all of them, 256, else 16.
  ChafaCanvasMode colours =
      said_by(environment, "COLORTERM", "truecolor") || said_by(environment, "COLORTERM", "24bit")
          ? CHAFA_CANVAS_MODE_TRUECOLOR
      : said_by(environment, "TERM", "256") ? CHAFA_CANVAS_MODE_INDEXED_256
                                            : CHAFA_CANVAS_MODE_INDEXED_16;
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_pixel_mode(config, pixels);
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
                               cairo_image_surface_get_data(picture), w, h,
                               cairo_image_surface_get_stride(picture));
  GString* out = chafa_canvas_print(canvas, term);
  std::string text(out->str, out->len);
  g_string_free(out, TRUE);
  chafa_canvas_unref(canvas);
  chafa_symbol_map_unref(symbols);
  chafa_canvas_config_unref(config);
  chafa_term_info_unref(term);
  cairo_surface_destroy(picture);
  return text;
}

const preview_module_table table = {preview_module_version, draw};

}  // namespace

extern "C" __attribute__((visibility("default"))) const preview_module_table* zentrov_preview_module() {
  return &table;
}
