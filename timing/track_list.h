// Songs from outside: a plain text track list, one song a line, and what
// every other source (CUE sheets, playlists, tagged files) gives the same.
#pragma once
#include <string>
#include <vector>

#include "platform/result.h"

struct track {
  std::string title;  // UTF-8, numbering and trailing readings gone
  std::string count;  // a four-digit counter reading the list gave, or ""
  int seconds = -1;   // its duration, -1 when unknown
  int side = -1;      // the side the source marked (0 A, 1 B), -1 none
  std::string where;  // where it stood, for messages: a line ("12"), a track, a file
  // The song's own artist, where the source names it apart from the title
  // (tags, a CUE PERFORMER, "Artist - Title" of a playlist); "" otherwise.
  // The song's line is made of both when the label is (song_line).
  std::string artist;
};

struct track_list {
  std::vector<track> tracks;
  std::vector<std::string> notes;  // what was dropped or could not be done (" ..." or "12: ...")
  std::string album, artist;       // what the source says of the whole, UTF-8, or ""
};

// The text as UTF-8: a UTF-8 byte order mark dropped, UTF-16 with its mark
// converted, anything else that is no UTF-8 read as Windows-1252 (noted).
std::string text_as_utf8(const std::string& text, std::vector<std::string>& notes);

// "3:45", "03:45", "1:02:03", "3'45\"" as seconds; -1 when it is none.
int duration_seconds(std::string text);

// Blank lines are skipped. Numbering at the start ("1.", "01 -", "3)",
// "1:", "1<tab>", "Track 6:", "#6"; a number and a blank when the list
// numbers every line in sequence) is dropped; vinyl positions ("A1", "B2")
// mark the side. The last time-like token ("3:45", "(3:45)", "[1:02:03]",
// "3'45\"") or a tab-separated column holding one is the duration; a
// trailing counter reading ("0125", or four digits when most lines end in
// one) is the count; any other number stays in the title.
//
// headings: a line of its own "Side A", "Side B:", "A:", "B:" marks the
// side of the songs after it (otherwise it is a song like any other line).
// drop_artist keeps only the title of "Artist - Title".
//
// heading_line: a first line without a duration among lines that have one
// ("Marigold Avenue – Summer Static (1984)", "Summer Static") is the
// side's artist and title, not a song (noted).
track_list parse_track_list(const std::string& text, bool headings = false,
                            bool drop_artist = false, bool heading_line = true);

// "Artist - Title" → "Title"; any other text as it is.
std::string without_artist(const std::string& title);
// Where the dash between an artist and a title is in text ("Artist -
// Title", with a hyphen, an en dash or an em dash between blanks): its
// place and length in bytes; false when there is none.
bool artist_dash(const std::string& text, size_t& at, size_t& length);
// "music/03 Dreams.flac" → "03 Dreams".
std::string file_stem(const std::string& path);
// Without blanks, tabs and carriage returns at either end.
std::string blank_trimmed(const std::string& text);

// How a song's line is made of its title and its own artist.
struct song_style {
  bool drop_artist = false;
  // {title} and {artist}; the title first, so that a cut takes the artist.
  std::string format = "{title} - {artist}";
};
// A song's line: its title alone when it has no artist of its own, or the
// side's (or album's) artist, any case; else the style's format.
std::string song_line(const track& t, const std::string& side_artist, const song_style& style);
// Whether a --song-format names {title}, or what is wrong with it.
pc::result<> song_format_check(const std::string& format);
// The artist more than half of the songs that name one have, else
// "Various Artists"; "" when none names one.
std::string common_artist(const std::vector<track>& tracks);
