// zentrov preview: a label's card in the terminal as it will print, drawn
// again when the window changes size, left with q, Esc or Enter with the
// screen as it was.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/layout_options.h"
#include "cli/preview.h"
#include "collection/voice.h"
#include "collection/walk.h"
#include "exchange/shown_text.h"
#include "files/options_file.h"
#include "page/layout.h"
#include "page/page.h"
#include "page/render.h"
#include "platform/cp437.h"
#include "platform/module.h"
#include "printout/print_layout.h"

extern char** environ;

namespace {

constinit pc::module_slot<preview_module_table> preview_module("zentrov-preview.so",
                                                               "zentrov_preview_module",
                                                               preview_module_version);

}  // namespace

void link_in_preview(const preview_module_table* table) { preview_module.link_in(table); }

// The module is fetched at each call, and a failure to load it comes back as the drawing's error,
// so the caller has one error path for both.
pc::result<std::string> preview_draw(const std::string& pixels, int cols, int rows,
                                     const char* const* environment, preview_mode mode, bool sixels) {
  pc::result<const preview_module_table*> t = preview_module.get();
  if (!t) return t.error();
  return (*t)->draw(pixels, cols, rows, environment, mode, sixels);
}

namespace {

// The smallest window the card is worth drawing in.
constexpr int least_cols = 24, least_rows = 10;
// How long a terminal has to answer whether it takes sixels.
constexpr int answer_ms = 200;

struct preview_options {
  std::string label;
  layout_options layout;
  std::string mode = "auto";
};

// Written whole, however many calls it takes.
void put(const std::string& bytes) {
  // A write error ends this silently; the loop that waits for keys notices when the terminal is
  // gone.
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

// A signal's number, written where the loop waits for it.
int signal_pipe[2] = {-1, -1};
// A handler may do very little, so it only passes the number on with write. The pipe does not
// block, so a full one cannot hang the program here.
extern "C" void on_signal(int number) {
  // The signal may land between a failed call and the test of its errno, which write could change.
  int saved = errno;
  char n = static_cast<char>(number);
  (void)!::write(signal_pipe[1], &n, 1);
  errno = saved;
}

// The terminal as it was, put back however the preview ends.
class terminal_state {
 public:
  terminal_state() {
    // When the settings cannot be read, nothing is changed and held_ stays false, so the
    // destructor leaves the terminal alone.
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    // Keys arrive at once and unseen, without waiting for Enter. ISIG stays as it was, so Ctrl-C
    // can still come as SIGINT.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // With both at 0, read gives what is there and returns at once, even with nothing; waiting is
    // left to poll.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    held_ = true;
    // Goes to the alternate screen and hides the cursor, so the shell's text is there again
    // afterwards.
    put("\x1b[?1049h\x1b[?25l");
  }
  ~terminal_state() {
    if (!held_) return;
    put("\x1b[0m\x1b[?25h\x1b[?1049l");
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  // A copy would put the terminal back a second time when it goes.
  terminal_state(const terminal_state&) = delete;
  terminal_state& operator=(const terminal_state&) = delete;

 private:
  termios saved_{};
  bool held_ = false;
};

// What the terminal answers within ms, up to its end byte ("" none).
std::string answer(const std::string& question, char end, int ms) {
  put(question);
  std::string got;
  // The deadline is fixed once, so an answer that comes in byte by byte cannot stretch the wait
  // beyond ms.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (got.size() < 256) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // A timeout or a signal goes round again, where the time left decides whether to stop.
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char c;
    if (::read(STDIN_FILENO, &c, 1) != 1) break;
    got += c;
    if (c == end) return got;
  }
  // An answer without its end byte counts as none, even when part of it came.
  return {};
}

// Whether the terminal's primary attributes name sixels (4 among them).
bool takes_sixels() {
  // Needs terminal_state held, or the answer would be echoed and wait for a newline.
  std::string a = answer("\x1b[c", 'c', answer_ms);
  if (a.rfind("\x1b[?", 0) != 0) return false;
  // Cuts the three bytes in front and the final c, then puts semicolons around the list.
  // "\x1b[?62;4c" has 8 bytes, so 4 are kept, "62;4", and ";62;4;" holds ";4;". Without the outer
  // semicolons a 4 at either end would be missed, and a bare search for 4 would take 64 for it.
  std::string list = ";" + a.substr(3, a.size() - 4) + ";";
  return list.find(";4;") != std::string::npos;
}

struct window {
  int cols = 80, rows = 24, pixel_rows = 0;  // 0: the terminal does not say
};
// Falls back to 80 by 24 without pixels when the size cannot be read or has no columns.
window window_size() {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return {};
  return {ws.ws_col, ws.ws_row, ws.ws_ypixel};
}

// Gives the exit status: 2 when there is no terminal or the layout is refused, 1 when the card
// cannot be shown, 128 plus the number when a signal ended it, 0 when the user left.
int run_preview(const settings_file& settings, const preview_options& o) {
  const std::string instead = "; export --format png -o CARD.png makes the picture";
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    say("preview: shows the card in a terminal, and this is none" + instead);
    return 2;
  }
  const char* term = std::getenv("TERM");
  // The terminals of one colour (DEC's, a teletype's): no picture on them.
  static const char* const mono[] = {"dumb", "unknown", "vt52", "vt100", "vt102", "vt220", "vt320",
                                     "vt420", "ansi-mono", "xterm-mono"};
  bool one_colour = !term || !*term;
  for (const char* m : mono) one_colour = one_colour || std::strcmp(term, m) == 0;
  if (one_colour) {
    say(std::string("preview: this terminal (TERM=") + (term ? term : "") +
        ") shows no colours or pictures" + instead);
    return 1;
  }
  preview_mode mode = o.mode == "symbols" ? preview_mode::symbols
                      : o.mode == "sixels" ? preview_mode::sixels
                      : o.mode == "kitty"  ? preview_mode::kitty
                      : o.mode == "iterm"  ? preview_mode::iterm
                                           : preview_mode::automatic;
  pc::result<page::render_settings> layout = page_layout(settings, "", o.layout);
  if (!worked_or_said(layout)) return 2;
  std::shared_ptr<const page::cover_art> cover;
  if (!o.layout.cover.empty()) {
    pc::result<std::shared_ptr<const page::cover_art>> given = cover_option(o.layout.cover);
    if (!worked_or_said(given)) return 1;
    cover = *given;
  }
  // What will print: the card with its marks, or the sheet of two.
  std::vector<page::printed_sheet> sheets;
  // The callback can only report through status and sheets. A card that fails empties the sheets,
  // so the test after it stops before anything is drawn.
  int status = 0;
  for_each_loaded({o.label}, status, [&](const std::string& file, const label_record& l) {
    print_settings setup;
    setup.double_strike = options_for_commands().dstrike == 1;
    std::string bytes = escp_document(l, setup);
    page::blank_text(bytes, layout->blanked);
    sheets = page::escp_sheets(bytes);
    if (!sheets.empty()) {
      auto card = typeset_card_of(file, l, *layout, cover, !o.layout.cover.empty());
      if (!card) {
        status = 1;
        sheets.clear();
        return;
      }
      sheets[0].card = *card;
    }
  });
  if (status != 0 || sheets.empty()) return status ? status : 1;
  page::render_settings s = *layout;
  s.per_page = 1;
  s.card_only = layout->per_page != 2;
  s.duplex = page::render_settings::sides::one;
  // As many pixels as the window shows: blocks sample a cell 8 by 8; a
  // terminal that draws pictures has its own pixels.
  double tall = (sheets[0].card ? page::card_height(sheets[0].card->look) : page::block_height) /
                    page::points_per_inch +
                0.75;
  auto picture = [&](int rows, int pixel_rows) -> pc::result<std::string> {
    // Blocks, or a terminal that gives no pixel size, count 8 dots a row: 23 rows make 184 dots,
    // which over a height of 4 inches is 46 dpi. The clamp keeps tiny and huge windows between 20
    // and 300.
    double dots = mode == preview_mode::symbols || pixel_rows <= 0 ? rows * 8.0 : pixel_rows;
    s.dpi = std::clamp(dots / tall, 20.0, 300.0);
    pc::result<std::string> p = page::render(sheets, page::image_format::pixels, s);
    if (!p) return pc::fail(p.message(), o.label);
    return p;
  };
  window at_start = window_size();
  int cols = at_start.cols, rows = at_start.rows;
  // Tested before the terminal is changed, so the message stays on the ordinary screen.
  if (cols < least_cols || rows < least_rows) {
    say("preview: the window is " + std::to_string(cols) + " x " + std::to_string(rows) +
        "; the card needs " + std::to_string(least_cols) + " x " + std::to_string(least_rows) +
        " at least" + instead);
    return 1;
  }
  // The pipe must exist before the handlers that write to it. Not blocking also lets the loop that
  // empties it stop when nothing is left.
  if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  struct sigaction act {};
  act.sa_handler = on_signal;
  for (int number : {SIGWINCH, SIGINT, SIGTERM, SIGHUP}) ::sigaction(number, &act, nullptr);
  // 0 when a key or a closed terminal ends the loop, a signal's number when one did, -1 when
  // drawing failed.
  int ended_by = 0;
  {
    // The braces end its life before the handlers are taken away, so the terminal is restored
    // while a signal still only writes to the pipe.
    terminal_state held;
    // The terminal is asked only in automatic mode, and before the loop, which would read the
    // answer as keys.
    bool sixels = mode == preview_mode::automatic && takes_sixels();
    std::string name = shown_text(o.label);
    for (bool draw = true;;) {
      if (draw) {
        window now = window_size();
        int c = now.cols, r = now.rows;
        std::string screen = "\x1b[0m\x1b[H\x1b[2J";
        if (c < least_cols || r < least_rows) {
          screen += "The window is too small for the card.";
        } else {
          // The last row is kept for the name and the keys, and the pixels shrink alike: 480 over
          // 24 rows leave 460 for 23. An unknown height stays 0, which picture handles.
          pc::result<std::string> pixels = picture(r - 1, now.pixel_rows * (r - 1) / r);
          pc::result<std::string> drawn =
              pixels ? preview_draw(*pixels, c, r - 1, const_cast<const char* const*>(environ),
                                    mode, sixels || mode == preview_mode::sixels)
                     : pixels.error();
          if (!drawn) {
            ended_by = -1;
            say("preview: " + drawn.message() + instead);
            break;
          }
          screen += *drawn + "\x1b[0m\x1b[" + std::to_string(r) + ";1H" + name +
                    "  \u2014  q, Esc or Enter: leave";
        }
        put(screen);
        draw = false;
      }
      pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
      // An interrupted poll leaves both revents at 0, so the loop comes round and finds the
      // signal's number in the pipe.
      if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
      if (p[1].revents & POLLIN) {
        char n = 0;
        // Empties the pipe, so many size changes during one drag cost a single drawing.
        while (::read(signal_pipe[0], &n, 1) == 1)
          if (n == SIGWINCH) draw = true;
          else ended_by = n;
        if (ended_by) break;
      }
      if (p[0].revents & (POLLHUP | POLLERR)) break;
      if (p[0].revents & POLLIN) {
        char keys[64];
        ssize_t n = ::read(STDIN_FILENO, keys, sizeof keys);
        // poll said there was input, so an empty read means that it has ended.
        if (n <= 0) break;
        // A lone Esc leaves; Esc in a key's sequence (an arrow) does not.
        bool leave = false;
        for (ssize_t k = 0; k < n; ++k) {
          char c = keys[k];
          if (c == 'q' || c == 'Q' || c == '\r' || c == '\n') leave = true;
          // An up arrow comes as 27, '[', 'A' in one read, so its 27 is not the last byte; a lone
          // Esc is.
          if (c == 27 && k + 1 == n) leave = true;
        }
        if (leave) break;
      }
    }
  }
  // The default actions come back before the pipe is closed, so no handler writes to a closed
  // descriptor.
  for (int number : {SIGWINCH, SIGINT, SIGTERM, SIGHUP}) ::signal(number, SIG_DFL);
  ::close(signal_pipe[0]);
  ::close(signal_pipe[1]);
  // The shell's convention for a death by signal: Ctrl-C, SIGINT, is 2 and gives 130.
  if (ended_by > 0) return 128 + ended_by;
  return ended_by < 0 ? 1 : 0;
}

}  // namespace

command preview_command_entry() {
  return {"preview", "Show a label's card in the terminal as it will print",
          [](CLI::App& app) -> command_run {
            // Shared, because CLI11 fills these fields while parsing and the returned function
            // reads them later, when this setup has long returned.
            auto o = std::make_shared<preview_options>();
            app.add_option("label", o->label, "The label file")->required()->option_text("LABEL");
            add_layout_options(app, o->layout, true);
            app.add_option("--mode", o->mode,
                           "How the picture is drawn: auto (as the terminal says), symbols "
                           "(Unicode blocks), sixels, kitty or iterm")
                ->check(CLI::IsMember({"auto", "symbols", "sixels", "kitty", "iterm"}))
                ->option_text("auto|symbols|sixels|kitty|iterm");
            return [o](const shared_options& shared) { return run_preview(shared.settings, *o); };
          }};
}
