// Tags and lengths of audio files through TagLib: the module the zentrov
// binary opens only when an import reads audio files (zentrov-tags.so),
// and what the tests link as it is.
#include <sys/stat.h>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <cstdlib>

#include "tags/audio_files.h"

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

// Offers a picture: a front cover beats any other, the first of a kind
// beats the later ones.
void offer(audio_tags& out, const TagLib::ByteVector& data, bool front) {
  if (data.isEmpty() || (!out.picture.empty() && (out.picture_is_front || !front))) return;
  out.picture.assign(data.data(), data.size());
  out.picture_is_front = front;
}

void id3v2_pictures(TagLib::ID3v2::Tag* tag, audio_tags& out) {
  if (!tag) return;
  for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC"))
    if (auto* p = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame))
      offer(out, p->picture(), p->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover);
}

void flac_pictures(const TagLib::List<TagLib::FLAC::Picture*>& list, audio_tags& out) {
  for (const TagLib::FLAC::Picture* p : list)
    offer(out, p->data(), p->type() == TagLib::FLAC::Picture::FrontCover);
}

// The pictures each kind of file keeps in its own way.
void read_pictures(TagLib::File* file, audio_tags& out) {
  if (auto* f = dynamic_cast<TagLib::FLAC::File*>(file)) {
    flac_pictures(f->pictureList(), out);
  } else if (auto* m = dynamic_cast<TagLib::MPEG::File*>(file)) {
    id3v2_pictures(m->ID3v2Tag(), out);
  } else if (auto* v = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) {
    if (v->tag()) flac_pictures(v->tag()->pictureList(), out);
  } else if (auto* o = dynamic_cast<TagLib::Ogg::Opus::File*>(file)) {
    if (o->tag()) flac_pictures(o->tag()->pictureList(), out);
  } else if (auto* w = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
    id3v2_pictures(w->ID3v2Tag(), out);
  } else if (auto* a = dynamic_cast<TagLib::MP4::File*>(file)) {
    if (a->tag() && a->tag()->contains("covr"))
      for (const TagLib::MP4::CoverArt& c : a->tag()->item("covr").toCoverArtList())
        offer(out, c.data(), true);
  }
}

bool taglib_read_audio_tags(const std::string& path, audio_tags& out) {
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
  read_pictures(f.file(), out);
  return true;
}

const tags_module_table tags_table = {tags_module_version, taglib_read_audio_tags};

}  // namespace

extern "C" __attribute__((visibility("default"))) const tags_module_table* zentrov_tags_module() {
  return &tags_table;
}
