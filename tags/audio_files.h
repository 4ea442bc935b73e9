// Audio files' tags and lengths through TagLib, for the importers.
#pragma once
#include <string>
#include <vector>

#include "exchange/audio_tags.h"
#include "platform/result.h"

// A path a list (a playlist, a CUE sheet) names, from the list's own
// folder ("-", standard input: from this one).
std::string path_beside(const std::string& list, const std::string& path);

// The tags of one regular file; false when TagLib cannot read it as audio.
bool read_audio_tags(const std::string& path, audio_tags& out);

// What the tags module (zentrov-tags.so) gives: one versioned table,
// which read_audio_tags goes through. The module is opened on the first
// audio file, so that nothing else loads TagLib and the C++ library it
// brings; a program with TagLib linked in (the tests) hands its own table
// over before the first call instead.
inline constexpr int tags_module_version = 2;
struct tags_module_table {
  int version;
  bool (*read_audio_tags)(const std::string& path, audio_tags& out);
};
void link_in_tags(const tags_module_table* table);
extern "C" const tags_module_table* zentrov_tags_module();  // tags/audio_tags.cpp

// The audio files of a folder by their names' endings (FLAC, MP3, Ogg,
// Opus, M4A, WAV), each with its tags, named as in the folder; those that
// cannot be read are in skipped; a failure when the folder cannot be read.
pc::result<std::vector<audio_tags>> read_audio_folder(const std::string& folder,
                                                      std::vector<std::string>& skipped);
