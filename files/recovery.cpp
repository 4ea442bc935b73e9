/*
 * Keeps changed labels as copies in numbered folders, each with a note of key and value lines
 * beside the label, and finds, offers and removes those copies again. recovery_keep writes a copy;
 * recovery_list reads the folders back into entries, and recovery_take_new filters that list
 * against marks stored beside each root. An entry's own and problem fields carry the list's
 * findings to recovery_remove, which decides by them what it may delete. Listing is not purely
 * reading: it also clears away old copies that never got a note.
 */
#include "files/recovery.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "files/dos_name.h"
#include "files/label_file.h"
#include "label/fields.h"
#include "label/label.h"
#include "platform/backend.h"
#include "platform/private_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* note_name = pc::kept_note_name;
constexpr const char* note_header = pc::kept_note_header;

// Turns "%" and two hex digits back into the byte they stand for, so "a%20b" gives "a b". A
// percent sign without two hex digits after it stays as it is: "100%" comes back unchanged.
std::string unescaped(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string hex64(uint64_t v) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

// An empty result means there was no path or the read failed. An empty file still has a digest,
// one ending in "-0", so the two cases stay apart.
std::string file_digest(const std::string& path) {
  if (path.empty()) return {};
  pc::result<std::string> file = pc::read_regular_file(path, 16 << 20);
  if (!file) return {};
  const std::string& bytes = *file;
  // FNV-1a: enough to tell that a file is not the one it was.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return hex64(h) + "-" + std::to_string(bytes.size());
}

std::string label_changes(const label_record& now, const label_record& before) {
  std::vector<std::string> names;
  for (const label_field& f : label_fields()) {
    if (std::string(f.in(now)) == f.in(before)) continue;
    std::string w = f.words();
    // A song's title and its count are one change of that song.
    if (f.kind == field_kind::count) w = w.substr(0, w.size() - 6);
    // Only the name before is compared, so a song's title and count merge only while
    // label_fields() has them next to each other and the shortened words equal the title's.
    if (names.empty() || names.back() != w) names.push_back(w);
  }
  std::string out;
  constexpr size_t named = 6;
  // Eight changed names give the first six, then " and 2 more".
  for (size_t i = 0; i < names.size() && i < named; ++i) out += (i ? ", " : "") + names[i];
  if (names.size() > named) out += " and " + std::to_string(names.size() - named) + " more";
  return out;
}

pc::result<recovery_entry> recovery_keep(const label_record& now, const label_record& before,
                                         const std::string& origin, const std::string& when) {
  // The label's own name where it had one that the program opens.
  std::string name = "UNTITLED.LBL";
  if (!origin.empty()) {
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole origin is the base. The
    // parser fills its output even when it refuses a name, hence the separate variable: "my long
    // song.lbl" leaves UNTITLED.LBL in place.
    std::string base = origin.substr(origin.rfind('/') + 1), parsed;
    if (file_name_parse(base.c_str(), parsed)) name = parsed;
  }
  std::string changed = label_changes(now, before), digest = file_digest(origin);
  // These keys are the ones recovery_list looks for. One renamed here alone would be passed over
  // there without a message.
  pc::result<pc::kept_copy> kept = pc::keep_copy(name, label_file_bytes(now),
                                                 {{"when", when},
                                                  {"label", name},
                                                  {"from", origin},
                                                  {"changed", changed},
                                                  {"digest", digest}});
  if (!kept) return kept.error();
  recovery_entry out;
  out.note = kept->note;
  out.number = kept->number;
  out.folder = kept->folder;
  out.file = kept->file;
  out.name = name;
  out.when = when;
  out.origin = origin;
  out.changed = changed;
  out.origin_digest = digest;
  return out;
}

std::vector<recovery_entry> recovery_list() {
  std::vector<recovery_entry> out;
  for (const std::string& root : pc::kept_copy_roots()) {
    std::error_code ec;
    for (const fs::directory_entry& d : fs::directory_iterator(root, ec)) {
      recovery_entry e;
      e.folder = d.path().string();
      std::string leaf = d.path().filename().string();
      if (!pc::kept_copy_number(leaf, e.number)) {
        e.problem = "not a kept label of the program's";
        out.push_back(e);
        continue;
      }
      // Tested before anything inside the folder is read. Entries that stop here or above never
      // get own set by this function.
      if (!pc::own_entry(e.folder, true)) {
        e.problem = "a link or another user's; not followed";
        out.push_back(e);
        continue;
      }
      // Set before the note is read, so that a folder with a damaged note can still be removed.
      e.own = true;
      std::string about = e.folder + "/" + note_name;
      pc::result<std::string> note =
          pc::own_entry(about, false) ? pc::read_regular_file(about, pc::kept_note_most) : pc::fail("");
      std::string text = note ? *note : std::string();
      if (!note || text.rfind(note_header, 0) != 0) {
        // One a kill cut short before its note (the note is written last,
        // and the file it kept was left as it was), or left empty: the
        // user's own, tidied away once it is a minute old (a copy being
        // made now is younger).
        std::error_code missing, aged;
        auto made = fs::last_write_time(e.folder, aged);
        bool old = !aged && fs::file_time_type::clock::now() - made > std::chrono::minutes(1);
        // Has to be set before recovery_remove is called: with an empty problem that function
        // would treat the folder as a sound copy and drop it by a name not yet read.
        e.problem = std::string(note_name) + " missing or damaged";
        // The removal comes last because it acts. A note that exists but is damaged, a failed
        // check or an unknown age each keep the folder, and it is listed instead.
        if (!fs::exists(about, missing) && !missing && old && recovery_remove(e)) continue;
        out.push_back(e);
        continue;
      }
      size_t at = 0;
      while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // Lines are split before values are unescaped, so an escaped line feed stays inside its
        // value. The key ends at the first blank; later blanks belong to the value.
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        std::string key = line.substr(0, space), value = unescaped(line.substr(space + 1));
        // Unknown keys are ignored, and a repeated key's last value stands.
        if (key == "when") e.when = value;
        else if (key == "label") e.name = value;
        else if (key == "from") e.origin = value;
        else if (key == "changed") e.changed = value;
        else if (key == "digest") e.origin_digest = value;
        else if (key == "kind") e.label = value != "copy";
      }
      std::string parsed;
      // The name is about to be joined to the folder: a slash or ".." would lead out of it, and
      // the note's own name would pass the note off as the label.
      bool plain = !e.name.empty() && e.name.find('/') == std::string::npos && e.name != "." &&
                   e.name != ".." && e.name != note_name;
      // A label's name must already be in the parser's final form: "ABC." parses to "ABC",
      // differs, and is refused.
      if (!plain || (e.label && (!file_name_parse(e.name.c_str(), parsed) || parsed != e.name))) {
        e.problem = "names no label file";
      } else {
        e.file = e.folder + "/" + e.name;
        if (!pc::own_entry(e.file, false)) e.problem = e.name + " missing";
      }
      out.push_back(e);
    }
  }
  // Directory order is unspecified, and two roots may use the same number; the folder settles such
  // ties.
  std::stable_sort(out.begin(), out.end(), [](const recovery_entry& a, const recovery_entry& b) {
    if (a.number != b.number) return a.number < b.number;
    return a.folder < b.folder;
  });
  return out;
}

// Taking marks the entries as offered, so a second call returns only what was kept since.
std::vector<recovery_entry> recovery_take_new() {
  std::vector<recovery_entry> fresh;
  std::vector<recovery_entry> all = recovery_list();
  for (const std::string& root : pc::kept_copy_roots()) {
    // Beside the numbered folders, never among them: which were offered,
    // a line "N WHEN" each.
    std::string marks = root.substr(0, root.rfind('/')) + "/offered";
    // With no readable marks the text is empty, and every sound label under this root counts as
    // new.
    pc::result<std::string> seen = pc::own_entry(marks, false)
                                       ? pc::read_regular_file(marks, 1 << 20, false)
                                       : pc::result<std::string>(std::string());
    std::string text = seen ? *seen : std::string();
    std::string now_marked;
    size_t before = fresh.size();
    for (const recovery_entry& e : all) {
      if (!e.problem.empty() || e.folder.rfind(root + "/", 0) != 0) continue;
      std::string line = std::to_string(e.number) + " " + e.when + "\n";
      now_marked += line;
      // The line feed in front ties the match to a line's start; otherwise entry 2 could be found
      // in the tail of entry 12's line. Copies that are not labels are marked but not offered.
      if (e.label && ("\n" + text).find("\n" + line) == std::string::npos) fresh.push_back(e);
    }
    if (fresh.size() == before) continue;
    // Only the entries there now: a number used again later is new again.
    std::string temp = marks + ".new";
    std::error_code ec;
    fs::remove(temp, ec);
    // Written under another name and then renamed, so the old marks stay whole until the new ones
    // are complete.
    if (pc::write_new_file(temp, now_marked)) {
      fs::rename(temp, marks, ec);
      if (!ec) continue;
    }
    fs::remove(temp, ec);
    // Not marked: not offered either, rather than offered at every start.
    fresh.resize(before);
  }
  // The roots were gathered one after another; this merges them by number.
  std::stable_sort(fresh.begin(), fresh.end(),
                   [](const recovery_entry& a, const recovery_entry& b) { return a.number < b.number; });
  return fresh;
}

int recovery_waiting() {
  // Every command asks: counted from the folders' names alone, no note
  // read (the list reads them, when it is asked for).
  int n = 0;
  for (const std::string& root : pc::kept_copy_roots()) {
    std::error_code ec;
    for (const fs::directory_entry& d : fs::directory_iterator(root, ec)) {
      int number = 0;
      std::string folder = d.path().string();
      // Each match adds 1. A damaged note counts here too, so this number can exceed the sound
      // entries in the list.
      n += pc::kept_copy_number(d.path().filename().string(), number) &&
           pc::own_entry(folder, true) && pc::own_entry(folder + "/" + note_name, false);
    }
  }
  return n;
}

pc::result<> recovery_remove(const recovery_entry& e) {
  if (!e.own) return pc::fail(e.problem + "; not removed", e.folder);
  if (e.problem.empty()) return pc::drop_kept_copy(e.folder, e.name);
  // One cut short (a kept copy whose note was never written): the user's
  // own regular files in it, then the folder.
  std::error_code ec;
  // Anything that fails the ownership check is left, and then the folder is not empty, so its
  // removal below fails and is reported.
  for (const fs::directory_entry& d : fs::directory_iterator(e.folder, ec))
    if (pc::own_entry(d.path().string(), false)) fs::remove(d.path(), ec);
  // A folder already gone gives false with no error code, hence the fallback words.
  if (!fs::remove(e.folder, ec)) return pc::fail(ec ? ec.message() : "not removed", e.folder);
  return {};
}

// Does nothing for an unchanged label. Both outcomes are told through say_after_screen, and a
// failure to keep the label is reported, not returned to the caller.
void recovery_keep_current(const char* what) {
  if (!label_changed()) return;
  pc::local_time t = pc::current_backend().now();
  char when[32];
  // The remainders hold each part to its width: 19 characters for ordinary clock values, well
  // within the buffer.
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.year % 10000, t.month % 100,
                t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
  pc::result<recovery_entry> kept = recovery_keep(current_label, label_kept(), label_origin(), when);
  if (!kept) {
    pc::say_after_screen(std::string("zentrov: the ") + what +
                         " could not be kept: " + kept.message());
    return;
  }
  if (!kept->note.empty()) pc::say_after_screen("zentrov: " + kept->note);
  pc::say_after_screen(std::string("zentrov: the ") + what + " is kept as " + kept->file +
                       "; \"zentrov recover " + std::to_string(kept->number) + "\" puts it back");
}
