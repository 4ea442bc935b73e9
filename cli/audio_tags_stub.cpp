// read_audio_tags as the zentrov binary has it: a call into zentrov-tags.so
// (TagLib), opened on the first audio file, so that nothing else loads
// TagLib and the C++ library it brings.
#include <string>

#include "cli/audio_files.h"
#include "cli/command_support.h"
#include "platform/module.h"

bool read_audio_tags(const std::string& path, audio_tags& out) {
  std::string why;
  const tags_module_table* tags = pc::module_table<tags_module_table>(
      "zentrov-tags.so", "zentrov_tags_module", tags_module_version, why);
  if (!tags) {
    static bool said = false;
    if (!said) say("cannot read audio tags: " + why);
    said = true;
    return false;
  }
  return tags->read_audio_tags(path, out);
}
