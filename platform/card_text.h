// A label's fields as a typeset card shows them: what a print spooler's
// side of a port is told of a printout besides its bytes, as it is told
// its job's name.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace pc {

// A song as the card shows it: its counter reading, its title and its
// length when known.
struct card_song {
  std::string counter, title;  // UTF-8, trimmed
  int seconds = -1;
};

struct card_text {
  std::string owner, tape_id, eq;  // UTF-8, trimmed
  std::string title_a, artist_a, date_a, nr_a;
  std::string title_b, artist_b, date_b, nr_b;
  std::vector<card_song> songs_a, songs_b;  // the songs that hold anything
  // The label file the printout is of ("" none): its cover is the picture
  // beside it with its stem (RUMOURS.JPG beside RUMOURS.LBL).
  std::string label_file;
  // Where the texts are whole ones from the label's long form: the same
  // card of the label's own fields, for a card that cannot set the whole
  // ones (null: these are the label's).
  std::shared_ptr<const card_text> label_own;
};

// A length as people write one: "4:31", "1:02:03".
inline std::string length_words(int seconds) {
  char text[32];
  int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h > 0)
    std::snprintf(text, sizeof text, "%d:%02d:%02d", h, m, s);
  else
    std::snprintf(text, sizeof text, "%d:%02d", m, s);
  return text;
}

}  // namespace pc
