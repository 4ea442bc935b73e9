// The typeset card: the cover decoded (libjpeg, cairo's PNG reader), the
// fields fitted to their panels in a fontconfig face, and drawn.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
// jpeglib.h wants FILE and size_t declared first.
#include <jpeglib.h>

#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "page/card_draw.h"
#include "page/engine.h"
#include "platform/cp437.h"

namespace page {

// Owns one reference to the surface, so copying is barred: two owners would release it twice. The
// surface's JPEG data points into the jpeg string instead of a copy, so the string must not change
// once it is attached.
struct cover_art {
  cairo_surface_t* surface = nullptr;  // RGB24, on white where it was transparent
  int width = 0, height = 0;
  std::string jpeg;  // a JPEG a PDF can embed as it is ("" else)
  double dominant[3] = {1, 1, 1};
  cover_art() = default;
  cover_art(const cover_art&) = delete;
  cover_art& operator=(const cover_art&) = delete;
  ~cover_art() {
    if (surface) cairo_surface_destroy(surface);
  }
};

namespace {

// An empty answer means the size will do. The product is taken in double, where large sides cannot
// wrap round: 8000 x 5000 just passes, 8000 x 5001 does not. 32767 is the longest side a cairo
// image can have.
std::string pixels_problem(unsigned long long w, unsigned long long h) {
  if (w == 0 || h == 0) return "a picture of no pixels";
  if (static_cast<double>(w) * static_cast<double>(h) > cover_most_pixels || w > 32767 ||
      h > 32767)
    return std::to_string(w) + " x " + std::to_string(h) + " pixels; at most " +
           std::to_string(static_cast<int>(cover_most_pixels / 1e6)) + " megapixels";
  return {};
}

// libjpeg reports by calling back; a failure leaves by longjmp to the one
// frame that set it, which holds nothing with a destructor.
struct jpeg_failure {
  // Must stay the first member: libjpeg hands back a pointer to the manager, and the callbacks
  // cast it to the whole structure.
  jpeg_error_mgr manager;
  jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that its error exit does not return. The message is formatted before the jump,
// as the landing place destroys the decompressor that holds its details.
[[noreturn]] void jpeg_fails(j_common_ptr info) {
  auto* f = reinterpret_cast<jpeg_failure*>(info->err);
  (*info->err->format_message)(info, f->message);
  std::longjmp(f->back, 1);
}

// A warning is corrupt data (a picture cut short, a bad Huffman code): the
// card goes without the picture rather than with a grey half of it.
void jpeg_warns(j_common_ptr info, int level) {
  // libjpeg gives warnings the level -1 and trace messages 0 and up; the latter are dropped.
  if (level < 0) jpeg_fails(info);
}

// A progressive JPEG can ask for thousands of scans over the same pixels,
// each a pass over the whole picture: a few hundred is more than any
// encoder makes.
constexpr int most_scans = 200;
// libjpeg calls this while it works, also while jpeg_start_decompress takes in the scans of a
// progressive file, so the limit bites before the whole file has been gone through. Scan 201 ends
// the decoding.
void jpeg_progress(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number > most_scans) {
    auto* f = reinterpret_cast<jpeg_failure*>(info->err);
    std::snprintf(f->message, sizeof f->message, "more than %d scans", most_scans);
    std::longjmp(f->back, 1);
  }
}

// Decodes into a new RGB24 surface; null with message set.
cairo_surface_t* decode_jpeg(const unsigned char* data, size_t size, bool& embeddable,
                             char (&message)[JMSG_LENGTH_MAX]) {
  jpeg_decompress_struct info;
  jpeg_failure failure;
  jpeg_progress_mgr progress;
  // The error manager goes in before jpeg_create_decompress, since that call can already report a
  // failure through it.
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpeg_fails;
  failure.manager.emit_message = jpeg_warns;
  failure.message[0] = 0;
  // volatile, because a plain local changed between setjmp and longjmp has no dependable value
  // after the jump, and the cleanup below must see whether a surface was made.
  cairo_surface_t* volatile surface = nullptr;
  unsigned char* volatile row = nullptr;
  // Every failure after this point lands here with a nonzero value. The surface may be half filled
  // or not made yet, hence the test before it is released.
  if (setjmp(failure.back)) {
    jpeg_destroy_decompress(&info);
    if (surface) cairo_surface_destroy(surface);
    std::free(row);
    std::memcpy(message, failure.message, sizeof message);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  // Set after jpeg_create_decompress, which clears the structure and would wipe the pointer to the
  // monitor.
  progress.progress_monitor = jpeg_progress;
  info.progress = &progress;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  bool too_big = false;
  {
    // Gone before the jump: nothing with a destructor is left behind.
    std::string problem = pixels_problem(info.image_width, info.image_height);
    too_big = !problem.empty();
    if (too_big) std::snprintf(failure.message, sizeof failure.message, "%s", problem.c_str());
  }
  // The jump comes while just the header has been read, before libjpeg or cairo sets memory aside
  // for the pixels.
  if (too_big) std::longjmp(failure.back, 1);
  // libjpeg turns YCCK into CMYK but neither of them into RGB, so those pictures come out as CMYK
  // and are converted row by row below.
  bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  // The original bytes are kept for a PDF with these two colour spaces alone; other JPEGs go in as
  // decoded pixels.
  embeddable = info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_GRAYSCALE;
  // BGRX is the byte order of a cairo RGB24 pixel on a little-endian machine, so rows are decoded
  // straight into the surface.
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  jpeg_start_decompress(&info);
  surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(info.output_width),
                                       static_cast<int>(info.output_height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    std::longjmp(failure.back, 1);
  }
  // cairo asks for a flush before its pixels are written directly and for mark_dirty afterwards;
  // without the pair it may go on using what it had cached.
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  bool inverted = info.saw_Adobe_marker;  // Adobe's CMYK is stored inverted
  while (info.output_scanline < info.output_height) {
    // Rows are found by cairo's stride, which may be larger than four bytes a pixel times the
    // width. output_scanline is the row about to be read; jpeg_read_scanlines moves it on.
    unsigned char* to = pixels + static_cast<size_t>(stride) * info.output_scanline;
    JSAMPROW r = to;
    jpeg_read_scanlines(&info, &r, 1);
    if (cmyk) {
      for (unsigned x = 0; x < info.output_width; ++x) {
        // Converted in place: a CMYK pixel and an RGB24 pixel both take four bytes, so the four
        // inks are read out before the first is overwritten.
        unsigned char* p = to + 4 * x;
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        // From here on 255 means no ink. Full cyan in a plain file, 255 0 0 0, turns into 0 255
        // 255 255, and the products give blue 255, green 255, red 0.
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        p[0] = static_cast<unsigned char>(y * k / 255);
        p[1] = static_cast<unsigned char>(m * k / 255);
        p[2] = static_cast<unsigned char>(c * k / 255);
        p[3] = 255;
      }
    }
  }
  // Still under the setjmp: this reads on to the end marker, and a warning there drops the picture
  // like one in the middle.
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  cairo_surface_mark_dirty(surface);
  return surface;
}

struct png_reader {
  const std::string* bytes;
  size_t at = 0;
  bool cut_short = false;  // asked for more than the file holds
};

cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<png_reader*>(closure);
  if (r->bytes->size() - r->at < length) {
    r->cut_short = true;
    return CAIRO_STATUS_READ_ERROR;
  }
  std::memcpy(data, r->bytes->data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// Four bytes, highest first: 00 00 01 00 gives 256. The caller must have checked that at + 4 lies
// within the string. The cast keeps a byte above 127 from being extended with its sign.
unsigned long long big_endian(const std::string& b, size_t at) {
  unsigned long long v = 0;
  for (size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(b[at + k]);
  return v;
}

// The picture on white, as an opaque RGB24 surface.
cairo_surface_t* flatten(cairo_surface_t* picture) {
  int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
  // No status is looked at here: cairo lets calls on a failed surface pass without effect, and
  // cover_decode asks for the status afterwards. The caller still owns the picture passed in.
  cairo_surface_t* flat = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(flat);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return flat;
}

// The colour most of the picture is: samples on a grid counted in bins of
// 4 bits a channel, the fullest bin's average.
void find_dominant(cover_art& art) {
  cairo_surface_flush(art.surface);
  const unsigned char* pixels = cairo_image_surface_get_data(art.surface);
  int stride = cairo_image_surface_get_stride(art.surface);
  std::vector<std::array<unsigned long, 4>> bins(4096, {0, 0, 0, 0});
  int steps = 64;
  for (int j = 0; j < steps; ++j)
    for (int i = 0; i < steps; ++i) {
      // Takes the middle of each of 64 x 64 cells: a width of 640 gives x = 5, 15 and so on up to
      // 635. A picture narrower than 64 pixels has columns sampled more than once, but x stays
      // below the width.
      int x = (2 * i + 1) * art.width / (2 * steps), y = (2 * j + 1) * art.height / (2 * steps);
      const unsigned char* p = pixels + static_cast<size_t>(stride) * y + 4 * static_cast<size_t>(x);
      unsigned b = p[0], g = p[1], r = p[2];
      // The top four bits of each channel make a 12-bit index: red 0x12, green 0x34, blue 0x56
      // falls in bin 0x135. The sums keep the full values for the average.
      auto& bin = bins[(r >> 4) << 8 | (g >> 4) << 4 | b >> 4];
      bin[0] += r, bin[1] += g, bin[2] += b, ++bin[3];
    }
  // The 4096 samples all land in some bin, so the fullest holds at least one and the division
  // below is never by zero. Of equal bins the first wins.
  auto most = std::max_element(bins.begin(), bins.end(),
                               [](const auto& a, const auto& b) { return a[3] < b[3]; });
  for (int c = 0; c < 3; ++c)
    art.dominant[c] = static_cast<double>((*most)[c]) / static_cast<double>((*most)[3]) / 255.0;
}

}  // namespace

namespace {

// Undoes the sRGB curve for a channel from 0 to 1, because luminance is a sum of light and not of
// stored values: 0.5 becomes about 0.21.
double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const double c[3]) {
  return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
}

}  // namespace

double contrast_ratio(const double a[3], const double b[3]) {
  double la = luminance(a), lb = luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

pc::result<std::shared_ptr<const cover_art>> engine::cover_decode(const std::string& bytes) {
  if (bytes.size() > cover_most_bytes) {
    return pc::fail("larger than " + std::to_string(cover_most_bytes >> 20) + " MB");
  }
  auto art = std::make_shared<cover_art>();
  static const char png_signature[] = "\x89PNG\r\n\x1a\n";
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF) {
    char message[JMSG_LENGTH_MAX] = {0};
    bool embeddable = false;
    art->surface = decode_jpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                               embeddable, message);
    if (!art->surface) {
      return pc::fail(std::string("not a JPEG the card can show (") + message + ")");
    }
    if (embeddable) art->jpeg = bytes;
  } else if (bytes.size() >= 8 && std::memcmp(bytes.data(), png_signature, 8) == 0) {
    // The size from the header before a byte is inflated: a small file can
    // claim a picture of gigabytes.
    if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) {
      return pc::fail("not a PNG the card can show (no header)");
    }
    if (std::string p = pixels_problem(big_endian(bytes, 16), big_endian(bytes, 20)); !p.empty()) {
      return pc::fail("not a PNG the card can show (" + p + ")");
    }
    png_reader reader{&bytes};
    cairo_surface_t* picture = cairo_image_surface_create_from_png_stream(read_png, &reader);
    cairo_status_t st = cairo_surface_status(picture);
    if (st != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(picture);
      // cairo says "out of memory" of a file that ends too soon.
      return pc::fail(std::string("not a PNG the card can show (") +
                      (reader.cut_short ? "the file ends too soon" : cairo_status_to_string(st)) +
                      ")");
    }
    art->surface = flatten(picture);
    cairo_surface_destroy(picture);
  } else {
    return pc::fail("neither a PNG nor a JPEG picture");
  }
  if (cairo_surface_status(art->surface) != CAIRO_STATUS_SUCCESS) return pc::fail("out of memory");
  art->width = cairo_image_surface_get_width(art->surface);
  art->height = cairo_image_surface_get_height(art->surface);
  find_dominant(*art);
  // A PDF carries a JPEG as it came: no second, larger copy of its pixels.
  // (Set last: touching the pixels would drop it.)
  if (!art->jpeg.empty())
    cairo_surface_set_mime_data(art->surface, CAIRO_MIME_TYPE_JPEG,
                                reinterpret_cast<const unsigned char*>(art->jpeg.data()),
                                art->jpeg.size(), nullptr, nullptr);
  return std::shared_ptr<const cover_art>(std::move(art));
}

namespace {

// The faces of a family, looked up once: fontconfig's answer does not
// change while the program runs.
struct faces {
  cairo_font_face_t* regular = nullptr;
  cairo_font_face_t* bold = nullptr;
  std::string used;  // the note of a family fontconfig has not, "" else
};

cairo_font_face_t* match_face(const std::string& family, bool bold, std::string* used = nullptr) {
  FcPattern* want = FcPatternCreate();
  if (!want) return nullptr;
  FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(want, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(want, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result;
  FcPattern* got = FcFontMatch(nullptr, want, &result);
  FcPatternDestroy(want);
  if (!got) return nullptr;
  // fontconfig gives its nearest face for a family it has not: said.
  FcChar8* name = nullptr;
  if (used && FcPatternGetString(got, FC_FAMILY, 0, &name) == FcResultMatch && name &&
      ::strcasecmp(reinterpret_cast<const char*>(name), family.c_str()) != 0)
    *used = "no font \u201C" + family + "\u201D: the card is set in " +
            reinterpret_cast<const char*>(name);
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(got);
  FcPatternDestroy(got);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    return nullptr;
  }
  return face;
}

const faces* faces_of(const std::string& family) {
  static std::map<std::string, faces> known;
  std::lock_guard<std::mutex> hold(font_lookup_lock());
  auto it = known.find(family);
  if (it != known.end()) return it->second.regular ? &it->second : nullptr;
  faces f;
  f.regular = match_face(family, false, &f.used);
  f.bold = match_face(family, true);
  if (!f.regular && FcInitReinitialize()) {
    f.regular = match_face(family, false, &f.used);
    f.bold = match_face(family, true);
  }
  if (f.regular && !f.bold) f.bold = cairo_font_face_reference(f.regular);
  faces& kept = known[family] = f;
  return kept.regular ? &kept : nullptr;
}

// The face at a size, measured as it is drawn: outlines unhinted.
class measure {
 public:
  // Keeps a reference to the faces, which must outlive it; those from faces_of do.
  explicit measure(const faces& f) : faces_(f) {}
  ~measure() {
    for (auto& [key, font] : fonts_) cairo_scaled_font_destroy(font);
  }
  measure(const measure&) = delete;
  measure& operator=(const measure&) = delete;

  double width(std::string_view text, double size, bool bold) {
    if (text.empty()) return 0;
    cairo_text_extents_t e{};
    std::string t(text);
    cairo_scaled_font_text_extents(font(size, bold), t.c_str(), &e);
    return e.x_advance;
  }
  // Whether the face has a glyph for every character of text.
  bool covers(const std::string& text, double size, bool bold) {
    cairo_glyph_t* glyphs = nullptr;
    int n = 0;
    if (cairo_scaled_font_text_to_glyphs(font(size, bold), 0, 0, text.c_str(),
                                         static_cast<int>(text.size()), &glyphs, &n, nullptr,
                                         nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
      return false;
    bool all = true;
    for (int k = 0; k < n; ++k)
      if (glyphs[k].index == 0) all = false;
    cairo_glyph_free(glyphs);
    return all;
  }
  // Above and below the baseline.
  std::pair<double, double> extents(double size, bool bold) {
    cairo_font_extents_t e{};
    cairo_scaled_font_extents(font(size, bold), &e);
    return {e.ascent, e.descent};
  }

 private:
  // One scaled font is kept for a size and weight. Exact comparison of the sizes works because
  // they move in steps of 0.5, which binary holds exactly. With the identity matrix the results
  // are in the units of the size, points here.
  cairo_scaled_font_t* font(double size, bool bold) {
    auto key = std::make_pair(size, bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    cairo_matrix_t scale, ctm;
    cairo_matrix_init_scale(&scale, size, size);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    // These two settings must match those in draw_card, or the drawn text would not have the
    // widths measured here.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* f =
        cairo_scaled_font_create(bold ? faces_.bold : faces_.regular, &scale, &ctm, options);
    cairo_font_options_destroy(options);
    return fonts_[key] = f;
  }

  const faces& faces_;
  std::map<std::pair<double, bool>, cairo_scaled_font_t*> fonts_;
};


// The lines a text takes at a size, the first line first_width wide and
// the rest rest_width (a hanging indent): words as they fit. Empty (with
// broke set) when a word alone is wider than a line: a word is never
// broken inside.
std::vector<std::string> wrap(measure& m, const std::string& text, double first_width,
                              double rest_width, double size, bool bold, bool& broke) {
  std::vector<std::string> lines;
  std::string line;
  broke = false;
  auto width = [&] { return lines.empty() ? first_width : rest_width; };
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    i = end;
    std::string joined = line.empty() ? word : line + " " + word;
    if (m.width(joined, size, bold) <= width() + 1e-9) {
      line = joined;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    line = word;
    if (m.width(word, size, bold) > width() + 1e-9) {
      broke = true;
      return {};
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// From one line's baseline to the next: the face's height and a little.
double line_pitch(measure& m, double size, bool bold) {
  auto [a, d] = m.extents(size, bold);
  return a + d + 0.05 * size;
}

struct fitted {
  double size = 0;
  std::vector<std::string> lines;
  bool fits = true;
};

// The text in at most most_lines lines of width, wrapped at words into
// lines as even as they can be (no lone word on a last line): the
// narrowest width that still takes as few lines.
std::vector<std::string> balanced(measure& m, const std::string& text, double width, double size,
                                  bool bold, bool& broke) {
  std::vector<std::string> lines = wrap(m, text, width, width, size, bold, broke);
  if (broke || lines.size() < 2) return lines;
  double low = width / static_cast<double>(lines.size()) * 0.9, high = width;
  for (int k = 0; k < 24; ++k) {
    double mid = (low + high) / 2;
    bool b = false;
    std::vector<std::string> l = wrap(m, text, mid, mid, size, bold, b);
    if (!b && l.size() == lines.size())
      high = mid;
    else
      low = mid;
  }
  bool b = false;
  return wrap(m, text, high, high, size, bold, b);
}

// The largest size from big down to least_text_size at which text takes
// at most most_lines balanced lines of width within height; fits false
// when it takes more even at the least.
fitted fit(measure& m, const std::string& text, double width, double height, int most_lines,
           double big, bool bold) {
  if (text.empty()) return {big, {}, true};
  for (double size = big; size >= least_text_size - 1e-9; size -= 0.5) {
    bool broke = false;
    std::vector<std::string> lines = balanced(m, text, width, size, bold, broke);
    if (!broke && static_cast<int>(lines.size()) <= most_lines &&
        static_cast<double>(lines.size()) * line_pitch(m, size, bold) <= height + 1e-9)
      return {size, lines, true};
  }
  return {least_text_size, {}, false};
}

std::string trimmed_valid(const std::string& text) {
  // Text from outside (a fuzzer, a broken file) is never handed to cairo
  // as bytes that are not UTF-8.
  std::string out;
  // A control character such as a tab becomes a space, and a byte that is not UTF-8 becomes
  // U+FFFD, one for each such byte. The trim comes last, so spaces made this way at the ends go as
  // well.
  for (size_t i = 0; i < text.size();) {
    char32_t u;
    size_t n = pc::utf8_character(std::string_view(text).substr(i), u);
    if (n == 0 || u < 0x20 || u == 0x7F) {
      out += n == 0 ? "\uFFFD" : " ";
      i += n == 0 ? 1 : n;
      continue;
    }
    out.append(text, i, n);
    i += n;
  }
  size_t a = out.find_first_not_of(' '), b = out.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : out.substr(a, b - a + 1);
}

using pc::length_words;

// Where a panel's text is set: a frame of its own, turned a number of
// quarters clockwise on the card (1: read with the case held upright, 2:
// upside down), its coordinates from its own top left corner.
struct frame {
  int panel = 0;
  int turn = 0;
  double width = 0, height = 0;  // as the reader sees it
  double origin_x = 0, origin_y = 0;  // its (0, 0) on the card
  // The safe zone's margins on each side as the reader sees them: from a
  // trim or a fold.
  double ml = safe_from_trim, mr = safe_from_trim, mt = safe_from_fold, mb = safe_from_fold;

  // A point of the frame on the card.
  std::pair<double, double> at(double x, double y) const {
    switch (turn) {
      case 1: return {origin_x - y, origin_y + x};
      case 2: return {origin_x - x, origin_y - y};
      default: return {origin_x + x, origin_y + y};
    }
  }
  // A box of the frame on the card.
  void place(card_box& b, double left, double top, double right, double bottom) const {
    auto [x0, y0] = at(left, top);
    auto [x1, y1] = at(right, bottom);
    b.left = std::min(x0, x1);
    b.right = std::max(x0, x1);
    b.top = std::min(y0, y1);
    b.bottom = std::max(y0, y1);
    b.panel = panel;
    b.turn = turn;
    b.origin_x = origin_x;
    b.origin_y = origin_y;
  }
};

class card_builder {
 public:
  card_builder(const typeset_card& card, const card_text& text, const faces& f, card_layout& out)
      : card_(card), text_(text), m_(f), out_(out), theme_(theme_named(card.look.theme)) {}

  // What did not fit at the least size ("the spine", "side A's songs");
  // none when the card is whole.
  const std::vector<std::string>& misfits() const { return misfits_; }
  const std::vector<std::string>& notes() const { return notes_; }

  void build() {
    if (card_.look.style == card_style::shell) return shell();
    if (card_.look.style == card_style::spine) {
      out_.panels.push_back({"spine", 0, spine_height});
      colours();
      spine_text(flat(0));
      check_glyphs();
      return;
    }
    double y = 0;
    static const char* const names[] = {"back flap", "spine", "front", "inside flap", "fifth panel",
                                        "sixth panel"};
    std::vector<double> heights = panel_heights(card_.look);
    for (size_t k = 0; k < heights.size() && k < std::size(names); ++k) {
      out_.panels.push_back({names[k], y, y + heights[k]});
      y += heights[k];
    }
    const int back = 0, spine = 1, front = 2;
    int inside = out_.panels.size() > 3 ? 3 : -1;
    colours();
    back_flap(flat(back));
    spine_text(card_.look.spine_down ? upside_down(spine) : flat(spine));
    bool portrait = card_.look.front == front_look::portrait ||
                    (card_.look.front == front_look::automatic && card_.art && inside >= 0);
    frame f = portrait ? upright(front) : flat(front);
    auto frame_of = [&](int panel) { return portrait ? upright(panel) : flat(panel); };
    if (inside < 0) {
      // The songs on the front under its title (and cover).
      double split = front_top(f, portrait, true);
      songs(f, split + 4, f.height - f.mb, 0, 2);
      check_glyphs();
      return;
    }
    front_top(f, portrait, false);
    frame in = frame_of(inside);
    int more = static_cast<int>(out_.panels.size()) - 4;  // panels past the inside flap
    if (more > 0) {
      // Both sides on the inside flap when they fit; else side A there and
      // side B on the next panel. A panel left over has the recording's
      // details.
      std::vector<std::string> before = misfits_;
      size_t boxes = out_.boxes.size();
      songs(in, in.mt, in.height - in.mb, 0, 2);
      if (misfits_.size() == before.size()) {
        details(frame_of(4));
      } else {
        misfits_ = before;
        out_.boxes.resize(boxes);
        songs(in, in.mt, in.height - in.mb, 0, 1);
        frame next = frame_of(4);
        songs(next, next.mt, next.height - next.mb, 1, 2);
        if (more > 1) details(frame_of(5));
      }
    } else {
      songs(in, in.mt, in.height - in.mb, 0, 2);
    }
    check_glyphs();
  }

 private:
  // The margins of a panel's edges: a trim at the card's top and bottom,
  // else a fold.
  double edge_above(int panel) const { return panel == 0 ? safe_from_trim : safe_from_fold; }
  double edge_below(int panel) const {
    return static_cast<size_t>(panel) + 1 == out_.panels.size() ? safe_from_trim : safe_from_fold;
  }
  frame flat(int panel) const {
    const card_panel& p = out_.panels[static_cast<size_t>(panel)];
    frame f{panel, 0, out_.width, p.bottom - p.top, 0, p.top};
    f.mt = edge_above(panel);
    f.mb = edge_below(panel);
    return f;
  }
  frame upside_down(int panel) const {
    const card_panel& p = out_.panels[static_cast<size_t>(panel)];
    frame f{panel, 2, card_width, p.bottom - p.top, card_width, p.bottom};
    f.mt = edge_below(panel);
    f.mb = edge_above(panel);
    return f;
  }
  // Turned a quarter: read with the case held upright, the spine on the
  // left reading from the bottom up.
  frame upright(int panel) const {
    const card_panel& p = out_.panels[static_cast<size_t>(panel)];
    frame f{panel, 1, p.bottom - p.top, card_width, card_width, p.top};
    f.ml = edge_above(panel);
    f.mr = edge_below(panel);
    f.mt = f.mb = safe_from_trim;
    return f;
  }

  // A shell label: the side's letter large, its title and artist above the
  // shell's window, the tape id, noise reduction and the side's length
  // below it; a name too long for the label at the least size cut at a
  // word (said).
  void shell() {
    const card_look& look = card_.look;
    const card_text& t = text_;
    int s = look.side == 1 ? 1 : 0;
    out_.width = look.label_width;
    out_.panels.push_back({"shell label", 0, look.label_height});
    out_.band_top = look.window_top;
    out_.band_bottom = look.window_bottom;
    colours();
    frame f = flat(0);
    f.mt = f.mb = f.ml = f.mr = safe_from_trim;
    const std::string& title = s == 0 ? t.title_a : t.title_b;
    const std::string& artist = s == 0 ? t.artist_a : t.artist_b;
    const std::string& nr = s == 0 ? t.nr_a : t.nr_b;
    const auto& songs = s == 0 ? t.songs_a : t.songs_b;
    double above = look.window_top - 2 - f.mt;
    // The letter as tall as the room above the window lets it be.
    std::string letter = s == 0 ? "A" : "B";
    double letter_size = std::max(least_text_size, std::min(36.0, above * 1.2));
    while (letter_size > least_text_size && pitch(letter_size, true) > above + 1e-9) letter_size -= 0.5;
    auto [la, ld] = m_.extents(letter_size, true);
    line(f, f.ml, f.mt + la, letter_size, true, letter);
    double left = f.ml + m_.width(letter, letter_size, true) + 6, width = f.width - f.mr - left;
    auto one = [&](const std::string& text, double top, double room, double big, bool bold) {
      if (text.empty()) return;
      // One line, else two even ones, else cut.
      fitted whole = fit(m_, text, width, room, 2, big, bold);
      if (whole.fits) {
        double y = top + (room - tall(whole, bold)) / 2;
        lines_at(f, left, y, whole, bold);
        return;
      }
      // Cut where a word ends, with an ellipsis, and said.
      std::string cut = text;
      while (!cut.empty() && m_.width(cut + "\u2026", least_text_size, bold) > width) {
        size_t blank = cut.find_last_of(' ');
        cut = blank == std::string::npos ? std::string() : cut.substr(0, blank);
      }
      if (cut.empty() || pitch(least_text_size, bold) > room + 1e-9) {
        misfit(std::string(s == 0 ? "side A" : "side B") + "'s shell label");
        return;
      }
      line(f, left, top + m_.extents(least_text_size, bold).first, least_text_size, bold, cut + "\u2026");
      notes_.push_back(std::string(s == 0 ? "side A" : "side B") + "'s shell label: \u201C" + text +
                       "\u201D cut to \u201C" + cut + "\u2026\u201D");
    };
    double title_room = artist.empty() ? above : above * 0.58;
    one(title, f.mt, title_room, 14, true);
    one(artist, f.mt + title_room, above - title_room, 11, false);
    // Under the window: the tape's id, its noise reduction, the side's length.
    int total = 0, known = 0;
    for (const card_song& song : songs)
      if (song.seconds >= 0) total += song.seconds, ++known;
    std::string length =
        known > 0 && known == static_cast<int>(songs.size()) ? length_words(total) : "";
    std::string below = join({t.tape_id.empty() ? "" : "Tape " + t.tape_id, nr, length});
    double room = look.label_height - f.mb - (look.window_bottom + 2);
    if (below.empty()) return;
    for (double size = 10; size >= least_text_size - 1e-9; size -= 0.5)
      if (m_.width(below, size, false) <= f.width - f.ml - f.mr && pitch(size, false) <= room + 1e-9) {
        double top = look.window_bottom + 2 + (room - pitch(size, false)) / 2;
        line(f, (f.width - m_.width(below, size, false)) / 2, top + m_.extents(size, false).first, size,
             false, below);
        return;
      }
    misfit(std::string(s == 0 ? "side A" : "side B") + "'s shell label");
  }

  // A panel with nothing else to carry: the recording's details.
  void details(const frame& f) {
    const card_text& t = text_;
    std::vector<std::pair<std::string, std::string>> rows;
    auto add = [&](const std::string& what, const std::string& value) {
      if (!value.empty()) rows.emplace_back(what, value);
    };
    add("Tape", t.tape_id);
    add("Owner", t.owner);
    add("Equalisation", t.eq);
    for (int s = 0; s < 2; ++s) {
      const std::string& title = s == 0 ? t.title_a : t.title_b;
      const std::string& artist = s == 0 ? t.artist_a : t.artist_b;
      const std::string& date = s == 0 ? t.date_a : t.date_b;
      const std::string& nr = s == 0 ? t.nr_a : t.nr_b;
      const auto& songs = s == 0 ? t.songs_a : t.songs_b;
      std::string name = s == 0 ? "Side A" : "Side B";
      add(name, pc::title_artist(title, artist));
      add(name + " recorded", pc::shown_date(date));
      add(name + " noise reduction", nr);
      int total = 0, known = 0;
      for (const card_song& song : songs)
        if (song.seconds >= 0) total += song.seconds, ++known;
      if (known > 0 && known == static_cast<int>(songs.size()))
        add(name + " length", length_words(total) + " (" + std::to_string(songs.size()) +
                                  (songs.size() == 1 ? " song)" : " songs)"));
    }
    if (rows.empty()) return;
    double width = f.width - f.ml - f.mr, height = f.height - f.mt - f.mb;
    // Each its name in bold and its value under it, wrapped at words.
    for (double size = 9; size >= least_text_size - 1e-9; size -= 0.5) {
      std::vector<std::vector<std::string>> values;
      double need = 0;
      bool broke = false;
      for (const auto& r : rows) {
        values.push_back(wrap(m_, r.second, width, width, size, false, broke));
        if (broke || m_.width(r.first, size, true) > width) break;
        need += pitch(size, true) + static_cast<double>(values.back().size()) * pitch(size, false) +
                0.3 * size;
      }
      if (broke || values.size() < rows.size() || need > height) continue;
      double y = f.mt;
      auto [ba, bd] = m_.extents(size, true);
      auto [ra, rd] = m_.extents(size, false);
      for (size_t k = 0; k < rows.size(); ++k) {
        line(f, f.ml, y + ba, size, true, rows[k].first);
        y += pitch(size, true);
        for (const std::string& v : values[k]) {
          line(f, f.ml, y + ra, size, false, v);
          y += pitch(size, false);
        }
        y += 0.3 * size;
      }
      return;
    }
    // Where there is no room for them, the panel stays blank.
  }

  void colours() {
    for (int c = 0; c < 3; ++c) {
      out_.background[c] = theme_.paper[c];
      out_.ink[c] = theme_.ink[c];
    }
    if (!card_.look.art_colours || !card_.art) return;
    for (int c = 0; c < 3; ++c) out_.background[c] = card_.art->dominant[c];
    // Of black and white, the one that reads better; one of them always
    // reaches 4.5 : 1.
    const double black[3] = {0, 0, 0}, white[3] = {1, 1, 1};
    const double* ink =
        contrast_ratio(out_.background, black) >= contrast_ratio(out_.background, white) ? black
                                                                                          : white;
    for (int c = 0; c < 3; ++c) out_.ink[c] = ink[c];
  }

  // A line of text at its left end and baseline in a frame.
  void line(const frame& f, double left, double baseline, double size, bool bold,
            const std::string& words) {
    if (words.empty()) return;
    auto [a, d] = m_.extents(size, bold);
    card_box b;
    b.kind = card_box::text;
    f.place(b, left, baseline - a, left + m_.width(words, size, bold), baseline + d);
    b.x = left;
    b.y = baseline;
    b.size = size;
    b.bold = bold;
    b.words = words;
    if (text_colour_)
      for (int c = 0; c < 3; ++c) b.colour[c] = text_colour_[c];
    out_.boxes.push_back(b);
  }
  // The same with its right end at right.
  void line_to(const frame& f, double right, double baseline, double size, bool bold,
               const std::string& words) {
    line(f, right - m_.width(words, size, bold), baseline, size, bold, words);
  }

  double pitch(double size, bool bold) { return line_pitch(m_, size, bold); }

  // Lines at one size, the first line's top at top, each centred in width
  // from left when centred; the bottom of the last.
  double lines_at(const frame& f, double left, double top, const fitted& t, bool bold,
                  double width = -1) {
    double p = pitch(t.size, bold);
    auto [a, d] = m_.extents(t.size, bold);
    for (const std::string& l : t.lines) {
      double x = width > 0 ? left + (width - m_.width(l, t.size, bold)) / 2 : left;
      line(f, x, top + a, t.size, bold, l);
      top += p;
    }
    return top;
  }

  double tall(const fitted& t, bool bold) {
    return static_cast<double>(t.lines.size()) * pitch(t.size, bold);
  }

  void misfit(const std::string& what) { misfits_.push_back(what); }

  // One line of the largest size from big down to the least that fits
  // width; its size, or 0 when none does.
  double one_line(const std::string& text, double width, double height, double big, double least,
                  bool bold) {
    for (double s = big; s >= least - 1e-9; s -= 0.5)
      if (m_.width(text, s, bold) <= width + 1e-9 && pitch(s, bold) <= height + 1e-9) return s;
    return 0;
  }

  void back_flap(const frame& f) {
    const card_text& t = text_;
    std::string right = join({t.tape_id.empty() ? "" : "Tape " + t.tape_id,
                              t.eq.empty() ? "" : "Eq " + t.eq});
    std::string owner = t.owner.empty() ? "" : "Owner: " + t.owner;
    auto side = [&](const char* name, const std::string& date, const std::string& nr) {
      std::string s = join({date.empty() ? "" : "Recorded " + date, nr.empty() ? "" : "N/R " + nr});
      return s.empty() ? s : std::string(name) + ": " + s;
    };
    std::string a = side("Side A", pc::shown_date(t.date_a), t.nr_a);
    std::string b = side("Side B", pc::shown_date(t.date_b), t.nr_b);
    if (a.empty()) std::swap(a, b);
    double width = f.width - f.ml - f.mr, height = f.height - f.mt - f.mb;
    double gap = right.empty() || owner.empty() ? 0 : 8;
    // The owner with the id and equalisation at the right of one line, or
    // each on a line of its own when they do not fit side by side.
    auto rows = [&](double s) {
      std::vector<std::pair<std::string, std::string>> r;
      if (m_.width(owner, s, false) + gap + m_.width(right, s, false) <= width) {
        r.emplace_back(owner, right);
      } else {
        r.emplace_back(owner, "");
        r.emplace_back("", right);
      }
      for (const std::string* line_of_side : {&a, &b})
        if (!line_of_side->empty()) r.emplace_back(*line_of_side, "");
      return r;
    };
    auto fits = [&](double s) {
      auto r = rows(s);
      if (static_cast<double>(r.size()) * pitch(s, false) > height) return false;
      for (const auto& [left, at_right] : r)
        if (m_.width(left, s, false) > width || m_.width(at_right, s, false) > width) return false;
      return true;
    };
    double size = std::round(8 * theme_.scale * 2) / 2;
    while (size > least_text_size && !fits(size)) size -= 0.5;
    if (!fits(size)) misfit("the back flap");
    auto r = rows(size);
    double top = f.mt + (height - static_cast<double>(r.size()) * pitch(size, false)) / 2;
    double base = top + m_.extents(size, false).first;
    for (const auto& [left, at_right] : r) {
      line(f, f.ml, base, size, false, left);
      line_to(f, f.width - f.mr, base, size, false, at_right);
      base += pitch(size, false);
    }
  }

  // Empty parts are skipped together with their separator, so a missing tape id leaves no dot in
  // front of the equalisation.
  static std::string join(std::initializer_list<std::string> parts, const char* between = " \u00b7 ") {
    std::string out;
    for (const std::string& s : parts)
      if (!s.empty()) out += (out.empty() ? "" : between) + s;
    return out;
  }

  // The spine: both sides on one line at 8 pt or more when they fit, else
  // a line each; the tape id at its end, large enough to read on a shelf.
  void spine_text(const frame& f) {
    const card_text& t = text_;
    std::string a = pc::title_artist(t.title_a, t.artist_a);
    std::string b = pc::title_artist(t.title_b, t.artist_b);
    if (b == a) b.clear();
    if (a.empty()) std::swap(a, b);
    double width = f.width - f.ml - f.mr, height = f.height - f.mt - f.mb;
    // The theme's band under the spine's words, in the band's own ink.
    if (theme_.band[0] >= 0) {
      card_box band;
      band.kind = card_box::fill;
      f.place(band, 0, 0, f.width, f.height);
      for (int c = 0; c < 3; ++c) band.colour[c] = theme_.band[c];
      out_.boxes.push_back(band);
      text_colour_ = theme_.band_ink;
    }
    struct ink_back {
      const double*& colour;
      ~ink_back() { colour = nullptr; }
    } back{text_colour_};
    const double least = std::max(least_text_size, theme_.spine_least);
    const double big = std::max(12 * theme_.scale, least);
    double id_size = t.tape_id.empty()
                         ? 0
                         : one_line(t.tape_id, width / 4, height, std::max(16 * theme_.scale, least),
                                    std::max(8.0, least), true);
    if (!t.tape_id.empty() && id_size == 0) {
      misfit("the tape id on the spine");
      return;
    }
    double id_width = t.tape_id.empty() ? 0 : m_.width(t.tape_id, id_size, true) + 10;
    double room = width - id_width;
    if (!t.tape_id.empty()) {
      auto [ia, id] = m_.extents(id_size, true);
      line_to(f, f.width - f.mr, f.mt + (height - (ia + id)) / 2 + ia, id_size, true, t.tape_id);
    }
    if (a.empty()) return;
    std::string both = b.empty() ? a : a + "  /  " + b;
    if (double s = one_line(both, room, height, big, b.empty() ? least : std::max(8.0, least), true);
        s > 0) {
      auto [asc, desc] = m_.extents(s, true);
      line(f, f.ml, f.mt + (height - (asc + desc)) / 2 + asc, s, true, both);
      return;
    }
    // A line a side (or the title over the artist of one side); a line
    // too long with its artist has the title alone.
    std::vector<std::string> lines;
    std::string title_b = t.title_b == t.title_a && t.artist_b == t.artist_a ? "" : t.title_b;
    if (!b.empty()) {
      lines = {a, b};
    } else {
      lines = {t.title_a.empty() ? t.artist_a : t.title_a, t.title_a.empty() ? "" : t.artist_a};
      if (lines[1].empty()) lines.pop_back();
    }
    auto two = [&](const std::vector<std::string>& l) {
      for (double s = big; s >= least - 1e-9; s -= 0.5) {
        bool wide = false;
        for (const std::string& x : l) wide = wide || m_.width(x, s, true) > room;
        if (wide || static_cast<double>(l.size()) * pitch(s, true) > height) continue;
        auto [asc, desc] = m_.extents(s, true);
        double top = f.mt + (height - static_cast<double>(l.size()) * pitch(s, true)) / 2;
        for (const std::string& x : l) {
          line(f, f.ml, top + asc, s, true, x);
          top += pitch(s, true);
        }
        return true;
      }
      return false;
    };
    if (two(lines)) return;
    if (!b.empty()) {
      std::vector<std::string> titles = lines;
      bool dropped = false;
      for (int side = 0; side < 2; ++side) {
        const std::string& title = side == 0 ? t.title_a : title_b;
        if (!title.empty() && m_.width(titles[side], least, true) > room) {
          titles[side] = title;
          dropped = true;
        }
      }
      if (dropped && two(titles)) {
        notes_.push_back("the spine has the titles without their artists: both do not fit");
        return;
      }
      // Too low for two lines: the titles alone on one.
      std::string joined = t.title_a + (title_b.empty() ? "" : "  /  " + title_b);
      if (double s = one_line(joined, room, height, big, least, true); s > 0 && !t.title_a.empty()) {
        auto [asc, desc] = m_.extents(s, true);
        line(f, f.ml, f.mt + (height - (asc + desc)) / 2 + asc, s, true, joined);
        notes_.push_back("the spine has the titles without their artists: both do not fit");
        return;
      }
    }
    misfit(least > least_text_size ? "the spine (at the theme's " +
                                         std::to_string(static_cast<int>(least)) + " pt)"
                                   : std::string("the spine"));
  }

  // Side A's title and artist: under the cover, beside it, or alone on
  // the panel; where the rest of the frame begins (the songs of a card
  // without an inside flap), from the frame's top.
  double front_top(const frame& f, bool portrait, bool with_songs) {
    const card_text& t = text_;
    // What the title (and cover) take: the whole frame, or its top part
    // when the songs are under them.
    double region = with_songs ? (portrait ? f.width : 80) : f.height;
    double left = f.ml, right = f.width - f.mr, top = f.mt;
    double bottom = with_songs ? region : f.height - f.mb;
    if (card_.art) {
      double cover = portrait ? f.width : region;
      double x = portrait || !card_.look.cover_right ? 0 : f.width - cover;
      card_box art;
      art.kind = card_box::art;
      f.place(art, x, 0, x + cover, cover);
      art.x = x;
      art.y = 0;
      art.width = cover;
      art.height = cover;
      out_.boxes.push_back(art);
      constexpr double gap = 8;  // between the cover and the text
      if (portrait) {
        top = cover + gap;
        bottom = with_songs ? cover + 40 : f.height - f.mb;
      } else if (card_.look.cover_right) {
        right = x - gap;
      } else {
        left = cover + gap;
      }
    } else if (with_songs && portrait) {
      bottom = 60;
    }
    double width = right - left, room = bottom - top;
    bool small = room < 60;
    double scale = theme_.scale;
    fitted title = fit(m_, t.title_a, width, room * 0.62, small ? 2 : 3, (small ? 14 : 22) * scale, true);
    fitted artist = fit(m_, t.artist_a, width, room * 0.38, 2, (small ? 11 : 14) * scale, false);
    if (!title.fits) misfit("the front's title");
    if (!artist.fits) misfit("the front's artist");
    double used = tall(title, true) + tall(artist, false);
    double y = top + (room - used) / 2;
    y = lines_at(f, left, y, title, true, width);
    lines_at(f, left, y, artist, false, width);
    return bottom;
  }

  // A side's songs as set at a size: each song's lines (the first at the
  // column's width less its counter and length, the rest indented).
  struct side_set {
    const std::vector<card_song>* songs = nullptr;
    const char* name = "";
    std::vector<std::vector<std::string>> lines;
    double counter = 0, length = 0;  // the columns' widths (0: none)
    std::string total;
    double height = 0;
  };

  // The songs of one side at a size in a column of width; false when a
  // song takes more than three lines or a word is wider than its line.
  bool set_side(side_set& s, double width, double size) {
    const std::vector<card_song>& songs = *s.songs;
    s.lines.clear();
    s.counter = s.length = 0;
    int known = 0, total = 0;
    for (const card_song& song : songs) {
      if (!song.counter.empty()) s.counter = std::max(s.counter, m_.width(song.counter, size, false));
      if (song.seconds >= 0) {
        s.length = std::max(s.length, m_.width(length_words(song.seconds), size, false));
        ++known;
        total += song.seconds;
      }
    }
    s.total = known > 0 && known == static_cast<int>(songs.size()) ? length_words(total) : "";
    double gap = 0.5 * size, indent = 1.0 * size;
    double title = width - (s.counter > 0 ? s.counter + gap : 0) - (s.length > 0 ? s.length + gap : 0);
    if (title <= indent) return false;
    s.height = pitch(size, true) + 1;
    for (const card_song& song : songs) {
      bool broke = false;
      std::vector<std::string> l = wrap(m_, song.title, title, title - indent, size, false, broke);
      if (broke || l.size() > 3) return false;
      if (l.empty()) l.emplace_back();
      s.height += static_cast<double>(l.size()) * pitch(size, false);
      s.lines.push_back(std::move(l));
    }
    return true;
  }

  void draw_side(const frame& f, const side_set& s, double left, double top, double width,
                 double size) {
    auto [ha, hd] = m_.extents(size, true);
    line(f, left, top + ha, size, true, s.name);
    if (!s.total.empty()) line_to(f, left + width, top + ha, size, true, s.total);
    double y = top + pitch(size, true) + 1;
    auto [ra, rd] = m_.extents(size, false);
    double gap = 0.5 * size, indent = 1.0 * size;
    double x = left + (s.counter > 0 ? s.counter + gap : 0);
    for (size_t k = 0; k < s.lines.size(); ++k) {
      const card_song& song = (*s.songs)[k];
      // Right-aligned: the figures line up, every digit the same width.
      if (s.counter > 0) line_to(f, left + s.counter, y + ra, size, false, song.counter);
      if (song.seconds >= 0)
        line_to(f, left + width, y + ra, size, false, length_words(song.seconds));
      for (size_t i = 0; i < s.lines[k].size(); ++i) {
        line(f, i == 0 ? x : x + indent, y + ra, size, false, s.lines[k][i]);
        y += pitch(size, false);
      }
    }
  }

  // The songs of the sides from first up to last (0 A, 1 B) in the frame
  // from top to bottom: in two columns, or one after the other, whichever
  // sets the larger type; a side alone at the full width.
  void songs(const frame& f, double top, double bottom, int first, int last) {
    const card_text& t = text_;
    std::vector<side_set> sides;
    if (first <= 0 && last > 0 && !t.songs_a.empty()) sides.push_back({&t.songs_a, "Side A"});
    if (first <= 1 && last > 1 && !t.songs_b.empty()) sides.push_back({&t.songs_b, "Side B"});
    if (sides.empty()) return;
    double width = f.width - f.ml - f.mr, room = bottom - top, between = 10;
    auto columns = [&](double size) {
      if (sides.size() < 2) return false;
      double w = (width - between) / 2;
      return set_side(sides[0], w, size) && set_side(sides[1], w, size) &&
             std::max(sides[0].height, sides[1].height) <= room + 1e-9;
    };
    auto stacked = [&](double size) {
      double h = 0;
      for (side_set& s : sides) {
        if (!set_side(s, width, size)) return false;
        h += s.height;
      }
      return h + pitch(size, false) * static_cast<double>(sides.size() - 1) <= room + 1e-9;
    };
    double best_columns = 0, best_stacked = 0;
    double biggest = std::round(10 * theme_.scale * 2) / 2;
    for (double s = biggest; s >= least_text_size - 1e-9 && best_columns == 0; s -= 0.5)
      if (columns(s)) best_columns = s;
    for (double s = biggest; s >= least_text_size - 1e-9 && best_stacked == 0; s -= 0.5)
      if (stacked(s)) best_stacked = s;
    if (best_columns == 0 && best_stacked == 0) {
      misfit(sides.size() == 2 ? "the songs" : std::string(sides[0].name) + "'s songs");
      return;
    }
    if (best_columns >= best_stacked) {
      columns(best_columns);
      double w = (width - between) / 2;
      draw_side(f, sides[0], f.ml, top, w, best_columns);
      draw_side(f, sides[1], f.ml + w + between, top, w, best_columns);
      return;
    }
    stacked(best_stacked);
    double y = top;
    for (const side_set& s : sides) {
      draw_side(f, s, f.ml, y, width, best_stacked);
      y += s.height + pitch(best_stacked, false);
    }
  }

  // A text with a letter the face has no glyph for is not set in it.
  void check_glyphs() {
    for (const card_box& b : out_.boxes)
      if (b.kind == card_box::text && !m_.covers(b.words, b.size, b.bold)) {
        misfit("\u201C" + b.words + "\u201D (letters the font has not)");
        return;
      }
  }

  const typeset_card& card_;
  const card_text& text_;
  measure m_;
  card_layout& out_;
  std::vector<std::string> misfits_, notes_;
  const card_theme& theme_;
  const double* text_colour_ = nullptr;  // the colour of the text set now (null: the ink)
};

std::string family_of(const card_look& look) {
  // The theme's face unless the user named one of their own.
  const char* themed = theme_named(look.theme).font;
  if (*themed && (look.font.empty() || look.font == card_look{}.font)) return themed;
  return look.font.empty() ? card_look{}.font : look.font;
}

card_text clean(const card_text& text) {
  card_text t = text;
  for (std::string* s : {&t.owner, &t.tape_id, &t.eq, &t.title_a, &t.artist_a, &t.date_a, &t.nr_a,
                         &t.title_b, &t.artist_b, &t.date_b, &t.nr_b})
    *s = trimmed_valid(*s);
  for (auto* side : {&t.songs_a, &t.songs_b}) {
    // A side has fourteen songs; more from outside are none of the card's.
    if (side->size() > 14) side->resize(14);
    for (card_song& s : *side) {
      s.counter = trimmed_valid(s.counter);
      s.title = trimmed_valid(s.title);
      // A length from outside is one a tape side can have.
      if (s.seconds > 24 * 3600) s.seconds = -1;
    }
  }
  return t;
}

std::string listed(const std::vector<std::string>& all) {
  std::vector<std::string> parts;
  for (const std::string& p : all)
    if (std::find(parts.begin(), parts.end(), p) == parts.end()) parts.push_back(p);
  std::string out;
  for (size_t k = 0; k < parts.size(); ++k)
    out += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
  return out;
}

}  // namespace

pc::result<card_layout> engine::lay_out_card(const typeset_card& card) {
  std::string family = family_of(card.look);
  const faces* f = faces_of(family);
  if (!f) return pc::fail("no font for \"" + family + "\" (install fonts-dejavu-core)");
  // The whole names first; where they do not fit at the least size (or
  // have letters the font has not), the label's own shorter fields.
  card_text whole = clean(card.text);
  card_layout out;
  card_builder first(card, whole, *f, out);
  first.build();
  std::vector<std::string> notes;
  if (!f->used.empty()) notes.push_back(f->used);
  if (!first.misfits().empty() && card.text.label_own) {
    card_text own = clean(*card.text.label_own);
    card_layout shorter;
    card_builder second(card, own, *f, shorter);
    second.build();
    if (second.misfits().empty()) {
      shorter.notes = notes;
      for (const std::string& n : second.notes()) shorter.notes.push_back(n);
      shorter.notes.push_back(listed(first.misfits()) +
                              " with the whole names would be set under " +
                              std::to_string(static_cast<int>(least_text_size)) +
                              " pt: the card has the label's own shorter ones");
      return shorter;
    }
  }
  if (!first.misfits().empty())
    return pc::fail(listed(first.misfits()) + " would be set under " +
                    std::to_string(static_cast<int>(least_text_size)) + " pt (" +
                    (card.look.style == card_style::shell ? "a sheet of larger labels, or the window moved, fits more"
                     : card.look.panels == 3 ? "--panels 4 gives the songs a panel of their own"
                                             : "shorter titles in the label fit") +
                    "); no card made");
  out.notes = notes;
  for (const std::string& n : first.notes()) out.notes.push_back(n);
  return out;
}

pc::result<> draw_text_lines(cairo_t* cr, const std::vector<printed_sheet::text_line>& lines) {
  const faces* f = faces_of(card_look{}.font);
  if (!f) return pc::fail("no font for \"" + card_look{}.font + "\" (install fonts-dejavu-core)");
  measure m(*f);
  cairo_save(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const printed_sheet::text_line& l : lines) {
    std::string text = trimmed_valid(l.utf8);
    if (l.width > 0 && m.width(text, l.size, l.bold) > l.width) {
      // Cut where a word ends (inside one only when it is the first).
      while (!text.empty() && m.width(text + "\u2026", l.size, l.bold) > l.width) {
        size_t blank = text.find_last_of(' ');
        if (blank == std::string::npos || blank == 0) {
          size_t k = text.size() - 1;
          while (k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
          text.erase(k);
        } else {
          text.erase(blank);
        }
      }
      text += "\u2026";
    }
    cairo_set_font_face(cr, l.bold ? f->bold : f->regular);
    cairo_set_font_size(cr, l.size);
    cairo_move_to(cr, l.x, l.y);
    cairo_show_text(cr, text.c_str());
  }
  cairo_restore(cr);
  return {};
}

std::vector<double> card_folds(const typeset_card& card) {
  std::vector<double> folds, heights = panel_heights(card.look);
  double y = 0;
  for (size_t k = 0; k + 1 < heights.size(); ++k) folds.push_back(y += heights[k]);
  return folds;
}

pc::result<> draw_card(cairo_t* cr, const typeset_card& card, double left, double top,
                       unsigned panels) {
  pc::result<card_layout> laid_out = engine::lay_out_card(card);
  if (!laid_out) return laid_out.error();
  const card_layout& layout = *laid_out;
  const faces* f = faces_of(family_of(card.look));
  cairo_save(cr);
  cairo_translate(cr, left, top);
  const double* bg = layout.background;
  bool white = bg[0] == 1 && bg[1] == 1 && bg[2] == 1;
  auto shown = [&](int panel) { return panel < 32 && (panels >> panel & 1u) != 0; };
  if (!white) {
    cairo_set_source_rgb(cr, bg[0], bg[1], bg[2]);
    double b = card.look.bleed ? bleed_reach : 0;
    // Each panel drawn, the bleed at the card's own edges.
    for (size_t k = 0; k < layout.panels.size(); ++k) {
      if (!shown(static_cast<int>(k))) continue;
      const card_panel& p = layout.panels[k];
      double top_edge = p.top - (k == 0 ? b : 0);
      double bottom_edge = p.bottom + (k + 1 == layout.panels.size() ? b : 0);
      cairo_rectangle(cr, -b, top_edge, layout.width + 2 * b, bottom_edge - top_edge);
    }
    cairo_fill(cr);
  }
  // Each box in its frame: turned as its panel is read.
  auto in_frame = [&](const card_box& b) {
    cairo_translate(cr, b.origin_x, b.origin_y);
    cairo_rotate(cr, b.turn * M_PI / 2);
  };
  for (const card_box& b : layout.boxes) {
    if (b.kind != card_box::fill || !shown(b.panel)) continue;
    cairo_set_source_rgb(cr, b.colour[0], b.colour[1], b.colour[2]);
    cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
    cairo_fill(cr);
  }
  double height = layout.panels.empty() ? 0 : layout.panels.back().bottom;
  for (const card_box& b : layout.boxes) {
    if (b.kind != card_box::art || !card.art || !shown(b.panel)) continue;
    const cover_art& art = *card.art;
    // With a bleed, the art reaches past each trim it touches.
    double e[4] = {0, 0, 0, 0};  // left, right, top, bottom on the card
    if (card.look.bleed) {
      e[0] = b.left <= 1e-6 ? bleed_reach : 0;
      e[1] = b.right >= layout.width - 1e-6 ? bleed_reach : 0;
      e[2] = b.top <= 1e-6 ? bleed_reach : 0;
      e[3] = b.bottom >= height - 1e-6 ? bleed_reach : 0;
    }
    // The same in the box's frame: left, right, top, bottom.
    double l[4] = {e[0], e[1], e[2], e[3]};
    if (b.turn == 1) l[0] = e[2], l[1] = e[3], l[2] = e[1], l[3] = e[0];
    if (b.turn == 2) l[0] = e[1], l[1] = e[0], l[2] = e[3], l[3] = e[2];
    double x = b.x - l[0], y = b.y - l[2], w = b.width + l[0] + l[1], h = b.height + l[2] + l[3];
    bool fill = card.look.cover_fill;
    // Fitted: the whole picture in the square on its own colour. Filled:
    // the picture scaled to cover all of it, the part the focus names kept.
    double scale = fill ? std::max(w / art.width, h / art.height)
                        : std::min(b.width / art.width, b.height / art.height);
    double fx = fill ? card.look.focus_x : 0.5, fy = fill ? card.look.focus_y : 0.5;
    cairo_save(cr);
    in_frame(b);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    if (!fill) {
      cairo_set_source_rgb(cr, art.dominant[0], art.dominant[1], art.dominant[2]);
      cairo_paint(cr);
      x = b.x, y = b.y, w = b.width, h = b.height;
    }
    cairo_translate(cr, x + (w - art.width * scale) * fx, y + (h - art.height * scale) * fy);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, art.surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  cairo_set_source_rgb(cr, layout.ink[0], layout.ink[1], layout.ink[2]);
  // Metrics unhinted, as the layout measured them.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  for (const card_box& b : layout.boxes) {
    if (b.kind != card_box::text || !shown(b.panel)) continue;
    if (b.colour[0] >= 0)
      cairo_set_source_rgb(cr, b.colour[0], b.colour[1], b.colour[2]);
    else
      cairo_set_source_rgb(cr, layout.ink[0], layout.ink[1], layout.ink[2]);
    cairo_set_font_face(cr, b.bold ? f->bold : f->regular);
    cairo_set_font_size(cr, b.size);
    cairo_save(cr);
    in_frame(b);
    cairo_move_to(cr, b.x, b.y);
    cairo_show_text(cr, b.words.c_str());
    cairo_restore(cr);
  }
  cairo_restore(cr);
  return {};
}

}  // namespace page
