// The ways songs come in besides plain track lists, on any text: CUE
// sheets, playlists, the settings file's deck tables and the tape fit.
// Never a crash, and the settings file as deck fit rewrites it always
// reads back with its deck in it.
#include <cstddef>
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/cue_sheet.h"
#include "exchange/label_import.h"
#include "exchange/playlist.h"
#include "settings/settings.h"
#include "timing/tape_fit.h"

// CUE sheets are a target of their own (fuzz_cue, this file built with
// ZENTROV_FUZZ_CUE): libcue keeps some of what its parser makes from one
// input to the next, and libFuzzer then turns its leak check of every
// input off, for the whole target; the other ways in keep theirs.
#ifdef ZENTROV_FUZZ_CUE
constexpr bool cue_sheets = true;
#else
constexpr bool cue_sheets = false;
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  if ((data[0] % 4 == 0) != cue_sheets) return 0;
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  tape_plan plan;
  if (data[1] & 1) (void)tape_plan_for(data[1] & 2 ? "C46" : "C90", data[1] >> 4, plan);
  plan.balance = data[1] & 4;
  plan.force = data[1] & 8;
  plan.leader = data[1] >> 5;
  plan.gap = data[1] >> 6;
  plan.counter = data[0] & 0x10 ? counter_from::deck : data[0] & 0x20 ? counter_from::time : counter_from::list;
  plan.deck.model = "reel";
  plan.deck.a = 0.004;
  plan.deck.b = 0.6;
  pc::result<track_list> read = track_list{};
  switch (data[0] % 4) {
    case 0:
      read = parse_cue_sheet(text, [&](const std::string& f) { return f.size() * 7.5; });
      break;
    case 1:
      read = parse_playlist(text, [](const std::string& f, audio_tags& t) {
        if (f.size() % 3 == 0) return false;
        t.title = f.substr(0, f.size() / 2);
        t.artist = f.substr(f.size() / 2);
        t.seconds = static_cast<double>(f.size() * 11);
        return true;
      });
      break;
    case 2: {
      auto any_paper = [](std::string_view) { return true; };
      if (!settings_parse(text, "f", any_paper)) return 0;
      deck_profile d;
      d.name = "fuzzed";
      d.points = {{0, 0}, {100, 125}, {300, 490}};
      if (!deck_fit(d)) std::abort();
      std::string rewritten = settings_with_deck(text, d);
      pc::result<settings_file> back = settings_parse(rewritten, "f", any_paper);
      if (!back || !back->decks.count("fuzzed")) std::abort();
      return 0;
    }
    default:
      // The heading rule too (data[0] & 8 turns it off).
      read = parse_track_list(text, true, data[0] & 4, !(data[0] & 8));
      break;
  }
  if (!read) return 0;
  const track_list& list = *read;
  // Artists folded onto the song lines in either order, or left off.
  song_style style;
  style.drop_artist = data[0] & 0x40;
  if (data[0] & 0x80) style.format = "{artist} - {title}";
  if (!list.tracks.empty()) {
    std::string common = common_artist(list.tracks);
    auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    for (const track& t : list.tracks) {
      std::string line = song_line(t, common, style);
      // A song with an artist of its own other than the side's keeps both.
      if (!style.drop_artist && !t.artist.empty() && !t.title.empty() &&
          lower(t.artist) != lower(common) &&
          (line.find(t.title) == std::string::npos || line.find(t.artist) == std::string::npos))
        std::abort();
    }
  }
  label_record l;
  label_clear(&l, 1);
  std::vector<std::string> notes;
  if (import_songs(list, data[0] & 0x08 ? 1 : 2, plan, l, notes, style) && !loads_back(l))
    std::abort();
  return 0;
}
