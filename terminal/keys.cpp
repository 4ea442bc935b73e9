#include "terminal/keys.h"

#include <cctype>
#include <iterator>
#include <string_view>

#include "platform/bios_keys.h"
#include "platform/cp437.h"

namespace pc {

namespace {

constexpr uint16_t f_key(int n) { return bios_key(scan::f(n)); }
constexpr uint16_t esc = bios_key(scan::esc, 27), enter = bios_key(scan::enter, 13),
                   line_feed = bios_key(scan::enter, 10), tab = bios_key(scan::tab, 9),
                   backspace = bios_key(scan::backspace, 8);

// What the terminals send, by the last byte of a CSI or SS3 sequence (the
// xterm, VT220 and rxvt forms, which tmux and screen pass on), and by the
// number of a "CSI n ~" sequence.
struct final_key {
  char final;
  pc_key key;
};
constexpr final_key csi_letters[] = {
    {'A', pc_key::up},   {'B', pc_key::down}, {'C', pc_key::right}, {'D', pc_key::left},
    {'H', pc_key::home}, {'F', pc_key::end},  {'E', pc_key::kp_begin}, {'G', pc_key::kp_begin},
    {'P', pc_key::f1},   {'Q', pc_key::f2},   {'R', pc_key::f3},    {'S', pc_key::f4},
};
// SS3: the cursor keys in application mode, F1-F4, and the keypad in
// application keypad mode (the VT100's keypad: p-y the digits, n . , k +,
// m -, j *, o /, M Enter).
constexpr final_key ss3_letters[] = {
    {'A', pc_key::up},       {'B', pc_key::down},     {'C', pc_key::right},
    {'D', pc_key::left},     {'H', pc_key::home},     {'F', pc_key::end},
    {'E', pc_key::kp_begin}, {'P', pc_key::f1},       {'Q', pc_key::f2},
    {'R', pc_key::f3},       {'S', pc_key::f4},       {'M', pc_key::kp_enter},
    {'p', pc_key::kp_0},     {'q', pc_key::kp_1},     {'r', pc_key::kp_2},
    {'s', pc_key::kp_3},     {'t', pc_key::kp_4},     {'u', pc_key::kp_5},
    {'v', pc_key::kp_6},     {'w', pc_key::kp_7},     {'x', pc_key::kp_8},
    {'y', pc_key::kp_9},     {'n', pc_key::kp_dot},   {'k', pc_key::kp_plus},
    {'m', pc_key::kp_minus}, {'j', pc_key::kp_star},  {'o', pc_key::kp_slash},
    {'I', pc_key::tab},
};
// rxvt's arrows with Shift (CSI a-d) and Ctrl (SS3 a-d).
constexpr pc_key rxvt_arrows[] = {pc_key::up, pc_key::down, pc_key::right, pc_key::left};

struct tilde_key {
  int number;
  pc_key key;
  int mods;  // what the number itself says of the modifiers
};
constexpr tilde_key tilde_keys[] = {
    {1, pc_key::home, 0},  {2, pc_key::ins, 0},   {3, pc_key::del, 0},   {4, pc_key::end, 0},
    {5, pc_key::pgup, 0},  {6, pc_key::pgdn, 0},  {7, pc_key::home, 0},  {8, pc_key::end, 0},
    {11, pc_key::f1, 0},   {12, pc_key::f2, 0},   {13, pc_key::f3, 0},   {14, pc_key::f4, 0},
    {15, pc_key::f5, 0},   {17, pc_key::f6, 0},   {18, pc_key::f7, 0},   {19, pc_key::f8, 0},
    {20, pc_key::f9, 0},   {21, pc_key::f10, 0},  {23, pc_key::f11, 0},  {24, pc_key::f12, 0},
};
// F13-F20 (25, 26, 28, 29, 31-34) are shifted F-keys: on the Linux console
// Shift+F1 to Shift+F8, on rxvt Shift+F3 to Shift+F10 (its Shift+F1 and F2
// are F11 and F12). xterm sends its shifted F-keys with a modifier instead.
constexpr int f13_to_f20[] = {25, 26, 28, 29, 31, 32, 33, 34};

// Kitty's code points for the keypad (its "functional keys" in the private
// use area), from KP_0.
constexpr pc_key kitty_keypad[] = {
    pc_key::kp_0,    pc_key::kp_1,     pc_key::kp_2,    pc_key::kp_3,     pc_key::kp_4,
    pc_key::kp_5,    pc_key::kp_6,     pc_key::kp_7,    pc_key::kp_8,     pc_key::kp_9,
    pc_key::kp_dot,  pc_key::kp_slash, pc_key::kp_star, pc_key::kp_minus, pc_key::kp_plus,
    pc_key::kp_enter};
constexpr char32_t kitty_kp_0 = 57399, kitty_kp_equal = 57415, kitty_kp_left = 57417;
constexpr pc_key kitty_keypad_moves[] = {pc_key::left, pc_key::right, pc_key::up,
                                         pc_key::down, pc_key::pgup,  pc_key::pgdn,
                                         pc_key::home, pc_key::end,   pc_key::ins,
                                         pc_key::del,  pc_key::kp_begin};

// The modifier bits of an xterm modifier parameter (1 + Shift 1, Alt 2,
// Ctrl 4, Meta 8); Meta is taken as Alt.
int xterm_modifiers(long m) {
  if (m < 2 || m > 256) return 0;
  long bits = m - 1;
  int mods = 0;
  if (bits & 1) mods |= modifier::shift;
  if (bits & (2 | 8)) mods |= modifier::alt;
  if (bits & 4) mods |= modifier::ctrl;
  return mods;
}

// The numbers of a parameter string ("1;5", "27;5;9"), each only its first
// sub-parameter ("97:65" is 97); a missing number is -1.
std::vector<long> parameters(std::string_view p) {
  std::vector<long> out;
  long n = -1;
  bool sub = false;
  for (char c : p) {
    if (c == ';') {
      out.push_back(n);
      n = -1;
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (!sub && c >= '0' && c <= '9') {
      n = (n < 0 ? 0 : n) * 10 + (c - '0');
      if (n > 0x10FFFF) n = 0x10FFFF + 1;
    }
  }
  out.push_back(n);
  return out;
}

// The sub-parameter after the first of the k-th parameter (kitty's event
// type: "5:3" is Ctrl, released); 1 when there is none.
long sub_parameter(std::string_view p, size_t k) {
  size_t start = 0;
  for (size_t i = 0; i < k; ++i) {
    start = p.find(';', start);
    if (start == std::string_view::npos) return 1;
    ++start;
  }
  std::string_view field = p.substr(start, p.find(';', start) - start);
  size_t colon = field.find(':');
  if (colon == std::string_view::npos) return 1;
  long n = 0;
  for (char c : field.substr(colon + 1)) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > 1000) break;
  }
  return n;
}

constexpr std::string_view paste_start = "\x1b[200~", paste_end = "\x1b[201~";
// Longer than any answer a terminal sends; a string sequence without its
// end after this many bytes is dropped whole.
constexpr size_t longest_sequence = 4096;

// The length of a string sequence (OSC, DCS, APC, PM) up to its BEL or ST,
// 0 when its end has not come yet.
size_t string_length(const std::string& b) {
  for (size_t i = 2; i < b.size(); ++i) {
    if (b[i] == '\a') return i + 1;
    if (b[i] == '\x1b' && i + 1 < b.size() && b[i + 1] == '\\') return i + 2;
  }
  return b.size() > longest_sequence ? b.size() : 0;
}

// A UTF-8 character at the start of b: its length, 0 when it is not whole
// yet, -1 when the bytes are no UTF-8.
int utf8_length(const std::string& b) {
  auto c = static_cast<unsigned char>(b[0]);
  int need = c >= 0xF8 ? -1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : -1;
  if (need < 0) return -1;
  for (int k = 1; k < need; ++k) {
    if (static_cast<size_t>(k) >= b.size()) return 0;
    if ((static_cast<unsigned char>(b[static_cast<size_t>(k)]) & 0xC0) != 0x80) return -1;
  }
  return need;
}

}  // namespace

const std::vector<terminfo_key>& terminfo_keys() {
  static const std::vector<terminfo_key> keys = {
      {"kf1", f_key(1)}, {"kf2", f_key(2)},   {"kf3", f_key(3)}, {"kf4", f_key(4)},
      {"kf5", f_key(5)}, {"kf6", f_key(6)},   {"kf7", f_key(7)}, {"kf8", f_key(8)},
      {"kf9", f_key(9)}, {"kf10", f_key(10)},
      {"kcuu1", bios_service0(pc_key::up, 0)},     {"kcud1", bios_service0(pc_key::down, 0)},
      {"kcub1", bios_service0(pc_key::left, 0)},   {"kcuf1", bios_service0(pc_key::right, 0)},
      {"khome", bios_service0(pc_key::home, 0)},   {"kend", bios_service0(pc_key::end, 0)},
      {"kpp", bios_service0(pc_key::pgup, 0)},     {"knp", bios_service0(pc_key::pgdn, 0)},
      {"kich1", bios_service0(pc_key::ins, 0)},    {"kdch1", bios_service0(pc_key::del, 0)},
      {"kcbt", bios_service0(pc_key::tab, modifier::shift)},
      {"kent", bios_service0(pc_key::kp_enter, 0)},
      {"kLFT5", bios_service0(pc_key::left, modifier::ctrl)},
      {"kRIT5", bios_service0(pc_key::right, modifier::ctrl)},
      {"kHOM5", bios_service0(pc_key::home, modifier::ctrl)},
      {"kEND5", bios_service0(pc_key::end, modifier::ctrl)},
      {"kPRV5", bios_service0(pc_key::pgup, modifier::ctrl)},
      {"kNXT5", bios_service0(pc_key::pgdn, modifier::ctrl)},
  };
  return keys;
}

terminal_kind terminal_kind_of(const char* term) {
  std::string_view t = term ? term : "";
  if (t.substr(0, 4) == "rxvt") return terminal_kind::rxvt;
  if (t == "linux" || t.substr(0, 6) == "linux-") return terminal_kind::linux_console;
  return terminal_kind::xterm;
}

key_decoder::key_decoder(std::vector<std::pair<std::string, uint16_t>> extra, bool utf8,
                         bool c_locale, terminal_kind kind)
    : table_(std::move(extra)), utf8_(utf8), c_locale_(c_locale), kind_(kind) {}

void key_decoder::feed(const std::string& bytes, long now_ms) {
  if (buffer_.empty()) held_since_ = now_ms;
  buffer_ += bytes;
  decode(false);
}

void key_decoder::tick(long now_ms) {
  if (!buffer_.empty() && now_ms - held_since_ >= esc_delay_ms) decode(true);
}

uint16_t key_decoder::take() {
  decoded k = keys_.front();
  keys_.pop_front();
  last_pasted_ = k.pasted;
  return k.key;
}

bool key_decoder::paste_next() const { return !keys_.empty() && keys_.front().pasted; }

int key_decoder::take_refused() {
  int n = refused_;
  refused_ = 0;
  return n;
}

void key_decoder::clear() {
  buffer_.clear();
  keys_.clear();
  in_paste_ = false;
  pending_break_ = false;
}

void key_decoder::character(char32_t u, bool pasted) {
  int b = keyboard_cp437(u, pasted);
  if (b < 0) {
    ++refused_;
    return;
  }
  keys_.push_back({bios_key(0, static_cast<uint8_t>(b)), pasted});
}

// The character at the front of the buffer; false when it is not whole yet.
bool key_decoder::next_character(bool timed_out, char32_t& u) {
  auto c = static_cast<unsigned char>(buffer_[0]);
  if (c < 0x80) {
    buffer_.erase(0, 1);
    u = c;
    return true;
  }
  if (utf8_ || c_locale_) {
    int n = utf8_length(buffer_);
    if (n == 0 && !timed_out) return false;
    if (n > 0) {
      size_t i = 0;
      u = next_utf8(buffer_.substr(0, static_cast<size_t>(n)), i);
      buffer_.erase(0, static_cast<size_t>(n));
      return true;
    }
  }
  buffer_.erase(0, 1);
  // Not UTF-8: a Latin-1 byte where the locale is not UTF-8, else nothing.
  u = utf8_ ? 0xFFFD : c;
  return true;
}

void key_decoder::decode_paste(bool timed_out) {
  while (!buffer_.empty()) {
    size_t mark = buffer_.find(paste_end);
    if (mark == 0) {
      buffer_.erase(0, paste_end.size());
      in_paste_ = false;
      pending_break_ = false;  // a last line end moves nowhere
      return;
    }
    if (buffer_[0] == '\x1b' && mark == std::string::npos &&
        std::string_view(paste_end).substr(0, buffer_.size()) == buffer_)
      return;  // perhaps the start of the end mark
    char32_t u = 0;
    if (!next_character(timed_out, u)) return;
    if (u == '\r' || u == '\n') {
      // CR LF, CR or LF: one line end.
      if (u == '\r' && !buffer_.empty() && buffer_[0] == '\n') buffer_.erase(0, 1);
      if (pending_break_) keys_.push_back({enter, true});
      pending_break_ = true;
      continue;
    }
    // Nothing of a paste is a command: no Esc, no control byte.
    if (u < 0x20 || u == 0x7F) continue;
    if (pending_break_) keys_.push_back({enter, true});
    pending_break_ = false;
    character(u, true);
  }
}

void key_decoder::decode(bool timed_out) {
  while (!buffer_.empty()) {
    if (in_paste_) {
      decode_paste(timed_out);
      if (in_paste_) return;
      continue;
    }
    auto c = static_cast<unsigned char>(buffer_[0]);
    if (c == 0x1B) {
      if (!escape(timed_out)) return;
      continue;
    }
    if (c < 0x80) {
      buffer_.erase(0, 1);
      switch (c) {
        case 0x7F:
        case 0x08: keys_.push_back({backspace, false}); break;
        case 0x0D: keys_.push_back({enter, false}); break;
        case 0x0A: keys_.push_back({line_feed, false}); break;
        case 0x09: keys_.push_back({tab, false}); break;
        case 0x00: break;  // Ctrl+Space and friends: nothing on a PC
        default: keys_.push_back({bios_key(0, c), false}); break;
      }
      continue;
    }
    char32_t u = 0;
    if (!next_character(timed_out, u)) return;
    character(u, false);
  }
}


void key_decoder::named(pc_key key, int mods) {
  uint16_t k = bios_service0(key, mods);
  if (k) keys_.push_back({k, false});
}

// Alt and a key of the main block, sent as Esc and the key's character.
void key_decoder::alt_character(unsigned char c) {
  // Alt and a digit: F1-F10 for terminals that keep the F-keys.
  if (c >= '0' && c <= '9') {
    keys_.push_back({f_key(c == '0' ? 10 : c - '0'), false});
  } else if (std::isalpha(c)) {
    // The PC gives the letter key's scan code alone.
    keys_.push_back({bios_key(scan::letters[std::tolower(c) - 'a']), false});
  } else if (uint16_t k = bios_alt_character(static_cast<char>(c))) {
    keys_.push_back({k, false});
  }
  // Any other key with Alt: the BIOS gives nothing.
}

// A key named by its character's code (kitty's "CSI code ; mods u", xterm's
// "CSI 27 ; mods ; code ~").
void key_decoder::code_point(long code, int mods) {
  switch (code) {
    case 9: return named(pc_key::tab, mods);
    case 13: return named(pc_key::enter, mods);
    case 27: return named(pc_key::esc, mods);
    case 8:
    case 127: return named(pc_key::backspace, mods);
    default: break;
  }
  if (code >= kitty_kp_0 && code < kitty_kp_0 + static_cast<long>(std::size(kitty_keypad)))
    return named(kitty_keypad[code - kitty_kp_0], mods);
  if (code == kitty_kp_equal) {
    if (!(mods & (modifier::alt | modifier::ctrl))) character('=', false);
    return;
  }
  if (code >= kitty_kp_left &&
      code < kitty_kp_left + static_cast<long>(std::size(kitty_keypad_moves)))
    return named(kitty_keypad_moves[code - kitty_kp_left], mods);
  if (code < 0x20 || code == 0x7F || code > 0x10FFFF || (code >= 0xE000 && code <= 0xF8FF))
    return;  // a key without a character (or the terminal's own): nothing
  if (code < 0x80) {
    auto c = static_cast<unsigned char>(code);
    if (mods & modifier::alt) return alt_character(c);
    if (mods & modifier::ctrl) {
      if (std::isalpha(c))
        keys_.push_back(
            {bios_key(scan::letters[std::tolower(c) - 'a'], static_cast<uint8_t>(c & 0x1F)),
             false});
      return;
    }
    if ((mods & modifier::shift) && std::islower(c)) c = static_cast<unsigned char>(std::toupper(c));
    character(c, false);
    return;
  }
  if (!(mods & (modifier::alt | modifier::ctrl))) character(static_cast<char32_t>(code), false);
}

void key_decoder::csi(std::string_view params, char final, int extra_mods) {
  // Reports and private forms ("CSI ? ...", "CSI > ...") are never keys.
  if (!params.empty() && (params[0] == '<' || params[0] == '=' || params[0] == '>' ||
                          params[0] == '?'))
    return;
  std::vector<long> p = parameters(params);
  long second = p.size() > 1 ? p[1] : -1;
  int mods = xterm_modifiers(second) | extra_mods;
  if (final == 'u') {
    if (sub_parameter(params, 1) == 3) return;  // a key let go
    return code_point(p[0], mods);
  }
  if (final == 'Z') return named(pc_key::tab, mods | modifier::shift);
  // rxvt's Shift+arrows: CSI a ... d.
  if (final >= 'a' && final <= 'd' && params.empty())
    return named(rxvt_arrows[final - 'a'], mods | modifier::shift);
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (final == '$') mods |= modifier::shift;
    if (final == '^') mods |= modifier::ctrl;
    if (final == '@') mods |= modifier::ctrl | modifier::shift;
    long n = p[0];
    if (n == 27 && p.size() > 2) return code_point(p[2], mods);  // xterm's modifyOtherKeys
    for (const tilde_key& t : tilde_keys)
      if (t.number == n) return named(t.key, mods | t.mods);
    for (size_t i = 0; i < std::size(f13_to_f20); ++i) {
      if (f13_to_f20[i] != n) continue;
      if (kind_ == terminal_kind::linux_console)
        return named(static_cast<pc_key>(static_cast<int>(pc_key::f1) + static_cast<int>(i)),
                     mods | modifier::shift);
      if (kind_ == terminal_kind::rxvt)
        return named(static_cast<pc_key>(static_cast<int>(pc_key::f3) + static_cast<int>(i)),
                     mods | modifier::shift);
    }
    return;
  }
  // "CSI 1 ; m X" (and "CSI X"): a cursor or F-key with modifiers.
  if (p.size() <= 2 && (p[0] == -1 || p[0] == 1)) {
    for (const final_key& k : csi_letters)
      if (k.final == final) return named(k.key, mods);
  }
}

// "ESC [ ..." at the front of the buffer.
bool key_decoder::control_sequence(int extra_mods) {
  size_t i = 2;
  if (buffer_.size() <= i) return false;
  if (buffer_[i] == '[') {  // the Linux console's F1-F5: ESC [ [ A ... E
    if (buffer_.size() <= i + 1) return false;
    char f = buffer_[i + 1];
    if (f >= 'A' && f <= 'E')
      named(static_cast<pc_key>(static_cast<int>(pc_key::f1) + (f - 'A')), extra_mods);
    buffer_.erase(0, i + 2);
    return true;
  }
  size_t params_end = i;
  for (; i < buffer_.size(); ++i) {
    auto c = static_cast<unsigned char>(buffer_[i]);
    if (c >= 0x30 && c <= 0x3F) {
      if (params_end == i) params_end = i + 1;
      continue;
    }
    // rxvt's "$" is the last byte of its shifted keys, not an intermediate.
    if (c == '$' && kind_ == terminal_kind::rxvt && params_end == i) {
      csi(std::string_view(buffer_).substr(2, params_end - 2), '$', extra_mods);
      buffer_.erase(0, i + 1);
      return true;
    }
    if (c >= 0x20 && c <= 0x2F) continue;  // an intermediate: not a key
    if (c >= 0x40 && c <= 0x7E) {
      if (params_end == i) csi(std::string_view(buffer_).substr(2, params_end - 2),
                               static_cast<char>(c), extra_mods);
      buffer_.erase(0, i + 1);
      return true;
    }
    buffer_.erase(0, i);  // broken sequence: drop what came
    return true;
  }
  if (buffer_.size() > longest_sequence) buffer_.clear();
  return false;
}

// "ESC O ...": SS3, with an old xterm's modifier digit ("ESC O 5 C").
bool key_decoder::ss3_sequence(int extra_mods) {
  size_t i = 2;
  long m = -1;
  for (; i < buffer_.size() && i < 8; ++i) {
    auto c = static_cast<unsigned char>(buffer_[i]);
    if (c >= '0' && c <= '9') {
      m = (m < 0 ? 0 : m) * 10 + (c - '0');
      continue;
    }
    if (c == ';') continue;
    int mods = xterm_modifiers(m) | extra_mods;
    buffer_.erase(0, i + 1);
    if (c >= 'a' && c <= 'd' && m < 0) {  // rxvt's Ctrl+arrows
      named(rxvt_arrows[c - 'a'], mods | modifier::ctrl);
      return true;
    }
    if (c == 'X' || c == 'l') {  // the keypad's = and , (a PC has neither key)
      if (!(mods & (modifier::alt | modifier::ctrl))) character(c == 'X' ? '=' : ',', false);
      return true;
    }
    for (const final_key& k : ss3_letters)
      if (k.final == static_cast<char>(c)) {
        named(k.key, mods);
        return true;
      }
    return true;  // a sequence we do not know: dropped whole
  }
  if (i >= 8) {
    buffer_.erase(0, i);
    return true;
  }
  return false;
}

// The buffer starts with Esc: a lone Esc, a sequence, or Alt and a key.
// False when more bytes are needed.
bool key_decoder::escape(bool timed_out) {
  // Only a lone Esc waits for its delay; a sequence is read to its end
  // however slowly it comes.
  if (buffer_.size() == 1) {
    if (!timed_out) return false;
    keys_.push_back({esc, false});
    buffer_.clear();
    return true;
  }
  if (buffer_.compare(0, paste_start.size(), paste_start) == 0) {
    buffer_.erase(0, paste_start.size());
    in_paste_ = true;
    pending_break_ = false;
    return true;
  }
  // Sequences from terminfo may be of any shape: try them first.
  bool partial = false;
  for (const auto& [seq, key] : table_) {
    if (buffer_.compare(0, seq.size(), seq) == 0) {
      keys_.push_back({key, false});
      buffer_.erase(0, seq.size());
      return true;
    }
    if (seq.size() > buffer_.size() && seq.compare(0, buffer_.size(), buffer_) == 0)
      partial = true;
  }
  if (partial || std::string_view(paste_start).substr(0, buffer_.size()) == buffer_)
    return false;
  auto next = static_cast<unsigned char>(buffer_[1]);
  if (next == '[') return control_sequence(0);
  if (next == 'O') return ss3_sequence(0);
  if (next == ']' || next == 'P' || next == '_' || next == '^') {
    size_t n = string_length(buffer_);
    if (n == 0) return false;
    buffer_.erase(0, n);  // a terminal's report: never typing
    return true;
  }
  if (next == 0x1B) {
    // rxvt sends Alt with a cursor or F-key as Esc and the key's sequence;
    // elsewhere two Escs are two Esc keys.
    if (kind_ == terminal_kind::rxvt) {
      if (buffer_.size() < 3) {
        if (!timed_out) return false;
      } else if (buffer_[2] == '[' || buffer_[2] == 'O') {
        std::string saved = buffer_;
        buffer_.erase(0, 1);
        bool whole = buffer_[1] == '[' ? control_sequence(modifier::alt)
                                       : ss3_sequence(modifier::alt);
        if (!whole) buffer_ = saved;
        return whole;
      }
    }
    keys_.push_back({esc, false});
    buffer_.erase(0, 1);
    return true;
  }
  if (next >= 0x80) {
    // Alt and a character beyond ASCII: nothing on a PC.
    buffer_.erase(0, 1);
    char32_t u = 0;
    if (!next_character(timed_out, u)) {
      buffer_.insert(0, 1, '\x1b');
      return false;
    }
    return true;
  }
  buffer_.erase(0, 2);
  // Alt with Enter, Tab, Backspace or a control key: nothing.
  if (next >= 0x20 && next < 0x7F) alt_character(next);
  return true;
}

}  // namespace pc
