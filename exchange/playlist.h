// An M3U or M3U8 playlist's entries as songs.
#pragma once
#include <string>

#include "exchange/audio_tags.h"
#include "timing/track_list.h"

// "#EXTINF:seconds,Artist - Title" gives an entry's title, artist and
// duration; an entry without one takes them from its file's tags
// (read_tags gets the entry's path as the playlist writes it), else its
// file name. The side's title and artist from the files' tags, else
// #PLAYLIST:. A PLS playlist is read as one, known by its first line.
pc::result<track_list> parse_playlist(const std::string& text, const tag_reader& read_tags);
