/*
 * Builds one label file's timing as JSON text, an object for each side with its songs in an array.
 * A negative number means unknown: start times and side totals then become null, while a song's
 * length is left out, so a reader must expect both forms. Keys keep the order they are added in.
 */
#include "exchange/timing_json.h"

#include <nlohmann/json.hpp>

std::string timing_json_text(const std::string& file, const std::vector<timing_side>& sides) {
  nlohmann::ordered_json record = {{"file", file}, {"sides", nlohmann::ordered_json::array()}};
  for (const timing_side& side : sides) {
    nlohmann::ordered_json songs = nlohmann::ordered_json::array();
    for (const timing_song& song : side.songs) {
      nlohmann::ordered_json one = {
          {"title", song.title},
          {"count", song.count},
          {"start_seconds", song.start_seconds < 0 ? nlohmann::ordered_json()
                                                   : nlohmann::ordered_json(song.start_seconds)}};
      if (song.seconds >= 0) one["seconds"] = song.seconds;
      songs.push_back(one);
    }
    nlohmann::ordered_json s = {{"side", side.side}, {"songs", songs}};
    // Without a last start, recorded_seconds is null even if the side carries a value;
    // left_seconds needs a known recorded length and has_left.
    if (side.last_start_seconds < 0) {
      s["last_start_seconds"] = nullptr;
      s["recorded_seconds"] = nullptr;
    } else {
      s["last_start_seconds"] = side.last_start_seconds;
      if (side.recorded_seconds < 0) {
        s["recorded_seconds"] = nullptr;
      } else {
        s["recorded_seconds"] = side.recorded_seconds;
        if (side.has_left) s["left_seconds"] = side.left_seconds;
      }
    }
    record["sides"].push_back(s);
  }
  return record.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
