// A CUE sheet's tracks as songs (libcue): the sheet's TITLE and PERFORMER
// for side A, each TRACK's TITLE and PERFORMER (its own artist), durations
// from the INDEX 01 times.
#pragma once
#include <functional>
#include <string>

#include "timing/track_list.h"

// audio_seconds gives the length of an audio file the sheet names (as it
// names it), or -1 when it cannot be read; the last track of each file
// takes its length from there, else its duration stays unknown (noted).
// around_parse, when given, runs libcue's parse (which says what it does
// not understand on standard error, in words of its own) inside whatever
// it sets up around it.
pc::result<track_list> parse_cue_sheet(
    const std::string& text, const std::function<double(const std::string& file)>& audio_seconds,
    const std::function<void(const std::function<void()>& parse)>& around_parse = {});
