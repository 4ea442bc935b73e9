/*
 * Turns the text of a CUE sheet into a track list. The text is made UTF-8, parsed by libcue under
 * a lock, then walked track by track; a length comes from the next track's start, or from the
 * audio file's own length when no next track shares the file. A length that file cannot supply
 * becomes a note, not a failure.
 */
#include "exchange/cue_sheet.h"

#include <libcue.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace {

// libcue counts in CD frames.
constexpr double frames_a_second = 75.0;

struct cd_deleter {
  void operator()(Cd* cd) const { cd_delete(cd); }
};

std::string text_of(Cdtext* cdtext, Pti what) {
  const char* s = cdtext ? cdtext_get(what, cdtext) : nullptr;
  return s ? s : "";
}

}  // namespace

pc::result<track_list> parse_cue_sheet(
    const std::string& raw, const std::function<double(const std::string& file)>& audio_seconds,
    const std::function<void(const std::function<void()>& parse)>& around_parse) {
  track_list out;
  std::string text = text_as_utf8(raw, out.notes);
  // libcue reads up to the first NUL and keeps its parser's state in globals.
  if (text.find('\0') != std::string::npos) text.resize(text.find('\0'));
  static std::mutex parser;
  std::unique_ptr<Cd, cd_deleter> cd;
  // around_parse must call this before it returns: cd is set only here, and a null cd is refused
  // below as an unreadable sheet.
  auto parse = [&] {
    std::lock_guard<std::mutex> hold(parser);
    cd.reset(cue_parse_string(text.c_str()));
  };
  if (around_parse)
    around_parse(parse);
  else
    parse();
  if (!cd) return pc::fail("not a CUE sheet libcue can read");
  out.album = text_of(cd_get_cdtext(cd.get()), PTI_TITLE);
  out.artist = text_of(cd_get_cdtext(cd.get()), PTI_PERFORMER);
  int n = cd_get_ntrack(cd.get());
  if (n <= 0) return pc::fail("a CUE sheet without a TRACK");
  for (int i = 1; i <= n; ++i) {
    Track* t = cd_get_track(cd.get(), i);
    if (!t) continue;
    track song;
    song.where = "track " + std::to_string(i);
    std::string title = text_of(track_get_cdtext(t), PTI_TITLE);
    std::string performer = text_of(track_get_cdtext(t), PTI_PERFORMER);
    song.title = title;
    song.artist = performer;
    // A track with a performer but no title keeps its title empty; the number stands in only when
    // both are missing.
    if (song.title.empty() && song.artist.empty()) song.title = "Track " + std::to_string(i);
    const char* file = track_get_filename(t);
    Track* next = i < n ? cd_get_track(cd.get(), i + 1) : nullptr;
    const char* next_file = next ? track_get_filename(next) : nullptr;
    long start = track_get_start(t);
    if (next && file && next_file && std::string(file) == next_file) {
      // The next track's INDEX 01 in the same file ends this one.
      long end = track_get_start(next);
      // Starts at frames 0 and 13530 give 13530 / 75 = 180.4, rounded to 180 seconds.
      if (end >= start) song.seconds = static_cast<int>(std::lround((end - start) / frames_a_second));
    } else {
      // The last track of its file: what is left of the file.
      double whole = file && audio_seconds ? audio_seconds(file) : -1;
      // A file of 200 seconds with its last track at frame 13530 leaves 19.6, rounded to 20.
      double left = whole - start / frames_a_second;
      if (whole >= 0 && left >= 0) {
        song.seconds = static_cast<int>(std::lround(left));
      } else {
        out.notes.push_back(song.where + ": no length: " +
                            (file ? "\"" + std::string(file) + "\" cannot be read" : std::string("no FILE")));
      }
    }
    out.tracks.push_back(song);
  }
  return out;
}
