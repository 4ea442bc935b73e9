// What the full-screen program needs of the command line's front, without
// the command line itself (CLI11, the commands): how it speaks, the
// settings file, the page layout and the start of the program. The zentrov
// binary holds this; the commands are a module it opens when given any.
#pragma once
#include <string>

#include "collection/voice.h"
#include "page/render.h"
#include "platform/result.h"
#include "settings/settings.h"

// The exit status of a command line that cannot be carried out.
inline constexpr int exit_usage = 2;

// Whether a command's call worked; its failure said through say() when
// not.
template <class T>
bool worked_or_said(const pc::result<T>& r) {
  if (!r) say(r.message());
  return bool(r);
}

// The bytes of a file ("-": standard input), at most most of them, or why
// it cannot be read (or is longer).
pc::result<std::string> read_text_file(const std::string& path, size_t most);

// The settings file ($XDG_CONFIG_HOME/zentrov/config.toml), read before
// any command or the program runs and handed to them as a value (the
// defaults where there is none), or why not (a malformed file: its name,
// line and key).
pc::result<settings_file> read_user_settings();

// What the command line says of a rendered page.
struct layout_options {
  std::string paper;   // --paper
  std::string offset;  // --offset X,Y in mm
  int per_page = 0;    // --per-page; 0: not given
  int start = 1;       // --start
  bool no_marks = false;
  bool no_program_name = false;  // --no-program-name
  std::string style, font, colors;  // --style, --font, --colors ("" not given)
  int panels = 0;                   // --panels; 0: not given
  std::string back, card, theme;    // --back short|long, --card NAME, --theme NAME ("" not given)
  std::string sheet;                // --sheet NAME ("" not given)
  bool bleed = false;               // --bleed
  std::string duplex, offset_back;  // --duplex long|short|auto, --offset-back X,Y ("" not given)
  std::string cover;                // --cover FILE ("" none)
  // --front, --cover-side, --cover-fit, --cover-focus, --spine-direction
  std::string front, cover_side, cover_fit, cover_focus, spine_direction;
};
// The layout of the rendered page for a destination (as the user wrote
// it): the command line, then the settings file's table for that
// destination, then the file's own values, then the defaults (the system's
// paper, else the locale's, else Letter); or what is wrong with an option.
pc::result<page::render_settings> page_layout(const settings_file& settings,
                                              const std::string& destination,
                                              const layout_options& o);
// The full-screen program with the ports' destinations given (else the
// environment's, else the settings file's), the page layout and a label to
// start with ("": none). The exit status.
int full_screen(const settings_file& settings, const std::string lpt[2],
                const layout_options& layout, std::string label);
// The text of a port's destination as given: the option, else the
// environment (variable), else the settings file.
std::string destination_text(const settings_file& settings, const std::string& given,
                             const char* variable);
