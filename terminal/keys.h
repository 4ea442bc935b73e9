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
  // Latin-1 character, except in the C locale (c_locale), where input that
  // is valid UTF-8 is taken as UTF-8 (a UTF-8 terminal with LANG=C).
  explicit key_decoder(std::vector<std::pair<std::string, uint16_t>> extra = {}, bool utf8 = true,
                       bool c_locale = false);

  void feed(const std::string& bytes, long now_ms);
  // Lets a held Esc go once its delay has passed.
  void tick(long now_ms);
  bool has_key() const { return !keys_.empty(); }
  uint16_t take();
  // Whether the key taken last, or the next one, came from a bracketed
  // paste (a pasted line end is Enter).
  bool last_pasted() const { return last_pasted_; }
  bool paste_next() const;
  // Characters refused since the last call (no CP437 byte, or one that a
  // PC would read as a function key): each is a beep.
  int take_refused();
  // Bytes held back waiting for the rest of a sequence.
  bool holding() const { return !buffer_.empty(); }
  void clear();

 private:
  struct decoded {
    uint16_t key;
    bool pasted;
  };
  void decode(bool timed_out);
  void decode_paste(bool timed_out);
  bool next_character(bool timed_out, char32_t& u);
  void character(char32_t u, bool pasted);

  std::vector<std::pair<std::string, uint16_t>> table_;
  bool utf8_ = true;
  bool c_locale_ = false;
  std::string buffer_;
  long held_since_ = 0;
  std::deque<decoded> keys_;
  bool last_pasted_ = false;
  bool in_paste_ = false;
  bool pending_break_ = false;
  int refused_ = 0;
};

// The terminfo capability names of the keys, with their BIOS keys.
struct terminfo_key {
  const char* capability;
  uint16_t key;
};
const std::vector<terminfo_key>& terminfo_keys();

}  // namespace pc
