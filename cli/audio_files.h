// Audio files' tags and lengths through TagLib, for the importers.
#pragma once
#include <string>
#include <vector>

#include "exchange/audio_tags.h"

// A path a list (a playlist, a CUE sheet) names, from the list's own
// folder ("-", standard input: from this one).
std::string path_beside(const std::string& list, const std::string& path);

// The tags of one regular file; false when TagLib cannot read it as audio.
bool read_audio_tags(const std::string& path, audio_tags& out);

// What the tags module (zentrov-tags.so) gives: one versioned table.
inline constexpr int tags_module_version = 1;
struct tags_module_table {
  int version;
  bool (*read_audio_tags)(const std::string& path, audio_tags& out);
};

// The audio files of a folder by their names' endings (FLAC, MP3, Ogg,
// Opus, M4A, WAV), each with its tags, named as in the folder; those that
// cannot be read are in skipped. "" or why the folder cannot be read.
std::string read_audio_folder(const std::string& folder, std::vector<audio_tags>& out,
                              std::vector<std::string>& skipped);
