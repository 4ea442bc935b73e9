/*
 * Finds the audio files of a folder by their endings and reads each one's tags through a table of
 * functions got from a separate module. Both the folder reader and single-file callers pass
 * through read_audio_tags, which asks the shared module slot for that table at each call. A table
 * handed to link_in_tags has to arrive before the first read.
 */
#include "tags/audio_files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "collection/voice.h"
#include "platform/module.h"

namespace {

// constinit has the slot ready before any run-time initialiser, so link_in_tags can be called from
// one.
constinit pc::module_slot<tags_module_table> tags_reader("zentrov-tags.so", "zentrov_tags_module",
                                                         tags_module_version);

}  // namespace

void link_in_tags(const tags_module_table* table) { tags_reader.link_in(table); }

bool read_audio_tags(const std::string& path, audio_tags& out) {
  pc::result<const tags_module_table*> tags = tags_reader.get();
  if (!tags) {
    // Said once, not for every file of a folder.
    static std::once_flag said;
    std::call_once(said, [&] { say("cannot read audio tags: " + tags.message()); });
    return false;
  }
  // On false, out may already be partly filled: the reader sets the title and artist before it
  // checks the number of tags.
  return (*tags)->read_audio_tags(path, out);
}

std::string path_beside(const std::string& list, const std::string& path) {
  if (path.empty() || path[0] == '/' || list == "-") return path;
  size_t slash = list.rfind('/');
  // The slash is kept: "music/list.m3u" with "a.mp3" gives "music/a.mp3", and "/list.m3u" gives
  // "/a.mp3".
  return slash == std::string::npos ? path : list.substr(0, slash + 1) + path;
}

namespace {

bool audio_ending(const std::string& name) {
  size_t dot = name.rfind('.');
  // A name such as ".mp3" is all dot and no stem, so it has no ending.
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  for (const char* e : {"flac", "mp3", "ogg", "oga", "opus", "m4a", "mp4", "wav"})
    if (strcasecmp(ext.c_str(), e) == 0) return true;
  return false;
}

struct dir_closer {
  void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

pc::result<std::vector<audio_tags>> read_audio_folder(const std::string& folder,
                                                      std::vector<std::string>& skipped) {
  std::unique_ptr<DIR, dir_closer> dir(::opendir(folder.c_str()));
  // unique_ptr skips its deleter for null, so errno is still opendir's here.
  if (!dir) return pc::fail(std::strerror(errno));
  std::vector<audio_tags> out;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    // The leading dot rules out "." and ".." as well as hidden files.
    if (name[0] != '.' && audio_ending(name)) names.push_back(name);
  }
  for (const std::string& name : names) {
    audio_tags tags;
    tags.file = name;
    if (read_audio_tags(folder + "/" + name, tags)) {
      tags.file = name;
      out.push_back(tags);
    } else {
      // Without the module every matching file ends up here, and the call still succeeds with an
      // empty list.
      skipped.push_back(name);
    }
  }
  return out;
}
