/*
 * Reads the TOML settings into a settings_file and reports the first problem as one line of text,
 * an empty string meaning success. settings_parse lets read_page_keys check the top level, where
 * unknown keys are refused too, then takes the ports, per_page and the destinations itself. Each
 * destination's table goes through read_page_keys again. Everything is collected in a local copy,
 * so the caller's settings change only when the whole file is good.
 */
#include "exchange/settings.h"

#include <toml++/toml.h>

#include <cmath>
#include <sstream>

namespace {

// The start of a message, such as "file:12: paper: "; the caller adds what was expected there. The
// line number comes from the parsed node.
std::string where(const std::string& file, const toml::node& node, const std::string& key) {
  std::ostringstream out;
  out << file << ":" << node.source().begin.line << ": " << key << ": ";
  return out.str();
}

// One page choice (the file's own, or a destination's): paper and offset.
std::string read_page_keys(const toml::table& table, const std::string& file, const std::string& in,
                           bool (*paper_known)(std::string_view), page_choice& out,
                           bool (*other_key)(std::string_view)) {
  // in is the dotted name of the enclosing table, empty at the top level, and serves the messages
  // alone. out may be partly filled when an error is returned, so callers must not use it then.
  for (const auto& [k, node] : table) {
    std::string key(k.str());
    std::string name = in.empty() ? key : in + "." + key;
    if (key == "paper") {
      const auto* v = node.as_string();
      if (!v) return where(file, node, name) + "a paper's name in quotes (\"a4\")";
      if (!paper_known(v->get()))
        return where(file, node, name) + "\"" + v->get() + "\" is no paper libpaper knows";
      out.paper = v->get();
    } else if (key == "offset") {
      const auto* a = node.as_array();
      if (!a || a->size() != 2 || !(*a)[0].is_number() || !(*a)[1].is_number())
        return where(file, node, name) + "two numbers of millimetres, [right, down]";
      for (size_t i = 0; i < 2; ++i) {
        double mm = (*a)[i].value<double>().value_or(0);
        // The finiteness test is needed because TOML allows nan, and nan compares false with 50.
        // Exactly 50 or -50 is still accepted.
        if (!std::isfinite(mm) || std::abs(mm) > 50)
          return where(file, node, name) + "more than 50 mm is no calibration";
        out.offset_mm[i] = mm;
      }
      // Set once both numbers are good, so that a given [0, 0] can be told from no offset at all.
      out.has_offset = true;
    } else if (!other_key || !other_key(key)) {
      // other_key names the keys that the caller handles itself. Without one, as for a
      // destination, anything but paper and offset is refused, so a misspelt key does not pass
      // silently.
      return where(file, node, name) + "no such setting";
    }
  }
  return {};
}

}  // namespace

std::string settings_parse(std::string_view text, const std::string& file,
                           bool (*paper_known)(std::string_view), settings_file& out) {
  toml::table root;
  try {
    root = toml::parse(text, file);
  } catch (const toml::parse_error& e) {
    std::ostringstream msg;
    msg << file << ":" << e.source().begin.line << ": " << e.description();
    return msg.str();
  }
  settings_file s;
  // A key added to the settings must be listed here as well as read below, or read_page_keys
  // refuses it. The lambda captures nothing, which lets it convert to a plain function pointer.
  auto top_key = [](std::string_view k) {
    return k == "lpt1" || k == "lpt2" || k == "per_page" || k == "destination";
  };
  if (std::string p = read_page_keys(root, file, "", paper_known, s.page, top_key); !p.empty())
    return p;
  for (int port = 0; port < 2; ++port) {
    const char* key = port == 0 ? "lpt1" : "lpt2";
    if (const toml::node* n = root.get(key)) {
      const auto* v = n->as_string();
      if (!v) return where(file, *n, key) + "a destination in quotes (\"cups:Office\")";
      s.lpt[port] = v->get();
    }
  }
  if (const toml::node* n = root.get("per_page")) {
    const auto* v = n->as_integer();
    // The range is checked on TOML's 64-bit integer, before the cast to int could shorten it.
    if (!v || (v->get() != 1 && v->get() != 2)) return where(file, *n, "per_page") + "1 or 2";
    s.per_page = static_cast<int>(v->get());
  }
  if (const toml::node* n = root.get("destination")) {
    const auto* t = n->as_table();
    if (!t) return where(file, *n, "destination") + "tables, [destination.\"cups:Office\"]";
    for (const auto& [k, node] : *t) {
      std::string name = "destination." + std::string(k.str());
      const auto* d = node.as_table();
      if (!d) return where(file, node, name) + "a table of paper and offset";
      page_choice choice;
      // The null other_key means that a destination cannot hold ports, per_page or further
      // destinations.
      if (std::string p = read_page_keys(*d, file, name, paper_known, choice, nullptr); !p.empty())
        return p;
      s.destinations[std::string(k.str())] = choice;
    }
  }
  out = s;
  return {};
}
