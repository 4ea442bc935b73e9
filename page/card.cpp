#include "page/card.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/private_folder.h"

namespace page {

const std::vector<sticker_sheet>& sticker_sheets() {
  // Avery 5198: twelve 3 1/2 x 1 21/32 in labels, two across, half an inch
  // between the columns, on Letter; the same labels centred on A4.
  static const std::vector<sticker_sheet> all = {
      {"avery-5198", "letter", 252, 119.25, 288, 119.25, 36, 38.25, 2, 6, false},
      {"a4-cassette", "a4", 252, 119.25, 288, 119.25, 27.6, 63.2, 2, 6, false},
  };
  return all;
}

std::string sticker_sheet_names() {
  std::string names;
  for (const sticker_sheet& s : sticker_sheets()) names += (names.empty() ? "" : ", ") + s.name;
  return names;
}

const std::vector<card_template>& card_templates() {
  // The usual card, and the duplicators' (their back flap and front the
  // largest published, 1 1/16 and 2 9/16 in).
  static const std::vector<card_template> all = {
      {"standard", {0.625, 0.5, 2.5, 2.5}},
      {"long-back", {1.0, 0.5, 2.5, 2.5}},
      {"five", {0.625, 0.5, 2.5, 2.5, 2.5}},
      {"duplicator", {1.0625, 0.5, 2.5625, 2.4375}},
      {"duplicator-five", {1.0625, 0.5, 2.5625, 2.4375, 2.1875}},
  };
  return all;
}

std::string card_template_names() {
  std::string names;
  for (const card_template& t : card_templates()) names += (names.empty() ? "" : ", ") + std::string(t.name);
  return names;
}

const std::vector<card_theme>& card_themes() {
  static const std::vector<card_theme> all = {
      // Black on white, the sizes the layout was made for.
      {"plain", "", 1.0, least_text_size, {1, 1, 1}, {0, 0, 0}, {-1, 0, 0}, {0, 0, 0}},
      // A bought tape's: the spine a band of deep colour, its words white.
      {"retail", "", 1.0, least_text_size, {1, 1, 1}, {0.08, 0.08, 0.1}, {0.1, 0.2, 0.45}, {1, 1, 1}},
      // A mix tape typed out: a typewriter's face on cream paper.
      {"typewriter", "DejaVu Sans Mono", 0.9, least_text_size, {0.97, 0.94, 0.86}, {0.15, 0.13, 0.1},
       {-1, 0, 0}, {0, 0, 0}},
      // For a shelf seen from across the room: large type, the spine black
      // with white words of 10 pt or more.
      {"shelf", "", 1.25, 10, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
  };
  return all;
}

std::string card_theme_names() {
  std::string names;
  for (const card_theme& t : card_themes()) names += (names.empty() ? "" : ", ") + std::string(t.name);
  return names;
}

const card_theme& theme_named(const std::string& name) {
  for (const card_theme& t : card_themes())
    if (name == t.name) return t;
  return card_themes()[0];
}

std::vector<double> panel_heights(const card_look& look) {
  if (!look.shape.empty()) return look.shape;
  std::vector<double> h = {look.long_back ? long_back_flap_height : back_flap_height, spine_height,
                           front_height};
  for (int k = 3; k < std::clamp(look.panels, 3, 5); ++k) h.push_back(inside_flap_height);
  return h;
}

double card_height(const card_look& look) {
  double sum = 0;
  for (double h : panel_heights(look)) sum += h;
  return sum;
}

double card_height(int panels) {
  card_look look;
  look.panels = panels;
  return card_height(look);
}

pc::result<std::string> cover_read(const std::string& path, bool found_beside) {
  // A FIFO planted under a cover's name is refused at once (the read never
  // waits), and a 2 GB file is never read.
  pc::result<std::string> bytes = pc::read_regular_file(path, cover_most_bytes, !found_beside);
  if (bytes) return bytes;
  int err = bytes.error().code;
  // ELOOP is reworded just for a cover found by its name; for a path the user gave, the system's
  // own message stands.
  return pc::fail(err == ELOOP && found_beside
                      ? "a link; a cover found by its name is never followed"
                  : err == EISDIR ? "not a picture file"
                  : err == EFBIG  ? "larger than " + std::to_string(cover_most_bytes >> 20) + " MB"
                                  : std::string(std::strerror(err)),
                  path);
}

std::vector<std::string> pictures_named(const std::string& folder, const std::string& stem) {
  return pc::files_named(folder, stem, {".jpg", ".jpeg", ".png"});
}

pc::result<std::optional<picture_file>> cover_file_beside(const std::string& label_file) {
  if (label_file.empty()) return std::nullopt;
  auto [folder, base] = pc::folder_and_name(label_file);
  for (const std::string& name : pictures_named(folder, base.substr(0, base.rfind('.')))) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) continue;
    pc::result<std::string> bytes = cover_read(name, true);
    if (!bytes) return bytes.error();
    return picture_file{name, std::move(*bytes)};
  }
  return std::nullopt;
}

pc::result<> layout_check(const card_layout& l) {
  auto at = [](const card_box& b) {
    char where[96];
    std::snprintf(where, sizeof where, " [%.2f %.2f %.2f %.2f]", b.left, b.top, b.right, b.bottom);
    return "\"" + b.words + "\"" + where;
  };
  auto say = [&](const card_box& b, const std::string& what) { return pc::fail(what, at(b)); };
  for (size_t i = 0; i < l.boxes.size(); ++i) {
    const card_box& b = l.boxes[i];
    if (b.panel < 0 || static_cast<size_t>(b.panel) >= l.panels.size()) return say(b, "no panel");
    const card_panel& p = l.panels[static_cast<size_t>(b.panel)];
    bool text = b.kind == card_box::text;
    // Text stays in the safe zone: away from the trims and the folds.
    double side = text ? safe_from_trim : 0;
    double above = !text ? 0 : b.panel == 0 ? safe_from_trim : safe_from_fold;
    double below = !text ? 0 : static_cast<size_t>(b.panel) + 1 == l.panels.size() ? safe_from_trim
                                                                                    : safe_from_fold;
    if (!(b.left >= side - 1e-6 && b.right <= l.width - side + 1e-6 &&
          b.top >= p.top + above - 1e-6 && b.bottom <= p.bottom - below + 1e-6 &&
          b.left <= b.right && b.top <= b.bottom))
      return say(b, "outside the " + p.name + "'s safe zone");
    if (b.kind == card_box::text && b.size < least_text_size - 1e-9)
      return say(b, "smaller than the least size");
    if (b.kind == card_box::text && l.band_top >= 0 && b.top < l.band_bottom - 1e-6 &&
        b.bottom > l.band_top + 1e-6)
      return say(b, "over the shell's window");
    for (size_t j = 0; j < i; ++j) {
      const card_box& o = l.boxes[j];
      // A band is under the text set on it.
      if (b.kind == card_box::fill || o.kind == card_box::fill) continue;
      if (b.left < o.right - 1e-6 && o.left < b.right - 1e-6 && b.top < o.bottom - 1e-6 &&
          o.top < b.bottom - 1e-6)
        return say(b, "overlaps " + at(o) + ": ");
    }
  }
  return {};
}

}  // namespace page
