#include "files/recovery.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "files/file_name.h"
#include "files/label_file.h"
#include "label/fields.h"
#include "label/label.h"
#include "platform/private_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* note_name = "ABOUT";
constexpr const char* note_header = "zentrov recovered label";

// A value on one line of the note: bytes below a blank and % written as %XX.
std::string escaped(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c == '%' || c == 0x7f) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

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

// The folders (each checked as the user's own) where kept labels are, the
// first the one to write in; why says why earlier ones were passed over.
std::vector<std::string> usable_roots(std::string* why_passed) {
  std::vector<std::string> out;
  for (const std::string& base : pc::recovery_folders()) {
    std::string why;
    if (!base.empty() && pc::private_folder(base, why) &&
        pc::private_folder(base + "/recover", why)) {
      out.push_back(base + "/recover");
      break;  // the later ones are not made for nothing
    } else if (base.empty()) {
      pc::private_folder(base, why);
      if (why_passed) *why_passed += why;
    } else if (why_passed && out.empty()) {
      *why_passed += (why_passed->empty() ? "" : "; ") + why;
    }
  }
  return out;
}

// The roots that are there, without making any.
std::vector<std::string> existing_roots() {
  std::vector<std::string> out;
  for (const std::string& base : pc::recovery_folders())
    if (pc::own_entry(base, true) && pc::own_entry(base + "/recover", true))
      out.push_back(base + "/recover");
  return out;
}

bool numbered(const std::string& name, int& n) {
  if (name.empty() || name.size() > 6) return false;
  n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n > 0 && name[0] != '0';
}

std::string hex64(uint64_t v) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

std::string file_digest(const std::string& path) {
  std::string bytes;
  if (path.empty() || !pc::read_regular_file(path, 16 << 20, bytes)) return {};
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
    if (names.empty() || names.back() != w) names.push_back(w);
  }
  std::string out;
  constexpr size_t named = 6;
  for (size_t i = 0; i < names.size() && i < named; ++i) out += (i ? ", " : "") + names[i];
  if (names.size() > named) out += " and " + std::to_string(names.size() - named) + " more";
  return out;
}

bool recovery_keep(const label_record& now, const label_record& before, const std::string& origin,
                   const std::string& when, recovery_entry& out, std::string& why,
                   std::string& note) {
  std::string passed;
  std::vector<std::string> roots = usable_roots(&passed);
  if (roots.empty()) {
    why = "no folder of the user's own to keep it in (" + passed + ")";
    return false;
  }
  if (!passed.empty()) note = "kept in " + roots[0] + " since " + passed;
  // The smallest number no kept label has; mkdir makes it this program's
  // alone (programs ended together each get their own).
  int used = 0;
  for (const std::string& root : existing_roots()) {
    std::error_code ec;
    for (const fs::directory_entry& d : fs::directory_iterator(root, ec)) {
      int n = 0;
      if (numbered(d.path().filename().string(), n)) used = std::max(used, n);
    }
  }
  std::string folder;
  int number = used + 1;
  for (;; ++number) {
    folder = roots[0] + "/" + std::to_string(number);
    std::error_code ec;
    if (fs::create_directory(folder, ec)) {
      fs::permissions(folder, fs::perms::owner_all, ec);
      break;
    }
    if (ec || number > used + 10000) {
      why = folder + ": " + (ec ? ec.message() : "no free number");
      return false;
    }
  }
  // The label's own name where it had one that the program opens.
  std::string name = "UNTITLED.LBL";
  if (!origin.empty()) {
    std::string base = origin.substr(origin.rfind('/') + 1), parsed;
    if (file_name_parse(base.c_str(), parsed)) name = parsed;
  }
  std::string file = folder + "/" + name;
  if (!pc::write_new_file(file, label_file_bytes(now), why)) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    return false;
  }
  out = {};
  out.number = number;
  out.folder = folder;
  out.file = file;
  out.name = name;
  out.when = when;
  out.origin = origin;
  out.changed = label_changes(now, before);
  out.origin_digest = file_digest(origin);
  std::string text = std::string(note_header) + "\nwhen " + escaped(when) + "\nlabel " +
                     escaped(name) + "\nfrom " + escaped(origin) + "\nchanged " +
                     escaped(out.changed) + "\ndigest " + out.origin_digest + "\n";
  if (!pc::write_new_file(folder + "/" + note_name, text, why)) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    return false;
  }
  return true;
}

std::vector<recovery_entry> recovery_list() {
  std::vector<recovery_entry> out;
  for (const std::string& root : existing_roots()) {
    std::error_code ec;
    for (const fs::directory_entry& d : fs::directory_iterator(root, ec)) {
      recovery_entry e;
      e.folder = d.path().string();
      std::string leaf = d.path().filename().string();
      if (!numbered(leaf, e.number)) {
        e.problem = "not a kept label of the program's";
        out.push_back(e);
        continue;
      }
      if (!pc::own_entry(e.folder, true)) {
        e.problem = "a link or another user's; not followed";
        out.push_back(e);
        continue;
      }
      std::string text;
      std::string about = e.folder + "/" + note_name;
      if (!pc::own_entry(about, false) || !pc::read_regular_file(about, 64 * 1024, text) ||
          text.rfind(note_header, 0) != 0) {
        e.problem = std::string(note_name) + " missing or damaged";
        out.push_back(e);
        continue;
      }
      size_t at = 0;
      while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        std::string key = line.substr(0, space), value = unescaped(line.substr(space + 1));
        if (key == "when") e.when = value;
        else if (key == "label") e.name = value;
        else if (key == "from") e.origin = value;
        else if (key == "changed") e.changed = value;
        else if (key == "digest") e.origin_digest = value;
      }
      std::string parsed;
      if (e.name.empty() || !file_name_parse(e.name.c_str(), parsed) || parsed != e.name) {
        e.problem = "names no label file";
      } else {
        e.file = e.folder + "/" + e.name;
        if (!pc::own_entry(e.file, false)) e.problem = e.name + " missing";
      }
      out.push_back(e);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const recovery_entry& a, const recovery_entry& b) {
    if (a.number != b.number) return a.number < b.number;
    return a.folder < b.folder;
  });
  return out;
}

int recovery_waiting() {
  int n = 0;
  for (const recovery_entry& e : recovery_list()) n += e.problem.empty();
  return n;
}

bool recovery_remove(const recovery_entry& e, std::string& why) {
  // Only the program's own two files: anything else in the folder stays,
  // and so does the folder.
  std::error_code ec;
  for (const std::string& f : {e.file, e.folder + "/" + note_name})
    if (!f.empty() && pc::own_entry(f, false)) fs::remove(f, ec);
  if (!fs::remove(e.folder, ec)) {
    why = e.folder + ": " + (ec ? ec.message() : "not removed");
    return false;
  }
  return true;
}
