#include "cli/audio_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::string utf8(const TagLib::String& s) { return s.to8Bit(true); }

// "3/12" or "3" → 3.
int leading_number(const TagLib::PropertyMap& p, const char* key) {
  auto it = p.find(key);
  if (it == p.end() || it->second.isEmpty()) return 0;
  return std::atoi(it->second.front().to8Bit(true).c_str());
}

bool audio_ending(const std::string& name) {
  size_t dot = name.rfind('.');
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

bool read_audio_tags(const std::string& path, audio_tags& out) {
  // Only a regular file: a FIFO or a device would hang or read forever.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  TagLib::FileRef f(path.c_str(), true, TagLib::AudioProperties::Average);
  // A file of another kind under an audio name can pass for one with no
  // sound in it.
  if (f.isNull() || !f.tag() || !f.audioProperties() || f.audioProperties()->lengthInMilliseconds() <= 0 ||
      f.audioProperties()->sampleRate() <= 0)
    return false;
  const TagLib::Tag* tag = f.tag();
  out.title = utf8(tag->title());
  out.artist = utf8(tag->artist());
  out.album = utf8(tag->album());
  out.number = static_cast<int>(tag->track());
  TagLib::PropertyMap p = f.file()->properties();
  auto it = p.find("ALBUMARTIST");
  if (it != p.end() && !it->second.isEmpty()) out.album_artist = utf8(it->second.front());
  out.disc = leading_number(p, "DISCNUMBER");
  if (out.number == 0) out.number = leading_number(p, "TRACKNUMBER");
  out.seconds = f.audioProperties()->lengthInMilliseconds() / 1000.0;
  return true;
}

std::string read_audio_folder(const std::string& folder, std::vector<audio_tags>& out,
                              std::vector<std::string>& skipped) {
  std::unique_ptr<DIR, dir_closer> dir(::opendir(folder.c_str()));
  if (!dir) return std::strerror(errno);
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    if (name[0] != '.' && audio_ending(name)) names.push_back(name);
  }
  for (const std::string& name : names) {
    audio_tags tags;
    tags.file = name;
    if (read_audio_tags(folder + "/" + name, tags)) {
      tags.file = name;
      out.push_back(tags);
    } else {
      skipped.push_back(name);
    }
  }
  return {};
}
