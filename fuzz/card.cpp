// The typeset card on any input: the bytes as a cover picture (decoded
// within its bounds or refused, never a crash or a stall), and the bytes
// as the card's fields, laid out with no text outside its panel or over
// another.
#include "page/card.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "page/engine.h"

namespace {

std::shared_ptr<const page::cover_art> small_art() {
  // One red pixel: the layout needs only to know that there is art.
  static const std::shared_ptr<const page::cover_art> art = [] {
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
        0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xc9, 0xfe, 0x92,
        0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    auto decoded =
        page::engine::cover_decode(std::string(reinterpret_cast<const char*>(png), sizeof png));
    if (!decoded) std::abort();
    return *decoded;
  }();
  return art;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  pc::result<std::shared_ptr<const page::cover_art>> picture = page::engine::cover_decode(bytes);
  if (!picture && picture.message().empty()) std::abort();  // a refusal always says why
  std::shared_ptr<const page::cover_art> decoded = picture ? *picture : nullptr;

  // The fields: one a line, then songs as counter and title by turns.
  page::typeset_card card;
  card.look.style = page::card_style::jcard;
  card.look.panels = size > 0 && (data[0] & 1) ? 3 : 4;
  card.look.art_colours = size > 0 && (data[0] & 2);
  if (size > 0 && (data[0] & 4)) card.art = decoded ? decoded : small_art();
  std::string* fields[] = {&card.text.owner,  &card.text.tape_id, &card.text.eq,
                           &card.text.title_a, &card.text.artist_a, &card.text.date_a,
                           &card.text.nr_a,   &card.text.title_b, &card.text.artist_b,
                           &card.text.date_b, &card.text.nr_b};
  size_t line = 0, at = size > 0 ? 1 : 0;
  while (at <= bytes.size() && line < 11 + 4 * 14) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string text = bytes.substr(at, end - at);
    if (line < 11) {
      *fields[line] = text;
    } else {
      size_t k = line - 11;
      auto& side = k < 28 ? card.text.songs_a : card.text.songs_b;
      if (k % 2 == 0)
        side.push_back({text, {}});
      else
        side.back().title = text;
    }
    ++line;
    at = end + 1;
  }
  pc::result<page::card_layout> layout = page::engine::lay_out_card(card);
  if (!layout) return 0;  // no font: nothing to check
  if (pc::result<> sound = page::layout_check(*layout); !sound) {
    std::fprintf(stderr, "%s\n", sound.message().c_str());
    std::abort();
  }
  return 0;
}
