// A folder of tagged audio files as songs, in the album's order.
#pragma once
#include <vector>

#include "exchange/audio_tags.h"
#include "timing/track_list.h"

// Ordered by disc, track number, then file name, each song with its own
// artist; the side's title and artist from the tags (album_from_tags).
pc::result<track_list> songs_from_tags(std::vector<audio_tags> files);

// The side's title and artist from the tags of its songs' files: the album
// most of them name and its album artist, else the artist most songs have
// (common_artist), into out.
void album_from_tags(const std::vector<audio_tags>& files, const std::vector<track>& tracks,
                     track_list& out);
