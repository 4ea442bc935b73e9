// A label's fields as a typeset card shows them: what a print spooler's
// side of a port is told of a printout besides its bytes, as it is told
// its job's name.
#pragma once
#include <string>
#include <vector>

namespace pc {

// A song as the card shows it: its counter reading and its title.
struct card_song {
  std::string counter, title;  // UTF-8, trimmed
};

struct card_text {
  std::string owner, tape_id, eq;  // UTF-8, trimmed
  std::string title_a, artist_a, date_a, nr_a;
  std::string title_b, artist_b, date_b, nr_b;
  std::vector<card_song> songs_a, songs_b;  // the songs that hold anything
  // The label file the printout is of ("" none): its cover is the picture
  // beside it with its stem (RUMOURS.JPG beside RUMOURS.LBL).
  std::string label_file;
};

}  // namespace pc
