#include "terminal/keys.h"

#include <cctype>
#include <string_view>

#include "platform/bios_keys.h"
#include "platform/cp437.h"

namespace pc {

namespace {

constexpr uint16_t f_key(int n) { return bios_key(scan::f(n)); }
constexpr uint16_t up = bios_key(scan::up), down = bios_key(scan::down),
                   left = bios_key(scan::left), right = bios_key(scan::right),
                   home = bios_key(scan::home), end = bios_key(scan::end),
                   pgup = bios_key(scan::pgup), pgdn = bios_key(scan::pgdn),
                   ins = bios_key(scan::ins), del = bios_key(scan::del);
constexpr uint16_t esc = bios_key(scan::esc, 27), enter = bios_key(scan::enter, 13),
                   line_feed = bios_key(scan::enter, 10), tab = bios_key(scan::tab, 9),
                   backspace = bios_key(scan::backspace, 8);

const std::vector<std::pair<std::string, uint16_t>> builtin = {
    {"\x1b[A", up},         {"\x1b[B", down},        {"\x1b[C", right},      {"\x1b[D", left},
    {"\x1bOA", up},         {"\x1bOB", down},        {"\x1bOC", right},      {"\x1bOD", left},
    {"\x1b[H", home},       {"\x1b[F", end},         {"\x1bOH", home},       {"\x1bOF", end},
    {"\x1b[1~", home},      {"\x1b[4~", end},        {"\x1b[7~", home},      {"\x1b[8~", end},
    {"\x1b[2~", ins},       {"\x1b[3~", del},        {"\x1b[5~", pgup},      {"\x1b[6~", pgdn},
    {"\x1bOP", f_key(1)},   {"\x1bOQ", f_key(2)},    {"\x1bOR", f_key(3)},   {"\x1bOS", f_key(4)},
    {"\x1b[11~", f_key(1)}, {"\x1b[12~", f_key(2)},  {"\x1b[13~", f_key(3)}, {"\x1b[14~", f_key(4)},
    {"\x1b[15~", f_key(5)}, {"\x1b[17~", f_key(6)},  {"\x1b[18~", f_key(7)}, {"\x1b[19~", f_key(8)},
    {"\x1b[20~", f_key(9)}, {"\x1b[21~", f_key(10)}, {"\x1b[[A", f_key(1)},  {"\x1b[[B", f_key(2)},
    {"\x1b[[C", f_key(3)},  {"\x1b[[D", f_key(4)},   {"\x1b[[E", f_key(5)},
};

constexpr std::string_view paste_start = "\x1b[200~", paste_end = "\x1b[201~";
// Longer than any answer a terminal sends; a string sequence without its
// end after this many bytes is dropped whole.
constexpr size_t longest_sequence = 4096;

// The length of the control sequence (CSI or SS3) at the start of b, 0 when
// more bytes are needed; a byte that cannot be in one ends it early.
size_t control_length(const std::string& b) {
  if (b[1] == 'O') return b.size() >= 3 ? 3 : 0;
  for (size_t i = 2; i < b.size(); ++i) {
    auto c = static_cast<unsigned char>(b[i]);
    if (c >= 0x40 && c <= 0x7E) return i + 1;
    if (c < 0x20 || c > 0x3F) return i;  // broken sequence: drop what came
  }
  return 0;
}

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
      {"kf9", f_key(9)}, {"kf10", f_key(10)}, {"kcuu1", up},     {"kcud1", down},
      {"kcub1", left},   {"kcuf1", right},    {"khome", home},   {"kend", end},
      {"kpp", pgup},     {"knp", pgdn},       {"kich1", ins},    {"kdch1", del},
  };
  return keys;
}

key_decoder::key_decoder(std::vector<std::pair<std::string, uint16_t>> extra, bool utf8,
                         bool c_locale)
    : table_(std::move(extra)), utf8_(utf8), c_locale_(c_locale) {
  table_.insert(table_.end(), builtin.begin(), builtin.end());
}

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
      // Only a lone Esc waits for its delay; a sequence is read to its end
      // however slowly it comes.
      if (buffer_.size() == 1) {
        if (!timed_out) return;
        keys_.push_back({esc, false});
        buffer_.clear();
        continue;
      }
      if (buffer_.compare(0, paste_start.size(), paste_start) == 0) {
        buffer_.erase(0, paste_start.size());
        in_paste_ = true;
        pending_break_ = false;
        continue;
      }
      // Sequences from terminfo may be of any shape: try them first.
      bool matched = false, partial = false;
      for (const auto& [seq, key] : table_) {
        if (buffer_.compare(0, seq.size(), seq) == 0) {
          keys_.push_back({key, false});
          buffer_.erase(0, seq.size());
          matched = true;
          break;
        }
        if (seq.size() > buffer_.size() && seq.compare(0, buffer_.size(), buffer_) == 0)
          partial = true;
      }
      if (matched) continue;
      if (partial || std::string_view(paste_start).substr(0, buffer_.size()) == buffer_) return;
      char next = buffer_[1];
      if (next == '[' || next == 'O') {
        size_t n = control_length(buffer_);
        if (n == 0) return;
        buffer_.erase(0, n);  // a sequence we do not know: dropped whole
        continue;
      }
      if (next == ']' || next == 'P' || next == '_' || next == '^') {
        size_t n = string_length(buffer_);
        if (n == 0) return;
        buffer_.erase(0, n);  // a terminal's report: never typing
        continue;
      }
      // Alt and a digit: F1-F10 for terminals that keep the F-keys.
      if (next >= '0' && next <= '9') {
        keys_.push_back({f_key(next == '0' ? 10 : next - '0'), false});
        buffer_.erase(0, 2);
        continue;
      }
      // Alt and a letter: the PC gives the letter key's scan code alone.
      if (std::isalpha(static_cast<unsigned char>(next))) {
        int letter = std::tolower(static_cast<unsigned char>(next)) - 'a';
        keys_.push_back({bios_key(scan::letters[letter]), false});
        buffer_.erase(0, 2);
        continue;
      }
      keys_.push_back({esc, false});
      buffer_.erase(0, 1);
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

}  // namespace pc
