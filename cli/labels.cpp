/*
 * Finds label files on disk, decodes them into a label_record, and carries records to and from
 * JSON and out to CSV. A record's fields are fixed-width code page 437 text, and field_text and
 * put_field are where they meet UTF-8: the first trims and converts, the second converts, cuts and
 * pads. Loading and reading JSON return an empty string for success and a message for failure.
 * Smaller losses, such as a title that had to be cut, go to notes and do not stop the import.
 */
#include "cli/labels.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "files/label_file.h"
#include "platform/cp437.h"
#include "platform/dos_file.h"

namespace {

// The length test asks for at least one character before the extension and keeps name + n - 4
// inside the string: "a.lbl" (5) passes, ".lbl" (4) does not.
bool is_label_name(const char* name) {
  size_t n = std::strlen(name);
  return n > 4 && strcasecmp(name + n - 4, ".lbl") == 0;
}

// Appends to out a folder's own files first, then each subfolder's in turn. A folder that cannot
// be opened adds nothing and is not reported.
void walk(const std::string& dir, bool recursive, std::vector<std::string>& out) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> files, folders;
  while (dirent* e = ::readdir(d)) {
    // Drops "." and "..", without which a recursive walk would not end, and hidden files and
    // folders with them.
    if (e->d_name[0] == '.') continue;
    // Under "." the bare name is kept, so paths read "a.lbl" and not "./a.lbl".
    std::string path = dir == "." ? std::string(e->d_name) : dir + "/" + e->d_name;
    bool folder = e->d_type == DT_DIR;
    // Some file systems give no type in the directory entry, so it is asked for here. lstat does
    // not follow links, so a link to a folder is not walked into and cannot make a loop.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      folder = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    // A folder is never taken as a label, even one whose name ends in .lbl.
    if (folder) {
      if (recursive) folders.push_back(path);
    } else if (is_label_name(e->d_name)) {
      files.push_back(path);
    }
  }
  ::closedir(d);
  // readdir promises no order. Sorting is by byte, so "B.LBL" comes before "a.lbl".
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  out.insert(out.end(), files.begin(), files.end());
  for (const std::string& f : folders) walk(f, recursive, out);
}

// A message of blanks alone, or an empty one, comes back unchanged.
std::string trim_message(const char* m) {
  std::string s(m);
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? s : s.substr(a, b - a + 1);
}

nlohmann::ordered_json side_json(const char* title, const char* artist, const char* date,
                                 const char* nr, const char (*songs)[31], const char (*counts)[5]) {
  nlohmann::ordered_json side;
  side["title"] = field_text(title);
  side["artist"] = field_text(artist);
  side["date"] = field_text(date);
  side["noise_reduction"] = field_text(nr);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // Blank lines after the last used song are left out, but one between songs stays as an entry, so
  // each song keeps its line when the JSON is read back.
  int n = songs_on_side(songs, counts);
  for (int k = 0; k < n; ++k)
    list.push_back({{"title", field_text(songs[k])}, {"count", field_text(counts[k])}});
  side["songs"] = list;
  return side;
}

// Fills one side in place, so a failure part way leaves the earlier fields written;
// label_from_json passes a scratch record for that reason. Each width given below is one less than
// its array where the size is shown: songs[31] takes 30 and counts[5] takes 4, the last byte being
// the terminator.
std::string side_from_json(const nlohmann::json& side, const std::string& name, char* title,
                           char* artist, char* date, char* nr, char (*songs)[31], char (*counts)[5],
                           std::vector<std::string>& notes) {
  if (!side.is_object()) return name + " is not an object";
  // A missing key and a value that is not a string both read as empty, which blanks the field.
  auto text = [&](const char* key) -> std::string {
    auto it = side.find(key);
    return it != side.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  put_field(title, 30, text("title"), name + " title", true, notes);
  put_field(artist, 28, text("artist"), name + " artist", true, notes);
  put_field(date, 6, text("date"), name + " date", true, notes);
  put_field(nr, 10, text("noise_reduction"), name + " noise reduction", true, notes);
  auto list = side.find("songs");
  // A side without songs is accepted, its song lines left as the caller set them.
  if (list == side.end()) return {};
  if (!list->is_array()) return name + " songs is not an array";
  // Must come before the loop, which writes to songs[k] and counts[k] with no bound of its own.
  if (list->size() > static_cast<size_t>(song_lines))
    return name + " has more than " + std::to_string(song_lines) + " songs";
  for (size_t k = 0; k < list->size(); ++k) {
    const nlohmann::json& song = (*list)[k];
    if (!song.is_object()) return name + " song " + std::to_string(k + 1) + " is not an object";
    std::string where = name + " song " + std::to_string(k + 1);
    put_field(songs[k], 30, song.value("title", ""), where, true, notes);
    put_field(counts[k], 4, song.value("count", ""), where + " count", true, notes);
  }
  return {};
}

}  // namespace

std::string load_label_file(const std::string& path, label_record& out) {
  // As File > Load reads it: a regular file only, in DOS text mode.
  pc::dos_file* f = pc::dos_open(path.c_str(), "r");
  if (!f) return "Can't open label file.";
  std::string text = pc::dos_read_all(f);
  pc::dos_close(f);
  // label_decode gives null when the text decoded, so a pointer here is the reason it did not.
  if (const char* problem = label_decode(text, out)) return trim_message(problem);
  return {};
}

// Paths keep the order given, and one named twice is listed twice. A bad path goes to problems and
// the rest are still looked at.
std::vector<std::string> label_files_in(const std::vector<std::string>& paths, bool recursive,
                                        std::vector<std::string>& problems) {
  std::vector<std::string> out;
  for (const std::string& p : paths) {
    struct stat st {};
    // stat follows links, so a link to a folder named here is walked, unlike one met inside a
    // folder.
    if (::stat(p.c_str(), &st) != 0) {
      problems.push_back(p + ": " + std::strerror(errno));
    } else if (S_ISDIR(st.st_mode)) {
      // Trailing slashes go, so that "tapes//" gives "tapes/a.lbl" and "./" becomes the "." that
      // walk treats specially; "/" itself is kept.
      std::string dir = p;
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      walk(dir, recursive, out);
    } else {
      out.push_back(p);
    }
  }
  return out;
}

std::string field_text(const char* field) {
  std::string s(field);
  // In a field of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // string is erased. Leading blanks stay.
  s.erase(s.find_last_not_of(' ') + 1);
  return pc::cp437_to_utf8(s);
}

int songs_on_side(const char (*songs)[31], const char (*counts)[5]) {
  int n = song_lines;
  while (n > 0 && is_blank(songs[n - 1]) && is_blank(counts[n - 1])) --n;
  return n;
}

// field must have room for width + 1 bytes. "AB" in a field of width 4 becomes "AB", two blanks
// and the terminator.
void put_field(char* field, int width, const std::string& utf8, const std::string& where,
               bool control_glyphs, std::vector<std::string>& notes) {
  std::vector<std::string> changes;
  std::string bytes = pc::cp437_from_utf8(utf8, control_glyphs, &changes);
  for (const std::string& c : changes) notes.push_back(where + ": " + c);
  // Measured after the conversion, in code page bytes, so an accented letter that takes two bytes
  // in UTF-8 counts once.
  if (static_cast<int>(bytes.size()) > width) {
    notes.push_back(where + ": cut to " + std::to_string(width) + " characters: \u201C" +
                    pc::cp437_to_utf8(bytes.substr(0, static_cast<size_t>(width))) + "\u201D");
    bytes.resize(static_cast<size_t>(width));
  }
  // Blanks first, then the text over them, which leaves the padding behind it. The cut above is
  // what keeps the copy within width.
  std::memset(field, ' ', static_cast<size_t>(width));
  std::memcpy(field, bytes.data(), bytes.size());
  field[width] = '\0';
}

nlohmann::ordered_json label_to_json(const label_record& l) {
  nlohmann::ordered_json j;
  j["owner"] = field_text(l.owner);
  j["tape_id"] = field_text(l.tape_id);
  j["equalisation"] = field_text(l.eq);
  j["side_a"] = side_json(l.title_a, l.artist_a, l.date_a, l.nr_a, l.songs_a, l.counts_a);
  j["side_b"] = side_json(l.title_b, l.artist_b, l.date_b, l.nr_b, l.songs_b, l.counts_b);
  return j;
}

std::string label_from_json(const nlohmann::json& j, label_record& out,
                            std::vector<std::string>& notes) {
  if (!j.is_object()) return "not a label (a JSON object)";
  // Built in a local record and copied to out only at the end, so a failure leaves out as it was,
  // though notes may already have gained entries.
  label_record l;
  label_clear(&l, 1);
  auto text = [&](const char* key) -> std::string {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  put_field(l.owner, 30, text("owner"), "owner", true, notes);
  put_field(l.tape_id, 4, text("tape_id"), "tape id", true, notes);
  put_field(l.eq, 10, text("equalisation"), "equalisation", true, notes);
  for (const char* key : {"side_a", "side_b"}) {
    auto it = j.find(key);
    if (it == j.end()) continue;
    // Character 5 of "side_a" or "side_b" is the side's letter.
    bool a = key[5] == 'a';
    std::string problem = a ? side_from_json(*it, "side A", l.title_a, l.artist_a, l.date_a, l.nr_a,
                                             l.songs_a, l.counts_a, notes)
                            : side_from_json(*it, "side B", l.title_b, l.artist_b, l.date_b, l.nr_b,
                                             l.songs_b, l.counts_b, notes);
    if (!problem.empty()) return problem;
  }
  out = l;
  return {};
}

std::string csv_row(const std::vector<std::string>& cells) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) out += ',';
    const std::string& c = cells[i];
    // Only a cell with a comma, a quote or a line break is quoted; inside it each quote is
    // doubled, so a"b is written "a""b".
    if (c.find_first_of(",\"\r\n") == std::string::npos) {
      out += c;
      continue;
    }
    out += '"';
    for (char ch : c) {
      if (ch == '"') out += '"';
      out += ch;
    }
    out += '"';
  }
  return out + "\r\n";
}

// These names and the values of label_csv_cells are matched by position alone: a column added,
// removed or moved in one must be in the other too.
std::vector<std::string> label_csv_header() {
  return {"file",        "tape_id",      "owner",        "side_a_title",  "side_a_artist",
          "side_a_date", "side_a_nr",    "side_b_title", "side_b_artist", "side_b_date",
          "side_b_nr",   "equalisation", "side_a_songs", "side_b_songs"};
}

std::vector<std::string> label_csv_cells(const std::string& file, const label_record& l) {
  // Joins a side's songs in one cell, such as "One (012); Two", where the second has no count.
  auto songs = [](const char(*titles)[31], const char(*counts)[5]) {
    std::string s;
    int n = songs_on_side(titles, counts);
    for (int k = 0; k < n; ++k) {
      if (k) s += "; ";
      s += field_text(titles[k]);
      if (!is_blank(counts[k])) s += " (" + field_text(counts[k]) + ")";
    }
    return s;
  };
  return {file,
          field_text(l.tape_id),
          field_text(l.owner),
          field_text(l.title_a),
          field_text(l.artist_a),
          field_text(l.date_a),
          field_text(l.nr_a),
          field_text(l.title_b),
          field_text(l.artist_b),
          field_text(l.date_b),
          field_text(l.nr_b),
          field_text(l.eq),
          songs(l.songs_a, l.counts_a),
          songs(l.songs_b, l.counts_b)};
}
