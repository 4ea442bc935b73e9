// The typeset card: the cover decoded (libjpeg, cairo's PNG reader), the
// fields fitted to their panels in a fontconfig face, and drawn.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
// jpeglib.h wants FILE and size_t declared first.
#include <jpeglib.h>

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
  jpeg_error_mgr manager;
  jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpeg_fails(j_common_ptr info) {
  auto* f = reinterpret_cast<jpeg_failure*>(info->err);
  (*info->err->format_message)(info, f->message);
  std::longjmp(f->back, 1);
}

// A warning is corrupt data (a picture cut short, a bad Huffman code): the
// card goes without the picture rather than with a grey half of it.
void jpeg_warns(j_common_ptr info, int level) {
  if (level < 0) jpeg_fails(info);
}

// A progressive JPEG can ask for thousands of scans over the same pixels,
// each a pass over the whole picture: a few hundred is more than any
// encoder makes.
constexpr int most_scans = 200;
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
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpeg_fails;
  failure.manager.emit_message = jpeg_warns;
  failure.message[0] = 0;
  cairo_surface_t* volatile surface = nullptr;
  unsigned char* volatile row = nullptr;
  if (setjmp(failure.back)) {
    jpeg_destroy_decompress(&info);
    if (surface) cairo_surface_destroy(surface);
    std::free(row);
    std::memcpy(message, failure.message, sizeof message);
    return nullptr;
  }
  jpeg_create_decompress(&info);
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
  if (too_big) std::longjmp(failure.back, 1);
  bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  embeddable = info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_GRAYSCALE;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  jpeg_start_decompress(&info);
  surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(info.output_width),
                                       static_cast<int>(info.output_height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    std::longjmp(failure.back, 1);
  }
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  bool inverted = info.saw_Adobe_marker;  // Adobe's CMYK is stored inverted
  while (info.output_scanline < info.output_height) {
    unsigned char* to = pixels + static_cast<size_t>(stride) * info.output_scanline;
    JSAMPROW r = to;
    jpeg_read_scanlines(&info, &r, 1);
    if (cmyk) {
      for (unsigned x = 0; x < info.output_width; ++x) {
        unsigned char* p = to + 4 * x;
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        p[0] = static_cast<unsigned char>(y * k / 255);
        p[1] = static_cast<unsigned char>(m * k / 255);
        p[2] = static_cast<unsigned char>(c * k / 255);
        p[3] = 255;
      }
    }
  }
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

unsigned long long big_endian(const std::string& b, size_t at) {
  unsigned long long v = 0;
  for (size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(b[at + k]);
  return v;
}

// The picture on white, as an opaque RGB24 surface.
cairo_surface_t* flatten(cairo_surface_t* picture) {
  int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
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
      int x = (2 * i + 1) * art.width / (2 * steps), y = (2 * j + 1) * art.height / (2 * steps);
      const unsigned char* p = pixels + static_cast<size_t>(stride) * y + 4 * static_cast<size_t>(x);
      unsigned b = p[0], g = p[1], r = p[2];
      auto& bin = bins[(r >> 4) << 8 | (g >> 4) << 4 | b >> 4];
      bin[0] += r, bin[1] += g, bin[2] += b, ++bin[3];
    }
  auto most = std::max_element(bins.begin(), bins.end(),
                               [](const auto& a, const auto& b) { return a[3] < b[3]; });
  for (int c = 0; c < 3; ++c)
    art.dominant[c] = static_cast<double>((*most)[c]) / static_cast<double>((*most)[3]) / 255.0;
}

}  // namespace

namespace {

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
};

cairo_font_face_t* match_face(const std::string& family, bool bold) {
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
  faces f{match_face(family, false), match_face(family, true)};
  if (!f.regular && FcInitReinitialize()) f = {match_face(family, false), match_face(family, true)};
  if (f.regular && !f.bold) f.bold = cairo_font_face_reference(f.regular);
  faces& kept = known[family] = f;
  return kept.regular ? &kept : nullptr;
}

// The face at a size, measured as it is drawn: outlines unhinted.
class measure {
 public:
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
  // Above and below the baseline.
  std::pair<double, double> extents(double size, bool bold) {
    cairo_font_extents_t e{};
    cairo_scaled_font_extents(font(size, bold), &e);
    return {e.ascent, e.descent};
  }

 private:
  cairo_scaled_font_t* font(double size, bool bold) {
    auto key = std::make_pair(size, bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    cairo_matrix_t scale, ctm;
    cairo_matrix_init_scale(&scale, size, size);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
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

constexpr double pad = 6;          // text from a panel's edges
constexpr const char* ellipsis = "\u2026";

// The lines of text a box of a width takes at a size: words as they fit,
// a word wider than the box cut where it must.
std::vector<std::string> wrap(measure& m, const std::string& text, double width, double size,
                              bool bold) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  auto flush = [&] {
    if (!line.empty()) lines.push_back(line);
    line.clear();
  };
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
    if (m.width(joined, size, bold) <= width) {
      line = joined;
      continue;
    }
    flush();
    // A word on its own too wide: as many characters a line as fit.
    while (m.width(word, size, bold) > width) {
      size_t cut = 0, k = 0;
      while (k < word.size()) {
        char32_t u;
        size_t n = pc::utf8_character(std::string_view(word).substr(k), u);
        if (n == 0) n = 1;
        if (m.width(std::string_view(word).substr(0, k + n), size, bold) > width) break;
        k += n;
        cut = k;
      }
      if (cut == 0) {  // not even one character: it goes on a line of its own
        char32_t u;
        cut = std::max<size_t>(1, pc::utf8_character(word, u));
      }
      lines.push_back(word.substr(0, cut));
      word = word.substr(cut);
    }
    line = word;
  }
  flush();
  return lines;
}

// The text cut to a width with an ellipsis at its end.
std::string cut_to(measure& m, std::string text, double width, double size, bool bold) {
  if (m.width(text, size, bold) <= width) return text;
  while (!text.empty()) {
    // Back one whole character.
    size_t k = text.size() - 1;
    while (k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
    text.erase(k);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (m.width(text + ellipsis, size, bold) <= width) return text + ellipsis;
  }
  return m.width(ellipsis, size, bold) <= width ? ellipsis : "";
}

// From one line's baseline to the next: the face's height and a little.
double line_pitch(measure& m, double size, bool bold) {
  auto [a, d] = m.extents(size, bold);
  return a + d + 0.05 * size;
}

struct fitted {
  double size = 0;
  std::vector<std::string> lines;
};

// The largest size from big down to least at which text takes at most
// most_lines lines of width within height; at least, the lines that fit
// with the last one cut.
fitted fit(measure& m, const std::string& text, double width, double height, int most_lines,
           double big, double least, bool bold) {
  auto pitch = [&](double size) { return line_pitch(m, size, bold); };
  for (double size = big; size >= least - 1e-9; size -= 0.5) {
    std::vector<std::string> lines = wrap(m, text, width, size, bold);
    if (static_cast<int>(lines.size()) <= most_lines &&
        static_cast<double>(lines.size()) * pitch(size) <= height + 1e-9)
      return {size, lines};
  }
  fitted f{least, wrap(m, text, width, least, bold)};
  auto room = static_cast<size_t>(std::max(0.0, (height + 1e-9) / pitch(least)));
  room = std::min(room, static_cast<size_t>(most_lines));
  if (f.lines.size() > room) {
    f.lines.resize(room);
    if (room > 0) f.lines.back() = cut_to(m, f.lines.back() + " " + ellipsis, width, least, bold);
  }
  return f;
}

std::string trimmed_valid(const std::string& text) {
  // Text from outside (a fuzzer, a broken file) is never handed to cairo
  // as bytes that are not UTF-8.
  std::string out;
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

class card_builder {
 public:
  card_builder(const typeset_card& card, const faces& f, card_layout& out)
      : card_(card), m_(f), out_(out) {}

  void build() {
    double y = 0;
    auto panel = [&](const char* name, double height) {
      out_.panels.push_back({name, y, y + height});
      y += height;
      return static_cast<int>(out_.panels.size()) - 1;
    };
    int back = panel("back flap", back_flap_height);
    int spine = panel("spine", spine_height);
    int front = panel("front", front_height);
    int inside = card_.look.panels == 3 ? -1 : panel("inside flap", inside_flap_height);
    colours();
    back_flap(back);
    spine_text(spine);
    const card_panel& f = out_.panels[static_cast<size_t>(front)];
    if (inside < 0) {
      // The songs on the front's lower part, the art above them.
      double split = f.top + 80;
      front_text(front, f.top, split);
      songs(front, split, f.bottom);
    } else {
      front_text(front, f.top, f.bottom);
      songs(inside, out_.panels[static_cast<size_t>(inside)].top,
            out_.panels[static_cast<size_t>(inside)].bottom);
    }
  }

 private:
  void colours() {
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

  // A line of text at its left edge and baseline.
  void line(int panel, double left, double baseline, double size, bool bold,
            const std::string& words) {
    if (words.empty()) return;
    auto [a, d] = m_.extents(size, bold);
    card_box b;
    b.kind = card_box::text;
    b.panel = panel;
    b.left = left;
    b.right = left + m_.width(words, size, bold);
    b.top = baseline - a;
    b.bottom = baseline + d;
    b.baseline = baseline;
    b.size = size;
    b.bold = bold;
    b.words = words;
    out_.boxes.push_back(b);
  }

  double pitch(double size, bool bold) { return line_pitch(m_, size, bold); }

  // Lines at one size, the first line's top at top.
  double lines_at(int panel, double left, double top, const fitted& f, bool bold,
                  double box_width = -1) {
    double p = pitch(f.size, bold);
    auto [a, d] = m_.extents(f.size, bold);
    for (const std::string& l : f.lines) {
      double x = left;
      if (box_width > 0) x = left + (box_width - m_.width(l, f.size, bold)) / 2;  // centred
      line(panel, x, top + a, f.size, bold, l);
      top += p;
    }
    return top;
  }

  void back_flap(int panel) {
    const card_text& t = card_.text;
    const card_panel& p = out_.panels[static_cast<size_t>(panel)];
    std::string right = join({t.tape_id.empty() ? "" : "Tape " + t.tape_id,
                              t.eq.empty() ? "" : "Eq " + t.eq});
    std::string owner = t.owner.empty() ? "" : "Owner: " + t.owner;
    auto side = [&](const char* name, const std::string& date, const std::string& nr) {
      std::string s = join({date.empty() ? "" : "Recorded " + date, nr.empty() ? "" : "N/R " + nr});
      return s.empty() ? s : std::string(name) + ": " + s;
    };
    std::string a = side("Side A", shown_date(t.date_a), t.nr_a);
    std::string b = side("Side B", shown_date(t.date_b), t.nr_b);
    if (a.empty()) std::swap(a, b);
    double width = card_width - 2 * pad, height = p.bottom - p.top - 8;
    double size = 8;
    for (; size > 4; size -= 0.5)
      if (3 * pitch(size, false) <= height) break;
    double lines = 1 + !a.empty() + !b.empty();
    double top = p.top + 4 + (height - lines * pitch(size, false)) / 2;
    auto [asc, desc] = m_.extents(size, false);
    double base = top + asc;
    // The tape id and equalisation to the right, the owner what is left.
    double right_width = std::min(m_.width(right, size, false), width / 2);
    std::string r = cut_to(m_, right, right_width, size, false);
    double gap = r.empty() ? 0 : 8;
    line(panel, pad, base, size, false, cut_to(m_, owner, width - right_width - gap, size, false));
    line(panel, card_width - pad - m_.width(r, size, false), base, size, false, r);
    base += pitch(size, false);
    line(panel, pad, base, size, false, cut_to(m_, a, width, size, false));
    base += pitch(size, false);
    line(panel, pad, base, size, false, cut_to(m_, b, width, size, false));
  }

  // A date as the label keeps it (MMDDYY) the way it is read: 03/15/88.
  static std::string shown_date(const std::string& d) {
    if (d.size() != 6 || d.find_first_not_of("0123456789") != std::string::npos) return d;
    return d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 2);
  }

  static std::string join(std::initializer_list<std::string> parts, const char* between = " \u00b7 ") {
    std::string out;
    for (const std::string& s : parts)
      if (!s.empty()) out += (out.empty() ? "" : between) + s;
    return out;
  }

  static std::string title_artist(const std::string& title, const std::string& artist) {
    return join({title, artist}, " \u2014 ");
  }

  void spine_text(int panel) {
    const card_text& t = card_.text;
    const card_panel& p = out_.panels[static_cast<size_t>(panel)];
    std::string text = title_artist(t.title_a, t.artist_a);
    std::string b = title_artist(t.title_b, t.artist_b);
    if (!b.empty() && b != text) text = join({text, b}, "  /  ");
    double width = card_width - 2 * pad, height = p.bottom - p.top - 4;
    double size = 12;
    auto fits = [&](double s) {
      double id = m_.width(t.tape_id, s, true);
      double gap = t.tape_id.empty() || text.empty() ? 0 : 10;
      return m_.width(text, s, true) + gap + id <= width && pitch(s, true) <= height;
    };
    while (size > least_spine_size && !fits(size)) size -= 0.5;
    double id_width = std::min(m_.width(t.tape_id, size, true), width / 3);
    std::string id = cut_to(m_, t.tape_id, id_width, size, true);
    double gap = id.empty() || text.empty() ? 0 : 10;
    auto [a, d] = m_.extents(size, true);
    double base = p.top + (p.bottom - p.top - (a + d)) / 2 + a;
    line(panel, pad, base, size, true, cut_to(m_, text, width - id_width - gap, size, true));
    line(panel, card_width - pad - m_.width(id, size, true), base, size, true, id);
  }

  void front_text(int panel, double top, double bottom) {
    const card_text& t = card_.text;
    double width = card_width - 2 * pad;
    if (card_.art) {
      double band = card_.look.panels == 3 ? 30 : 42;
      card_box art;
      art.kind = card_box::art;
      art.panel = panel;
      art.left = 0;
      art.right = card_width;
      art.top = top;
      art.bottom = bottom - band;
      out_.boxes.push_back(art);
      card_box strip = art;
      strip.kind = card_box::band;
      strip.top = bottom - band;
      strip.bottom = bottom;
      out_.boxes.push_back(strip);
      // Title over artist, each on one line, in the band.
      double room = band - 6;
      fitted title = fit(m_, t.title_a, width, room * 0.58, 1, 13, 5, true);
      fitted artist = fit(m_, t.artist_a, width, room * 0.42, 1, 10, 4, false);
      double used = (title.lines.empty() ? 0 : pitch(title.size, true)) +
                    (artist.lines.empty() ? 0 : pitch(artist.size, false));
      double y = strip.top + (band - used) / 2;
      y = lines_at(panel, pad, y, title, true);
      lines_at(panel, pad, y, artist, false);
      return;
    }
    // No art: the title and artist large, centred on the panel.
    double room = bottom - top - 12;
    fitted title = fit(m_, t.title_a, width, room * 0.6, 2, 22, 6, true);
    fitted artist = fit(m_, t.artist_a, width, room * 0.4, 2, 14, 5, false);
    double used = static_cast<double>(title.lines.size()) * pitch(title.size, true) +
                  static_cast<double>(artist.lines.size()) * pitch(artist.size, false);
    double y = top + 6 + (room - used) / 2;
    y = lines_at(panel, pad, y, title, true, width);
    lines_at(panel, pad, y, artist, false, width);
  }

  struct row_set {
    double size;
    std::vector<std::vector<std::string>> a, b;
    bool cut = false;  // a title did not fit in its lines
  };

  // Both sides' songs in two columns, counter then title, at the largest
  // size at which every title fits in two lines.
  void songs(int panel, double top, double bottom) {
    const card_text& t = card_.text;
    if (t.songs_a.empty() && t.songs_b.empty()) return;
    double column = (card_width - 2 * pad - 10) / 2;
    double height = bottom - top - 8;
    auto counter_width = [&](double size) {
      double w = m_.width("0000", size, false);
      for (const auto* side : {&t.songs_a, &t.songs_b})
        for (const card_song& s : *side) w = std::max(w, m_.width(s.counter, size, false));
      return std::min(w, column / 3);
    };
    auto title_width = [&](double size) { return column - counter_width(size) - 0.4 * size; };
    auto lay = [&](double size, int most_lines) {
      row_set r{size, {}, {}};
      for (int side = 0; side < 2; ++side) {
        const auto& songs = side == 0 ? t.songs_a : t.songs_b;
        auto& rows = side == 0 ? r.a : r.b;
        for (const card_song& s : songs) {
          std::vector<std::string> lines = wrap(m_, s.title, title_width(size), size, false);
          if (lines.empty()) lines.emplace_back();
          if (static_cast<int>(lines.size()) > most_lines) {
            r.cut = true;
            lines.resize(static_cast<size_t>(most_lines));
            lines.back() = cut_to(m_, lines.back() + " " + ellipsis, title_width(size), size, false);
          }
          rows.push_back(lines);
        }
      }
      return r;
    };
    auto tall = [&](const row_set& r) {
      double most = 0;
      for (const auto* rows : {&r.a, &r.b}) {
        double h = pitch(r.size, true) + 1;
        for (const auto& lines : *rows) h += static_cast<double>(lines.size()) * pitch(r.size, false);
        most = std::max(most, h);
      }
      return most;
    };
    row_set rows{};
    bool placed = false;
    for (double size = 8; size >= 4 - 1e-9 && !placed; size -= 0.5) {
      rows = lay(size, 2);
      placed = tall(rows) <= height && !rows.cut;
    }
    if (!placed) {
      // The smallest size with a line a title; and if even that is too
      // tall, the rows that fit.
      rows = lay(4, 1);
    }
    double size = rows.size;
    for (int side = 0; side < 2; ++side) {
      const auto& songs = side == 0 ? t.songs_a : t.songs_b;
      const auto& lines = side == 0 ? rows.a : rows.b;
      if (songs.empty()) continue;
      double left = pad + side * (column + 10);
      auto [a, d] = m_.extents(size, true);
      double y = top + 4;
      line(panel, left, y + a, size, true, side == 0 ? "Side A" : "Side B");
      y += pitch(size, true) + 1;
      double cw = counter_width(size);
      auto [ra, rd] = m_.extents(size, false);
      for (size_t k = 0; k < songs.size(); ++k) {
        double need = static_cast<double>(lines[k].size()) * pitch(size, false);
        if (y + need > top + 4 + height + 1e-9) break;
        std::string counter = cut_to(m_, songs[k].counter, cw, size, false);
        // Right-aligned: the figures line up, every digit the same width.
        line(panel, left + cw - m_.width(counter, size, false), y + ra, size, false, counter);
        double x = left + cw + 0.4 * size;
        for (const std::string& l : lines[k]) {
          line(panel, x, y + ra, size, false, l);
          y += pitch(size, false);
        }
      }
    }
  }

  const typeset_card& card_;
  measure m_;
  card_layout& out_;
};

std::string family_of(const card_look& look) {
  return look.font.empty() ? card_look{}.font : look.font;
}

typeset_card clean(const typeset_card& card) {
  typeset_card c = card;
  card_text& t = c.text;
  for (std::string* s : {&t.owner, &t.tape_id, &t.eq, &t.title_a, &t.artist_a, &t.date_a, &t.nr_a,
                         &t.title_b, &t.artist_b, &t.date_b, &t.nr_b})
    *s = trimmed_valid(*s);
  for (auto* side : {&t.songs_a, &t.songs_b}) {
    // A side has fourteen songs; more from outside are none of the card's.
    if (side->size() > 14) side->resize(14);
    for (card_song& s : *side) {
      s.counter = trimmed_valid(s.counter);
      s.title = trimmed_valid(s.title);
    }
  }
  return c;
}

}  // namespace

pc::result<card_layout> engine::lay_out_card(const typeset_card& card) {
  const faces* f = faces_of(family_of(card.look));
  if (!f)
    return pc::fail("no font for \"" + family_of(card.look) + "\" (install fonts-dejavu-core)");
  card_layout out;
  typeset_card c = clean(card);
  card_builder(c, *f, out).build();
  return out;
}

std::vector<double> card_folds(const typeset_card& card) {
  std::vector<double> folds;
  double y = back_flap_height;
  folds.push_back(y);
  folds.push_back(y += spine_height);
  if (card.look.panels != 3) folds.push_back(y + front_height);
  return folds;
}

pc::result<> draw_card(cairo_t* cr, const typeset_card& card, double left, double top) {
  pc::result<card_layout> laid_out = engine::lay_out_card(card);
  if (!laid_out) return laid_out.error();
  const card_layout& layout = *laid_out;
  const faces* f = faces_of(family_of(card.look));
  cairo_save(cr);
  cairo_translate(cr, left, top);
  const double* bg = layout.background;
  bool white = bg[0] == 1 && bg[1] == 1 && bg[2] == 1;
  if (!white) {
    cairo_set_source_rgb(cr, bg[0], bg[1], bg[2]);
    cairo_rectangle(cr, 0, 0, card_width, card_height(card.look.panels));
    cairo_fill(cr);
  }
  for (const card_box& b : layout.boxes) {
    if (b.kind != card_box::art || !card.art) continue;
    // Cropped to fill: the picture scaled to cover the box, centred.
    const cover_art& art = *card.art;
    double w = b.right - b.left, h = b.bottom - b.top;
    double scale = std::max(w / art.width, h / art.height);
    cairo_save(cr);
    cairo_rectangle(cr, b.left, b.top, w, h);
    cairo_clip(cr);
    cairo_translate(cr, b.left + (w - art.width * scale) / 2, b.top + (h - art.height * scale) / 2);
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
    if (b.kind != card_box::text) continue;
    cairo_set_font_face(cr, b.bold ? f->bold : f->regular);
    cairo_set_font_size(cr, b.size);
    cairo_move_to(cr, b.left, b.baseline);
    cairo_show_text(cr, b.words.c_str());
  }
  cairo_restore(cr);
  return {};
}

}  // namespace page
