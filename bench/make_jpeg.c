/* A JPEG of a colour gradient, w x h pixels, for the benchmarks' covers.
 * Usage: make_jpeg OUT.jpg W H */
#include <stdio.h>
#include <stdlib.h>
#include <jpeglib.h>
int main(int argc, char** argv) {
  int w = atoi(argv[2]), h = atoi(argv[3]);
  FILE* f = fopen(argv[1], "wb");
  struct jpeg_compress_struct c; struct jpeg_error_mgr e;
  c.err = jpeg_std_error(&e); jpeg_create_compress(&c); jpeg_stdio_dest(&c, f);
  c.image_width = w; c.image_height = h; c.input_components = 3; c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c); jpeg_set_quality(&c, 90, TRUE); jpeg_start_compress(&c, TRUE);
  unsigned char* row = malloc(w * 3);
  while (c.next_scanline < h) {
    for (int x = 0; x < w; ++x) { row[3*x] = 20 + x * 200 / w; row[3*x+1] = 60; row[3*x+2] = 120 + c.next_scanline * 100 / h; }
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c); fclose(f); return 0;
}
