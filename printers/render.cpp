/*
 * Draws printed sheets with cairo into a string as PDF, SVG or PNG. Text is set run by run on the
 * printer's character grid, in a monospace face found through fontconfig, with crop marks around
 * the ink if asked for. render checks the font and the number of sheets, then takes one branch for
 * each format; all three draw through draw_sheet, and cairo's output reaches the string through
 * append.
 */
#include "printers/render.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

#include "platform/cp437.h"

namespace printers {

namespace {

constexpr const char* creator = "zentrov 1.00";
constexpr double mark_gap = 4.5, mark_length = 13.5, mark_width = 0.25;

// The caller destroys the pattern returned; null means that no monospace font was found.
FcPattern* match_font(bool bold) {
  FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono"));
  if (!want) return nullptr;
  FcPatternAddInteger(want, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(want, FC_SPACING, FC_MONO);
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result;
  FcPattern* got = FcFontMatch(nullptr, want, &result);
  FcPatternDestroy(want);
  int spacing = 0;
  // Fontconfig answers with its nearest font even when the wanted one is not installed, so the
  // answer counts only if it says it is monospaced.
  if (got &&
      (FcPatternGetInteger(got, FC_SPACING, 0, &spacing) != FcResultMatch || spacing != FC_MONO)) {
    FcPatternDestroy(got);
    return nullptr;
  }
  return got;
}

// The two faces, made once: fontconfig's answer does not change while the
// program runs.
cairo_font_face_t* face(bool bold) {
  static cairo_font_face_t* faces[2] = {nullptr, nullptr};
  static bool tried[2] = {false, false};
  if (!tried[bold]) {
    // Set before the search, so that a face that was not found is not looked for again and null
    // stays the answer.
    tried[bold] = true;
    if (FcPattern* p = match_font(bold)) {
      faces[bold] = cairo_ft_font_face_create_for_pattern(p);
      FcPatternDestroy(p);
    }
  }
  return faces[bold];
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void draw_run(cairo_t* cr, const printed_run& r) {
  cairo_font_face_t* f = face(r.bold);
  // render has made sure of the regular face, so text still appears when only the bold one is
  // missing.
  if (!f) f = face(false);
  cairo_set_font_face(cr, f);
  // Scale the face so that one character advances exactly one cell.
  cairo_set_font_size(cr, 10);
  cairo_text_extents_t zero;
  cairo_text_extents(cr, "0", &zero);
  // The advance grows with the size: when 0 is 6 points wide at size 10 and the cell is 7.2, the
  // size becomes 12.
  double size = zero.x_advance > 0 ? 10 * r.advance / zero.x_advance : 10;
  cairo_set_font_size(cr, size);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  // Centres the font's height in the line: with top 100, line height 14, ascent 9 and descent 3,
  // the baseline is 100 + 1 + 9 = 110.
  double baseline = r.top + (r.line_height - (fe.ascent + fe.descent)) / 2 + fe.ascent;

  std::string utf8;
  for (char32_t c : r.text) pc::append_utf8(utf8, c);
  cairo_scaled_font_t* sf = cairo_get_scaled_font(cr);
  cairo_glyph_t* glyphs = nullptr;
  int n_glyphs = 0;
  cairo_text_cluster_t* clusters = nullptr;
  int n_clusters = 0;
  cairo_text_cluster_flags_t flags{};
  if (cairo_scaled_font_text_to_glyphs(sf, 0, 0, utf8.data(), static_cast<int>(utf8.size()),
                                       &glyphs, &n_glyphs, &clusters, &n_clusters,
                                       &flags) != CAIRO_STATUS_SUCCESS)
    return;
  // Every character on its cell of the printer's grid, whatever the font's
  // own metrics say.
  int g = 0;
  for (int c = 0; c < n_clusters; ++c)
    for (int k = 0; k < clusters[c].num_glyphs && g < n_glyphs; ++k, ++g) {
      // c counts clusters, so the glyphs of one cluster share a cell: with x 72 and advance 7.2,
      // the third cluster stands at 86.4.
      glyphs[g].x = r.x + c * r.advance;
      glyphs[g].y = baseline;
    }
  cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs, n_glyphs, clusters,
                         n_clusters, flags);
  cairo_glyph_free(glyphs);
  cairo_text_cluster_free(clusters);
}

// Crop marks at the centres of the outermost character cells (where the
// ruled border is printed), pointing outwards, clear of the block.
void draw_crop_marks(cairo_t* cr, const printed_sheet& sheet, double gap, double length) {
  box b{};
  if (!ink_box(sheet, b) || sheet.runs.empty()) return;
  double half_x = sheet.runs.front().advance / 2, half_y = sheet.runs.front().line_height / 2;
  double xs[2] = {b.left + half_x, b.right - half_x};
  double ys[2] = {b.top + half_y, b.bottom - half_y};
  cairo_set_line_width(cr, mark_width);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      double x = xs[i], y = ys[j];
      double out_x = i == 0 ? -1 : 1, out_y = j == 0 ? -1 : 1;
      double edge_x = i == 0 ? b.left : b.right, edge_y = j == 0 ? b.top : b.bottom;
      // With ink starting at 72, gap 4.5 and length 13.5, the left mark runs from 67.5 to 54.
      cairo_move_to(cr, edge_x + out_x * gap, y);
      cairo_line_to(cr, edge_x + out_x * (gap + length), y);
      cairo_move_to(cr, x, edge_y + out_y * gap);
      cairo_line_to(cr, x, edge_y + out_y * (gap + length));
    }
  cairo_stroke(cr);
}

void draw_sheet(cairo_t* cr, const printed_sheet& sheet, const render_settings& s, double dx,
                double gap, double length) {
  cairo_save(cr);
  cairo_translate(cr, dx, 0);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const printed_run& r : sheet.runs) draw_run(cr, r);
  if (s.crop_marks) draw_crop_marks(cr, sheet, gap, length);
  cairo_restore(cr);
}

bool finish(cairo_surface_t* surface, cairo_t* cr, std::string& why) {
  // The context's status has to be read before the context is destroyed. Finishing the surface
  // writes what cairo still holds through append, so the output string must still exist here, and
  // the surface's status is complete only afterwards.
  cairo_status_t st = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (st != CAIRO_STATUS_SUCCESS) {
    why = cairo_status_to_string(st);
    return false;
  }
  return true;
}

}  // namespace

std::string render_font_file(bool bold) {
  FcPattern* p = match_font(bold);
  if (!p) return {};
  FcChar8* file = nullptr;
  std::string path;
  if (FcPatternGetString(p, FC_FILE, 0, &file) == FcResultMatch)
    path = reinterpret_cast<char*>(file);
  FcPatternDestroy(p);
  return path;
}

// out is emptied first but may hold part of a picture after a late failure, so it counts only when
// the result is true.
bool render(const std::vector<printed_sheet>& sheets, image_format format, const render_settings& s,
            std::string& out, std::string& why) {
  out.clear();
  if (!face(false)) {
    why = "no monospace font (install fonts-dejavu-core)";
    return false;
  }
  paper_points paper = paper_dimensions(s.paper);
  // This also keeps an empty list from the SVG and PNG branches, which read sheets[0].
  if (format != image_format::pdf && sheets.size() != 1) {
    why = "a picture holds one label";
    return false;
  }
  if (format == image_format::pdf) {
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(append, &out, paper.width, paper.height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, s.title.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, creator);
    // A date that is no date leaves the time stamp out: one label, one PDF.
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "");
    cairo_t* cr = cairo_create(surface);
    int per = s.per_page == 2 ? 2 : 1;
    for (size_t i = 0; i < sheets.size(); i += static_cast<size_t>(per)) {
      if (per == 1) {
        draw_sheet(cr, sheets[i], s, 0, mark_gap, mark_length);
      } else {
        // Two blocks side by side, spaced evenly across the page; the crop
        // marks share the space between them.
        box boxes[2]{};
        // The last page holds one sheet when their number is odd; it takes the left place.
        size_t n = std::min<size_t>(2, sheets.size() - i);
        double width = 0;
        for (size_t k = 0; k < n; ++k)
          if (ink_box(sheets[i + k], boxes[k]))
            width = std::max(width, boxes[k].right - boxes[k].left);
        // The wider block sets the width for both. On paper 600 wide with blocks of 240, the gap
        // is 40 and the blocks start at 40 and 320; taking off boxes[k].left moves the ink itself
        // there. The marks become 4.5 away and 12 long. Together they take at most 0.45 of the gap
        // from either side, so neighbouring marks do not meet.
        double gap = std::max(0.0, (paper.width - 2 * width) / 3);
        for (size_t k = 0; k < n; ++k)
          draw_sheet(cr, sheets[i + k], s,
                     gap + static_cast<double>(k) * (width + gap) - boxes[k].left,
                     std::min(mark_gap, gap * 0.15), std::min(mark_length, gap * 0.3));
      }
      cairo_show_page(cr);
    }
    return finish(surface, cr, why);
  }
  if (format == image_format::svg) {
    cairo_surface_t* surface =
        cairo_svg_surface_create_for_stream(append, &out, paper.width, paper.height);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PT);
    cairo_t* cr = cairo_create(surface);
    draw_sheet(cr, sheets[0], s, 0, mark_gap, mark_length);
    cairo_show_page(cr);
    return finish(surface, cr, why);
  }
  // The resolution is held to 10 to 1200 dpi: 5 is taken as 10. The pixel sizes are then rounded
  // to the nearest whole number.
  double scale = std::clamp(s.dpi, 10.0, 1200.0) / points_per_inch;
  auto w = static_cast<int>(paper.width * scale + 0.5),
       h = static_cast<int>(paper.height * scale + 0.5);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  // A new RGB24 surface is black, so without this fill the black text would not show.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  draw_sheet(cr, sheets[0], s, 0, mark_gap, mark_length);
  cairo_status_t st = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_write_to_png_stream(surface, append, &out);
  cairo_surface_destroy(surface);
  if (st != CAIRO_STATUS_SUCCESS) {
    why = cairo_status_to_string(st);
    return false;
  }
  return true;
}

}  // namespace printers
