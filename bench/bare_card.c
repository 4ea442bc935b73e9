/* The least a program can do to make a typeset card as a PDF with cairo:
 * a JPEG decoded with libjpeg and embedded as it is, cropped into the
 * front panel, and the card's forty-odd lines of text in DejaVu Sans found
 * through fontconfig. The floor for "one card to PDF".
 * Usage: bare_card COVER.jpg OUT.pdf */
#include <cairo-pdf.h>
#include <cairo.h>
#include <stdio.h>
#include <stdlib.h>
#include <jpeglib.h>

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  FILE *f = fopen(argv[1], "rb");
  if (!f) return 1;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char *jpeg = malloc(size);
  if (fread(jpeg, 1, size, f) != (size_t)size) return 1;
  fclose(f);
  struct jpeg_decompress_struct info;
  struct jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg, size);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&info);
  cairo_surface_t *img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, info.output_width, info.output_height);
  unsigned char *px = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = px + (size_t)stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  cairo_surface_mark_dirty(img);
  cairo_surface_set_mime_data(img, CAIRO_MIME_TYPE_JPEG, jpeg, size, free, jpeg);

  cairo_surface_t *s = cairo_pdf_surface_create(argv[2], 612, 792);
  cairo_t *cr = cairo_create(s);
  cairo_save(cr);
  cairo_rectangle(cr, 162, 153, 288, 138);
  cairo_clip(cr);
  double scale = 288.0 / info.output_width;
  cairo_translate(cr, 162, 153 + (138 - info.output_height * scale) / 2);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 8);
  cairo_move_to(cr, 168, 132);
  cairo_show_text(cr, "Blue Train \xe2\x80\x94 The Quartet  /  Night Songs \xe2\x80\x94 Various Artists");
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  for (int i = 0; i < 40; ++i) {
    cairo_set_font_size(cr, 7);
    cairo_move_to(cr, 168 + (i % 2) * 144, 300 + 8.0 * (i / 2));
    cairo_show_text(cr, "0123 A song title of some length");
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(s);
  int bad = cairo_surface_status(s) != CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  cairo_surface_destroy(img);
  return bad;
}
