// A folder of tagged audio files as songs, in the album's order.
#pragma once
#include <vector>

#include "exchange/audio_tags.h"
#include "exchange/track_list.h"

// Ordered by disc, track number, then file name; the album and its album
// artist (else the one artist of every file) become the side's title and
// artist; a song's artist stands before its title when it is not that.
track_list songs_from_tags(std::vector<audio_tags> files, bool drop_artist);
