// Terminal input to BIOS keys: a pure decoder, bytes and time in, keys out.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace pc {

class key_decoder {
 public:
  // A lone Esc becomes the Esc key after this much time without more bytes.
  static constexpr long esc_delay_ms = 20;

  // extra: sequences from terminfo (kf1, kcuu1 ...) with their BIOS keys;
  // they are looked at before the built-in xterm, VT and console ones.
  // utf8: the terminal sends UTF-8; otherwise a byte of 128 and above is a
  // Latin-1 character.
  explicit key_decoder(std::vector<std::pair<std::string, uint16_t>> extra = {}, bool utf8 = true);

  void feed(const std::string& bytes, long now_ms);
  // Lets a held Esc go once its delay has passed.
  void tick(long now_ms);
  bool has_key() const { return !keys_.empty(); }
  uint16_t take();
  // Bytes held back waiting for the rest of a sequence.
  bool holding() const { return !buffer_.empty(); }
  void clear();

 private:
  void decode(long now_ms, bool timed_out);

  std::vector<std::pair<std::string, uint16_t>> table_;
  bool utf8_ = true;
  std::string buffer_;
  long held_since_ = 0;
  std::deque<uint16_t> keys_;
};

// The terminfo capability names of the keys, with their BIOS keys.
struct terminfo_key {
  const char* capability;
  uint16_t key;
};
const std::vector<terminfo_key>& terminfo_keys();

}  // namespace pc
