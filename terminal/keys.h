// Terminal input to BIOS keys: a pure decoder, bytes and time in, keys out.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/bios_keys.h"

namespace pc {

// Terminals that send some keys their own way: rxvt (Shift and Ctrl as "$"
// and "^" suffixes, F13-F20 for its shifted F-keys, Alt+arrows as Esc and
// the arrow) and the Linux console (its own F1-F5, F13-F20 for Shift+F1-F8).
// Everything else (xterm, tmux, screen, VTE, kitty ...) speaks xterm.
enum class terminal_kind { xterm, rxvt, linux_console };
terminal_kind terminal_kind_of(const char* term);

class key_decoder {
 public:
  // A lone Esc becomes the Esc key after this much time without more bytes.
  static constexpr long esc_delay_ms = 20;

  // extra: sequences from terminfo (kf1, kcuu1 ...) with their BIOS keys;
  // they are looked at before the sequences the decoder knows itself. A key
  // that BIOS keyboard service 00h does not hand over (F11, Ctrl+Up ...)
  // becomes nothing, and no sequence is ever typed as characters.
  // utf8: the terminal sends UTF-8; otherwise a byte of 128 and above is a
  // Latin-1 character, except in the C locale (c_locale), where input that
  // is valid UTF-8 is taken as UTF-8 (a UTF-8 terminal with LANG=C).
  explicit key_decoder(std::vector<std::pair<std::string, uint16_t>> extra = {}, bool utf8 = true,
                       bool c_locale = false, terminal_kind kind = terminal_kind::xterm);

  void feed(const std::string& bytes, long now_ms);
  // Lets a held Esc go once its delay has passed.
  void tick(long now_ms);
  bool has_key() const { return !keys_.empty(); }
  // The next key, not taken (has_key first).
  uint16_t peek() const { return keys_.front().key; }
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
  // Each returns false when the sequence at the front is not whole yet.
  bool escape(bool timed_out);
  bool control_sequence(int extra_mods);
  bool ss3_sequence(int extra_mods);
  void csi(std::string_view params, char final, int extra_mods);
  void named(pc_key key, int mods);
  void alt_character(unsigned char c);
  void code_point(long code, int mods);

  std::vector<std::pair<std::string, uint16_t>> table_;
  bool utf8_ = true;
  bool c_locale_ = false;
  terminal_kind kind_ = terminal_kind::xterm;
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
