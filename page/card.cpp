/*
 * Finds and reads the cover picture beside a label file, and checks a finished layout for boxes
 * that leave their panel or collide. For a cover, the label's path is split into folder and stem,
 * the folder is listed for matching names, and the first one still there is read. No state is kept
 * between calls, and the first problem met is what the caller gets.
 */
#include "page/card.h"

#include <dirent.h>
#include <strings.h>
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

// Four panels give 45 + 36 + 180 + 180 = 441 points, three give 261. A count other than 3 is taken
// as four.
double card_height(int panels) {
  return back_flap_height + spine_height + front_height + (panels == 3 ? 0 : inside_flap_height);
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
  std::vector<std::pair<int, std::string>> found;
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return {};
  static const char* const exts[] = {".jpg", ".jpeg", ".png"};
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    // What follows the stem must be exactly an extension, so RUMOURS2.JPG is no match for RUMOURS.
    if (name.size() <= stem.size() || ::strncasecmp(name.c_str(), stem.c_str(), stem.size()) != 0)
      continue;
    for (int k = 0; k < 3; ++k)
      if (::strcasecmp(name.c_str() + stem.size(), exts[k]) == 0)
        found.emplace_back(k, (folder.empty() ? "" : folder + "/") + name);
  }
  ::closedir(d);
  // Sorts by extension rank, then by name, so the choice does not hang on the order in which
  // readdir lists the folder.
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& f : found) names.push_back(f.second);
  return names;
}

pc::result<std::optional<picture_file>> cover_file_beside(const std::string& label_file) {
  if (label_file.empty()) return std::nullopt;
  size_t slash = label_file.rfind('/');
  // The root keeps its slash, because an empty folder means the current one.
  std::string folder = slash == std::string::npos ? "" : slash == 0 ? "/" : label_file.substr(0, slash);
  std::string base = slash == std::string::npos ? label_file : label_file.substr(slash + 1);
  for (const std::string& name : pictures_named(folder, base.substr(0, base.rfind('.')))) {
    struct stat st {};
    // lstat sees a link itself, so a link is not passed over here but goes on to cover_read, which
    // refuses it. A name that has vanished since the listing is skipped.
    if (::lstat(name.c_str(), &st) != 0) continue;
    pc::result<std::string> bytes = cover_read(name, true);
    // A cover that is there but unreadable ends the search with its reason; the next extension is
    // not tried in its place.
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
    double in = b.kind == card_box::text ? 1 : 0;
    // Written as the negation of what must hold, so a NaN coordinate fails as well. Text starting
    // at 0.5 is refused, while art may start at 0.
    if (!(b.left >= in - 1e-6 && b.right <= card_width - in + 1e-6 && b.top >= p.top + in - 1e-6 &&
          b.bottom <= p.bottom - in + 1e-6 && b.left <= b.right && b.top <= b.bottom))
      return say(b, "outside the " + p.name);
    if (b.kind == card_box::text && p.name == "spine" && b.size < least_spine_size - 1e-9)
      return say(b, "smaller than the spine's least size");
    for (size_t j = 0; j < i; ++j) {
      const card_box& o = l.boxes[j];
      // The band is where the front's title is set: text on it is meant.
      if (b.kind == card_box::band || o.kind == card_box::band) continue;
      // Boxes that merely touch pass. Panels need no look here, as the coordinates run from the
      // top of the card.
      if (b.left < o.right - 1e-6 && o.left < b.right - 1e-6 && b.top < o.bottom - 1e-6 &&
          o.top < b.bottom - 1e-6)
        return say(b, "overlaps " + at(o) + ": ");
    }
  }
  return {};
}

}  // namespace page
