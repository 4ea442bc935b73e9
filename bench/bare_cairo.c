/* The least a program can do to make a label's page as a PDF with cairo:
 * one page of 54 lines of 69 monospace characters, the font found through
 * fontconfig. The floor for "one label to PDF".
 * Usage: bare_cairo OUT.pdf */
#include <cairo-pdf.h>
#include <cairo.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  cairo_surface_t *s = cairo_pdf_surface_create(argv[1], 612, 792);
  cairo_t *cr = cairo_create(s);
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 7.0);
  char line[70];
  memset(line, 'x', 69);
  line[69] = 0;
  for (int i = 0; i < 54; ++i) {
    cairo_move_to(cr, 144, 72 + 9.0 * i);
    cairo_show_text(cr, line);
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(s);
  int bad = cairo_surface_status(s) != CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return bad;
}
