// Tags and lengths of audio files through TagLib: the module the zentrov
// binary opens only when an import reads audio files (zentrov-tags.so),
// and what the tests link as it is.
#include <sys/stat.h>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>

#include <cstdlib>

#include "cli/audio_files.h"

namespace {

std::string utf8(const TagLib::String& s) { return s.to8Bit(true); }

// "3/12" or "3" → 3.
int leading_number(const TagLib::PropertyMap& p, const char* key) {
  auto it = p.find(key);
  if (it == p.end() || it->second.isEmpty()) return 0;
  return std::atoi(it->second.front().to8Bit(true).c_str());
}

// A real audio file's tags, art and the frames that give its length sit
// in its first and last few megabytes; a file that needs more reading than
// this (zeros under an .mp3 name searched for a frame, millions of tiny
// tags) is no audio file to take tags from.
constexpr unsigned long most_read = 8ul << 20;
constexpr unsigned most_tags = 10000;

// The file read through TagLib, every read counted: past most_read it
// reads as if at its end, and TagLib gives up.
class bounded_stream : public TagLib::FileStream {
 public:
  explicit bounded_stream(const char* path) : TagLib::FileStream(path, true) {}
  TagLib::ByteVector readBlock(unsigned long length) override {
    if (read_ + length > most_read) {
      over_ = true;
      return {};
    }
    read_ += length;
    return TagLib::FileStream::readBlock(length);
  }
  bool over() const { return over_; }

 private:
  unsigned long read_ = 0;
  bool over_ = false;
};

}  // namespace

bool read_audio_tags(const std::string& path, audio_tags& out) {
  // Only a regular file: a FIFO or a device would hang or read forever.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  bounded_stream stream(path.c_str());
  if (!stream.isOpen()) return false;
  // The length from the headers (Fast): never a scan of the sound.
  TagLib::FileRef f(&stream, true, TagLib::AudioProperties::Fast);
  if (stream.over()) return false;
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
  if (p.size() > most_tags) return false;
  auto it = p.find("ALBUMARTIST");
  if (it != p.end() && !it->second.isEmpty()) out.album_artist = utf8(it->second.front());
  out.disc = leading_number(p, "DISCNUMBER");
  if (out.number == 0) out.number = leading_number(p, "TRACKNUMBER");
  out.seconds = f.audioProperties()->lengthInMilliseconds() / 1000.0;
  return true;
}


extern "C" __attribute__((visibility("default"))) bool zentrov_read_audio_tags(const std::string& path,
                                                                              audio_tags& out) {
  return read_audio_tags(path, out);
}
