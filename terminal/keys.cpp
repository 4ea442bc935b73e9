#include "terminal/keys.h"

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

// How far an escape sequence starting at 0 goes: its length, or 0 when more
// bytes are needed.
size_t sequence_length(const std::string& b) {
  if (b.size() < 2) return 0;
  if (b[1] == 'O') return b.size() >= 3 ? 3 : 0;
  if (b[1] != '[') return 2;
  if (b.size() >= 3 && b[2] == '[') return b.size() >= 4 ? 4 : 0;  // console F1-F5
  for (size_t i = 2; i < b.size(); ++i) {
    auto c = static_cast<unsigned char>(b[i]);
    if (c >= 0x40 && c <= 0x7E) return i + 1;
    if (c < 0x20 || c > 0x3F) return i;  // broken sequence: drop what came
  }
  return 0;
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

key_decoder::key_decoder(std::vector<std::pair<std::string, uint16_t>> extra, bool utf8)
    : table_(std::move(extra)), utf8_(utf8) {
  table_.insert(table_.end(), builtin.begin(), builtin.end());
}

void key_decoder::feed(const std::string& bytes, long now_ms) {
  if (buffer_.empty()) held_since_ = now_ms;
  buffer_ += bytes;
  decode(now_ms, false);
}

void key_decoder::tick(long now_ms) {
  if (!buffer_.empty() && now_ms - held_since_ >= esc_delay_ms) decode(now_ms, true);
}

uint16_t key_decoder::take() {
  uint16_t k = keys_.front();
  keys_.pop_front();
  return k;
}

void key_decoder::clear() {
  buffer_.clear();
  keys_.clear();
}

void key_decoder::decode(long now_ms, bool timed_out) {
  while (!buffer_.empty()) {
    auto c = static_cast<unsigned char>(buffer_[0]);
    if (c == 0x1B) {
      // Sequences from terminfo may be of any shape: try them first.
      bool matched = false, partial = false;
      for (const auto& [seq, key] : table_) {
        if (buffer_.compare(0, seq.size(), seq) == 0) {
          keys_.push_back(key);
          buffer_.erase(0, seq.size());
          matched = true;
          break;
        }
        if (seq.size() > buffer_.size() && seq.compare(0, buffer_.size(), buffer_) == 0)
          partial = true;
      }
      if (matched) continue;
      if (buffer_.size() == 1 || (partial && !timed_out)) {
        if (!timed_out) return;
        keys_.push_back(esc);
        buffer_.erase(0, 1);
        continue;
      }
      char next = buffer_[1];
      if (next == '[' || next == 'O') {
        size_t n = sequence_length(buffer_);
        if (n == 0) {
          if (!timed_out) return;
          n = buffer_.size();
        }
        buffer_.erase(0, n);  // a sequence we do not know: dropped whole
        continue;
      }
      // Alt and a digit: F1-F10 for terminals that keep the F-keys.
      if (next >= '1' && next <= '9') {
        keys_.push_back(f_key(next - '0'));
        buffer_.erase(0, 2);
        continue;
      }
      if (next == '0') {
        keys_.push_back(f_key(10));
        buffer_.erase(0, 2);
        continue;
      }
      keys_.push_back(esc);
      buffer_.erase(0, 1);
      continue;
    }
    if (c < 0x80) {
      buffer_.erase(0, 1);
      switch (c) {
        case 0x7F:
        case 0x08: keys_.push_back(backspace); break;
        case 0x0D: keys_.push_back(enter); break;
        case 0x0A: keys_.push_back(line_feed); break;
        case 0x09: keys_.push_back(tab); break;
        case 0x00: break;  // Ctrl+Space and friends: nothing on a PC
        default: keys_.push_back(bios_key(0, static_cast<uint8_t>(c))); break;
      }
      continue;
    }
    if (!utf8_) {
      buffer_.erase(0, 1);
      int b = unicode_to_cp437(c);
      if (b > 0) keys_.push_back(bios_key(0, static_cast<uint8_t>(b)));
      continue;
    }
    int need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (static_cast<int>(buffer_.size()) < need && !timed_out) return;
    size_t i = 0;
    std::string one = buffer_.substr(0, static_cast<size_t>(need));
    char32_t u = next_utf8(one, i);
    buffer_.erase(0, i ? i : 1);
    int b = unicode_to_cp437(u);
    if (b > 0) keys_.push_back(bios_key(0, static_cast<uint8_t>(b)));
  }
  (void)now_ms;
}

}  // namespace pc
