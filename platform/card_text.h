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

// A date as the label keeps it (MMDDYY) the way it is read: 03/15/88
// (anything else as it stands).
inline std::string shown_date(const std::string& d) {
  if (d.size() != 6 || d.find_first_not_of("0123456789") != std::string::npos) return d;
  return d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 2);
}

// A side as a card or a catalogue names it: "Title \u2014 Artist", or
// whichever of the two there is.
inline std::string title_artist(const std::string& title, const std::string& artist) {
  if (title.empty() || artist.empty()) return title + artist;
  return title + " \u2014 " + artist;
}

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
