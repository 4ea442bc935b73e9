// Songs from where people keep their music: CUE sheets, playlists and
// folders of tagged audio files, into a label the program opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <filesystem>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "exchange/cue_sheet.h"
#include "exchange/label_json.h"
#include "exchange/label_text.h"
#include "exchange/long_form.h"
#include "exchange/playlist.h"
#include "exchange/tagged_folder.h"
#include "files/label_file.h"
#include "label/fields.h"
#include "test_support.h"
#include "timing/track_list.h"

using namespace testing_support;

namespace {

// UTF-8 text as UTF-16 little-endian with its mark, as Windows tools
// write CUE sheets and playlists.
std::string utf16(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

const char* const sheet =
    "REM DATE 1977\n"
    "PERFORMER \"Fleetwood Mac\"\n"
    "TITLE \"Rumours\"\n"
    "FILE \"rumours.flac\" WAVE\n"
    "  TRACK 01 AUDIO\n"
    "    TITLE \"Second Hand News\"\n"
    "    PERFORMER \"Fleetwood Mac\"\n"
    "    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n"
    "    TITLE \"Dreams\"\n"
    "    PERFORMER \"Stevie Nicks\"\n"
    "    INDEX 00 02:41:00\n"
    "    INDEX 01 02:43:37\n"
    "  TRACK 03 AUDIO\n"
    "    TITLE \"Never Going Back Again\"\n"
    "    INDEX 01 06:57:00\n";

TEST(CueSheet, TitlesPerformersAndDurations) {
  std::map<std::string, double> lengths = {{"rumours.flac", 9 * 60 + 11.4}};
  auto length_of = [&](const std::string& file) {
    return lengths.count(file) ? lengths[file] : -1.0;
  };
  for (const std::string& text : {std::string(sheet), utf16(sheet)}) {
    list_seen t = seen(parse_cue_sheet(text, length_of));
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(t.album, "Rumours");
    EXPECT_EQ(t.artist, "Fleetwood Mac");
    ASSERT_EQ(t.tracks.size(), 3u);
    EXPECT_EQ(t.tracks[0].title, "Second Hand News");
    EXPECT_EQ(t.tracks[1].title, "Dreams");
    EXPECT_EQ(t.tracks[1].artist, "Stevie Nicks");
    // A guest performer on the song's line, after its title unless asked.
    EXPECT_EQ(song_line(t.tracks[1], t.artist, {}), "Dreams - Stevie Nicks");
    EXPECT_EQ(song_line(t.tracks[1], t.artist, {false, "{artist}: {title}"}), "Stevie Nicks: Dreams");
    EXPECT_EQ(song_line(t.tracks[0], t.artist, {}), "Second Hand News");
    EXPECT_EQ(t.tracks[2].title, "Never Going Back Again");
    // From INDEX 01 to INDEX 01 (75 frames a second), the last to the file's end.
    EXPECT_EQ(t.tracks[0].seconds, 163);
    EXPECT_EQ(t.tracks[1].seconds, 254);
    EXPECT_EQ(t.tracks[2].seconds, 134);
    EXPECT_TRUE(t.notes.empty());
  }
  // Artists left out when asked; a last track whose file cannot be read.
  list_seen bare = seen(parse_cue_sheet(sheet, [](const std::string&) { return -1.0; }));
  EXPECT_EQ(song_line(bare.tracks[1], bare.artist, {true}), "Dreams");
  EXPECT_EQ(bare.tracks[2].seconds, -1);
  ASSERT_EQ(bare.notes.size(), 1u);
  EXPECT_EQ(bare.notes[0], "track 3: no length: \"rumours.flac\" cannot be read");
  // A sheet of one file a track: each length from its own file.
  list_seen apart = seen(
      parse_cue_sheet("FILE \"a.wav\" WAVE\n TRACK 01 AUDIO\n  TITLE \"A\"\n  INDEX 01 00:00:00\n"
                      "FILE \"b.wav\" WAVE\n TRACK 02 AUDIO\n  TITLE \"B\"\n  INDEX 01 00:00:00\n",
                      [](const std::string& f) { return f == "a.wav" ? 61.0 : 62.0; }));
  ASSERT_EQ(apart.tracks.size(), 2u);
  EXPECT_EQ(apart.tracks[0].seconds, 61);
  EXPECT_EQ(apart.tracks[1].seconds, 62);
  for (const char* bad : {"", "not a sheet at all\n", "TITLE \"x\"\n"})
    EXPECT_NE(seen(parse_cue_sheet(bad, nullptr)).error, "") << bad;
}

TEST(Playlist, ExtinfElseTagsElseTheName) {
  std::vector<std::string> asked;
  auto tags = [&](const std::string& file, audio_tags& out) {
    asked.push_back(file);
    if (file != "music/dreams.flac") return false;
    out.title = "Dreams";
    out.artist = "Fleetwood Mac";
    out.seconds = 254.4;
    return true;
  };
  const std::string list =
      "#EXTM3U\n"
      "#EXTINF:218,Fleetwood Mac - Go Your Own Way\n"
      "music/gyoow.mp3\n"
      "\n"
      "music/dreams.flac\n"
      "#EXTINF:-1 tvg-id=\"x\",Radio Show\n"
      "http://example.org/stream\n"
      "/elsewhere/03 The Chain.ogg\n";
  for (const std::string& text : {list, utf16(list)}) {
    asked.clear();
    list_seen t = seen(parse_playlist(text, tags));
    ASSERT_EQ(t.error, "");
    ASSERT_EQ(t.tracks.size(), 4u);
    const char* titles[] = {"Go Your Own Way", "Dreams", "Radio Show", "03 The Chain"};
    const int seconds[] = {218, 254, -1, -1};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(t.tracks[i].title, titles[i]) << i;
      EXPECT_EQ(t.tracks[i].seconds, seconds[i]) << i;
    }
    EXPECT_EQ(t.tracks[1].where, "5");
    // The artist of most songs that name one is the side's: their lines are
    // their titles alone.
    EXPECT_EQ(t.artist, "Fleetwood Mac");
    EXPECT_EQ(t.tracks[0].artist, "Fleetwood Mac");
    EXPECT_EQ(song_line(t.tracks[0], t.artist, {}), "Go Your Own Way");
    // Every file's tags, asked as written (the album is in them).
    EXPECT_EQ(asked, (std::vector<std::string>{"music/gyoow.mp3", "music/dreams.flac",
                                               "http://example.org/stream",
                                               "/elsewhere/03 The Chain.ogg"}));
    ASSERT_EQ(t.notes.size(), 1u);
    EXPECT_EQ(t.notes[0], "8: no title, so the file's name");
  }
  list_seen split = seen(parse_playlist("#EXTINF:1,A - B\nb.mp3\n", tags));
  EXPECT_EQ(split.tracks[0].title, "B");
  EXPECT_EQ(split.tracks[0].artist, "A");
  // No album in the tags: #PLAYLIST: names it.
  EXPECT_EQ(
      seen(parse_playlist("#EXTM3U\n#PLAYLIST:Road Mix\n#EXTINF:1,A - B\nb.mp3\n", tags)).album,
      "Road Mix");
  EXPECT_EQ(seen(parse_playlist("#EXTM3U\n", tags)).error, "a playlist without an entry");

  // A PLS playlist, known by its first line: its entries in their numbers'
  // order, never its lines as songs.
  list_seen pls = seen(parse_playlist(
      "[playlist]\nFile2=music/dreams.flac\nFile1=music/gyoow.mp3\nTitle1=Go Your Own Way\n"
      "Length1=218\nFile3=x/03 The Chain.ogg\nLength3=-1\nNumberOfEntries=3\nVersion=2\n",
      tags));
  ASSERT_EQ(pls.error, "");
  ASSERT_EQ(pls.tracks.size(), 3u);
  EXPECT_EQ(pls.tracks[0].title, "Go Your Own Way");
  EXPECT_EQ(pls.tracks[0].seconds, 218);
  EXPECT_EQ(pls.tracks[1].title, "Dreams");
  EXPECT_EQ(pls.tracks[1].artist, "Fleetwood Mac");
  EXPECT_EQ(pls.tracks[1].seconds, 254);
  EXPECT_EQ(pls.tracks[2].title, "03 The Chain");
  EXPECT_EQ(pls.tracks[2].seconds, -1);
  EXPECT_EQ(seen(parse_playlist("[playlist]\nNumberOfEntries=0\n", tags)).error,
            "a playlist without an entry");
}

TEST(TaggedFolder, AlbumOrderAndArtists) {
  auto file = [](const char* name, const char* title, const char* artist, int disc, int number) {
    audio_tags t;
    t.file = name;
    t.title = title;
    t.artist = artist;
    t.album = "Tusk";
    t.disc = disc;
    t.number = number;
    t.seconds = 200.6;
    return t;
  };
  std::vector<audio_tags> files = {
      file("z.flac", "Sara", "Fleetwood Mac", 2, 1),     file("b.flac", "Tusk", "Fleetwood Mac", 0, 2),
      file("a.flac", "Over & Over", "Fleetwood Mac", 1, 1), file("c.flac", "", "", 1, 2),
      file("x.flac", "Storms", "Stevie Nicks", 2, 1),
  };
  list_seen t = seen(songs_from_tags(files));
  ASSERT_EQ(t.error, "");
  EXPECT_EQ(t.album, "Tusk");
  // No album artist: the artist most songs have.
  EXPECT_EQ(t.artist, "Fleetwood Mac");
  std::vector<std::string> lines;
  for (const track& s : t.tracks) lines.push_back(song_line(s, t.artist, {}));
  EXPECT_EQ(lines, (std::vector<std::string>{"Over & Over", "Tusk", "c", "Storms - Stevie Nicks",
                                             "Sara"}));
  EXPECT_EQ(t.tracks[0].seconds, 201);
  // An album artist: only the others are named.
  files[0].album_artist = "Fleetwood Mac";
  list_seen with = seen(songs_from_tags(files));
  EXPECT_EQ(with.artist, "Fleetwood Mac");
  EXPECT_EQ(song_line(with.tracks[0], with.artist, {}), "Over & Over");
  EXPECT_EQ(song_line(with.tracks[3], with.artist, {}), "Storms - Stevie Nicks");
  EXPECT_EQ(song_line(with.tracks[3], with.artist, {true}), "Storms");
  // Every song of its own artist: a compilation.
  for (audio_tags& f : files) f.album_artist.clear();
  files[1].artist = "Lindsey Buckingham";
  files[2].artist = "Christine McVie";
  EXPECT_EQ(seen(songs_from_tags(files)).artist, "Various Artists");
  EXPECT_EQ(seen(songs_from_tags({})).error, "no audio file");
}

// A FLAC file of silence, seconds long, with tags ("TITLE=...").
void make_flac(const sandbox& box, const std::string& name, int seconds,
               const std::vector<std::string>& tags) {
  std::string cmd = "cd '" + box.dir() + "' && head -c " + std::to_string(seconds * 8000 * 2) +
                    " /dev/zero | flac -s --force-raw-format --endian=little --sign=signed "
                    "--channels=1 --bps=16 --sample-rate=8000 -o '" + name + "' -";
  for (const std::string& t : tags) cmd += " && metaflac '--set-tag=" + t + "' '" + name + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "flac and metaflac (tools/setup installs them)";
}

// A label file as export --format json gives it.
// What the label file itself holds (not its long form beside it).
nlohmann::json label_of(const sandbox& box, const std::string& name) {
  label_record l;
  pc::result<> loaded = label_decode(box.read(name), l);
  EXPECT_EQ(loaded.message(), "") << name;
  return nlohmann::json::parse(!loaded ? "{}" : labels_json_text({l}));
}

// side "side_a", song i: its title and count.
std::pair<std::string, std::string> song(const nlohmann::json& l, int i, const char* side = "side_a") {
  const nlohmann::json& s = l[side]["songs"][static_cast<size_t>(i)];
  return {s["title"].get<std::string>(), s["count"].get<std::string>()};
}

using both = std::pair<std::string, std::string>;

// Imports a person would print as they are: an M3U of tagged files (the
// side's title and artist from the tags, full titles, the album over both
// sides, the label named after it) and a list pasted with a heading.
TEST(Import, LabelsAPersonWouldPrintAsTheyAre) {
  sandbox box;
  std::filesystem::create_directories(box.path("harbour"));
  std::string list = "#EXTM3U\n";
  // The first one exactly as long as the field.
  const char* titles[] = {"Harbour Lights at Midnight Ti", "Weathervane", "Salt Road Home",
                          "The Keepers Lantern"};
  for (int i = 0; i < 4; ++i) {
    std::string f = "harbour/" + std::to_string(i + 1) + ".flac";
    make_flac(box, f, 2, {std::string("TITLE=") + titles[i], "ARTIST=The Driftwood Quartet",
                          "ALBUM=Harbour Lights", "TRACKNUMBER=" + std::to_string(i + 1)});
    list += "#EXTINF:" + std::to_string(600 + i) + ",The Driftwood Quartet - " + titles[i] + "\n" +
            std::to_string(i + 1) + ".flac\n";
  }
  box.write("harbour/list.m3u", list);
  outcome m3u = zentrov("import --from-m3u harbour/list.m3u --tape C46", "", &box);
  ASSERT_EQ(m3u.status, 0) << m3u.err;
  EXPECT_EQ(m3u.out, "HARBOURL.LBL\n");
  EXPECT_EQ(m3u.err.find("cut to"), std::string::npos) << m3u.err;
  nlohmann::json h = label_of(box, "HARBOURL.LBL");
  for (const char* side : {"side_a", "side_b"}) {
    EXPECT_EQ(h[side]["title"], "Harbour Lights") << side;
    EXPECT_EQ(h[side]["artist"], "The Driftwood Quartet") << side;
  }
  EXPECT_EQ(song(h, 0).first, "Harbour Lights at Midnight Ti");
  EXPECT_EQ(song(h, 0, "side_b").first, "Salt Road Home");

  // A compilation's long lines: one note for all the cuts.
  box.write("mix.m3u", "#EXTINF:200,Ellen Marsh & Tom Reid - Weathered Stone Walls\nx.mp3\n"
                       "#EXTINF:200,Someone Else Entirely - Another Long Song Title\ny.mp3\n");
  outcome mix = zentrov("import --from-m3u mix.m3u -o MIX.LBL", "", &box);
  ASSERT_EQ(mix.status, 0) << mix.err;
  EXPECT_NE(mix.err.find("2 song lines with their artists were cut to 30 characters "
                         "(--drop-artist keeps the titles alone)"),
            std::string::npos)
      << mix.err;
  nlohmann::json m = label_of(box, "MIX.LBL");
  EXPECT_EQ(song(m, 0).first, "Weathered Stone Walls - Ellen");
  EXPECT_EQ(m["side_a"]["title"], "mix");

  // A heading pasted above a timed list.
  box.write("pasted.txt", "Marigold Avenue \u2013 Summer Static (1984)\n1. Neon Rain 3:41\n"
                          "2. Static Summer 4:02\n3. Last Bus Home 5:10\n");
  outcome pasted = zentrov("import --tracks pasted.txt --tape C60", "", &box);
  ASSERT_EQ(pasted.status, 0) << pasted.err;
  EXPECT_EQ(pasted.out, "SUMMERST.LBL\n");
  EXPECT_NE(pasted.err.find("pasted.txt:1: \"Marigold Avenue \u2013 Summer Static (1984)\" taken as "
                            "the side's artist and title (--no-heading keeps it a song)"),
            std::string::npos)
      << pasted.err;
  nlohmann::json p = label_of(box, "SUMMERST.LBL");
  EXPECT_EQ(p["side_a"]["title"], "Summer Static");
  EXPECT_EQ(p["side_a"]["artist"], "Marigold Avenue");
  EXPECT_EQ(song(p, 0).first, "Neon Rain");
  outcome kept = zentrov("import --tracks pasted.txt --no-heading -o KEPT.LBL", "", &box);
  ASSERT_EQ(kept.status, 0) << kept.err;
  // Cut where a word ends, never inside one.
  EXPECT_EQ(song(label_of(box, "KEPT.LBL"), 0).first, "Marigold Avenue - Summer");
}

// A list whose every song is by one artist gives the side that artist
// and the song lines their titles, whichever side of the dash the artist
// stands and whichever dash it is; a list of several artists keeps them on
// the lines. A list with no song in it makes no label.
TEST(Import, OneArtistGoesToTheSideAndAnEmptyListIsAnError) {
  struct row {
    const char *name, *option, *file, *text;
    const char *artist, *first;  // the side's artist and its first song line
  } rows[] = {
      {"title - artist", "--side-a", "a.txt",
       "Dreams - Fleetwood Mac 4:14\nThe Chain - Fleetwood Mac 4:28\nSongbird - fleetwood mac 3:20\n",
       "Fleetwood Mac", "Dreams"},
      {"artist - title", "--side-a", "a.txt",
       "Fleetwood Mac - Dreams 4:14\nFleetwood Mac - The Chain 4:28\n", "Fleetwood Mac", "Dreams"},
      {"en and em dashes in a playlist", "--from-m3u", "a.m3u",
       "#EXTM3U\n#EXTINF:268,The Cars \u2013 Drive\nd.mp3\n#EXTINF:200,The Cars \u2014 Just What I "
       "Needed\nj.mp3\n",
       "The Cars", "Drive"},
      {"several artists", "--side-a", "a.txt",
       "Dreams - Fleetwood Mac 4:14\nDrive - The Cars 3:55\n", "", "Dreams - Fleetwood Mac"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox box;
    box.write(r.file, r.text);
    outcome o = zentrov(std::string("import ") + r.option + " " + r.file + " -o T.LBL", "", &box);
    ASSERT_EQ(o.status, 0) << o.err;
    nlohmann::json l = label_of(box, "T.LBL");
    EXPECT_EQ(l["side_a"]["artist"], r.artist);
    EXPECT_EQ(song(l, 0).first, r.first);
  }
  {
    // Long lines cut where a word ends, all in one note.
    sandbox box;
    box.write("long.txt",
              "Born to Run - Bruce Springsteen 4:30\nRunnin' Down a Dream - Tom Petty 4:23\n"
              "Total Eclipse of the Heart (Single Edit) 4:30\n");
    outcome o = zentrov("import --side-a long.txt -o L.LBL", "", &box);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("zentrov: long.txt: 3 song lines cut to 30 characters where a word ends: "
                         "1 \u201CBorn to Run - Bruce\u201D, 2 \u201CRunnin' Down a Dream - Tom\u201D, "
                         "3 \u201CTotal Eclipse of the Heart\u201D\n"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
  struct empty {
    const char *option, *file, *text, *said;
  } empties[] = {
      {"--side-a", "e.txt", "", "no song in it; no label written"},
      {"--tracks", "e.txt", "\n  \n\n", "no song in it; no label written"},
      {"--tracks", "e.txt", "Side A\nSide B\n", "no song in it; no label written"},
      {"--from-m3u", "e.m3u", "#EXTM3U\n", "a playlist without an entry"},
  };
  for (const empty& e : empties) {
    SCOPED_TRACE(std::string(e.option) + " " + e.text);
    sandbox box;
    box.write(e.file, e.text);
    outcome o = zentrov(std::string("import ") + e.option + " " + e.file + " -o E.LBL", "", &box);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(std::string("zentrov: ") + e.file + ": " + e.said),
              std::string::npos)
        << o.err;
    EXPECT_FALSE(box.exists("E.LBL"));
  }
}

// The commands with real files: tags through TagLib, paths from the
// list's folder, unreadable files named, the label named from the album.
TEST(Import, FromFolderCueSheetAndPlaylist) {
  sandbox box;
  ASSERT_EQ(std::system(("mkdir -p '" + box.path("music/Rumours") + "'").c_str()), 0);
  make_flac(box, "music/Rumours/b.flac", 254,
            {"TITLE=Dreams", "ARTIST=Fleetwood Mac", "ALBUM=Rumours", "TRACKNUMBER=2/11"});
  make_flac(box, "music/Rumours/a.flac", 163,
            {"TITLE=Second Hand News", "ARTIST=Fleetwood Mac", "ALBUM=Rumours", "TRACKNUMBER=1",
             "DISCNUMBER=1", "ALBUMARTIST=Fleetwood Mac"});
  make_flac(box, "music/Rumours/c.flac", 134,
            {"TITLE=Gold Dust Woman", "ARTIST=Stevie Nicks", "ALBUM=Rumours", "TRACKNUMBER=11"});
  box.write("music/Rumours/broken.mp3", "no sound in here");
  box.write("music/Rumours/cover.jpg", "no picture in here");

  outcome dir = zentrov("import --from-dir music/Rumours --counter time", "", &box);
  ASSERT_EQ(dir.status, 0) << dir.err;
  EXPECT_EQ(dir.out, "RUMOURS.LBL\n");
  EXPECT_EQ(dir.err,
            "zentrov: music/Rumours/broken.mp3: not an audio file TagLib can read; skipped\n"
            "zentrov: music/Rumours/cover.jpg: neither a PNG nor a JPEG picture; no cover written\n");
  EXPECT_FALSE(std::filesystem::exists(box.path("RUMOURS.JPG")));
  nlohmann::json l = label_of(box, "RUMOURS.LBL");
  EXPECT_EQ(l["side_a"]["title"], "Rumours");
  EXPECT_EQ(l["side_a"]["artist"], "Fleetwood Mac");
  EXPECT_EQ(song(l, 0), both("Second Hand News", "0000"));
  EXPECT_EQ(song(l, 1), both("Dreams", "0243"));
  // A guest artist after the title, so that a cut never takes the title.
  EXPECT_EQ(song(l, 2), both("Gold Dust Woman - Stevie Nicks", "0657"));
  EXPECT_EQ(l["side_a"]["songs"].size(), 3u);

  // The sheet's audio file beside it: the last track's length from there.
  box.write("music/one.cue", "PERFORMER \"Fleetwood Mac\"\nTITLE \"Rumours Side One\"\n"
                             "FILE \"Rumours/a.flac\" WAVE\n TRACK 01 AUDIO\n  TITLE \"Intro\"\n"
                             "  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  TITLE \"Rest\"\n"
                             "  INDEX 01 01:00:00\n");
  outcome cue = zentrov("import --from-cue music/one.cue --tape C46 --counter time -o CUE.LBL", "", &box);
  ASSERT_EQ(cue.status, 0) << cue.err;
  EXPECT_EQ(cue.err,
            "zentrov: music/one.cue: side A: 2 songs, 2:43 of a C46 side (23:00)\n"
            "zentrov: music/one.cue: side B: 0 songs, 0:00 of a C46 side (23:00)\n");
  nlohmann::json c = label_of(box, "CUE.LBL");
  EXPECT_EQ(c["side_a"]["title"], "Rumours Side One");
  EXPECT_EQ(song(c, 1), both("Rest", "0100"));
  // Without the audio file the last length is unknown: said, and a tape
  // fit cannot be done.
  box.write("music/lost.cue", "TITLE \"X\"\nFILE \"gone.flac\" WAVE\n TRACK 01 AUDIO\n  TITLE \"Only\"\n"
                              "  INDEX 01 00:00:00\n");
  outcome lost = zentrov("import --from-cue music/lost.cue --tape C60 -o LOST.LBL", "", &box);
  EXPECT_EQ(lost.status, 1);
  EXPECT_NE(lost.err.find("track 1: no length: \"gone.flac\" cannot be read"), std::string::npos) << lost.err;
  EXPECT_NE(lost.err.find("no duration, so it cannot be fitted to the tape"), std::string::npos) << lost.err;
  EXPECT_FALSE(box.exists("LOST.LBL"));
  // Its length given, or placed last with its end unknown.
  outcome given = zentrov("import --from-cue music/lost.cue --tape C60 --last-length 3:10 "
                          "--counter time -o LOST.LBL", "", &box);
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.err.find("no length"), std::string::npos) << given.err;
  EXPECT_NE(given.err.find("side A: 1 song, 3:10 of a C60 side"), std::string::npos) << given.err;
  outcome forced = zentrov("import --from-cue music/lost.cue --tape C60 --force --counter time "
                           "-o LOST2.LBL", "", &box);
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.err.find("track 1: \"Only\": no duration: placed last, its end not known"),
            std::string::npos)
      << forced.err;
  EXPECT_EQ(song(label_of(box, "LOST2.LBL"), 0), both("Only", "0000"));
  EXPECT_EQ(zentrov("import --from-cue music/lost.cue --last-length soon -o L3.LBL", "", &box).status, 2);
  // A sheet libcue cannot parse: the program's one line, none of libcue's
  // own words (it writes them to standard error as it parses).
  box.write("music/broken.cue", "TITLE \"x\nTRACK TRACK }}} @@\n");
  outcome broken = zentrov("import --from-cue music/broken.cue -o B.LBL", "", &box);
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.err, "zentrov: music/broken.cue: not a CUE sheet libcue can read\n");

  // A playlist's paths from its own folder, whatever the working folder.
  box.write("music/mix.m3u8", "#EXTM3U\nRumours/c.flac\n#EXTINF:100,Someone - Else\nnowhere.mp3\n");
  outcome m3u = zentrov("import --from-m3u music/mix.m3u8 --counter time -o MIX.LBL --set owner=Ann", "", &box);
  ASSERT_EQ(m3u.status, 0) << m3u.err;
  nlohmann::json m = label_of(box, "MIX.LBL");
  // Two artists, one song each: a compilation, each line its title first.
  EXPECT_EQ(m["side_a"]["artist"], "Various Artists");
  EXPECT_EQ(song(m, 0), both("Gold Dust Woman - Stevie Nicks", "0000"));
  EXPECT_EQ(song(m, 1), both("Else - Someone", "0214"));
  EXPECT_EQ(m["owner"], "Ann");

  // One source of songs for the whole tape at a time; a folder that is none.
  EXPECT_EQ(zentrov("import --from-dir music --tracks x.txt", "", &box).status, 2);
  outcome none = zentrov("import --from-dir nothing -o N.LBL", "", &box);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "zentrov: nothing: No such file or directory\n");
}

}  // namespace

namespace {

// A big file of zeros under an audio name (2 GB of nothing took TagLib
// minutes to search for a frame): read within a bound and skipped.
TEST(TaggedFolder, AHugeFakeAudioFileIsSkippedWithinABound) {
  sandbox box;
  std::filesystem::create_directories(box.path("music"));
  box.write("music/zero.mp3", "");
  // Sparse: no disk is used.
  ASSERT_EQ(::truncate(box.path("music/zero.mp3").c_str(), 2'000'000'000L), 0);
  outcome o = zentrov("import --from-dir music -o X.LBL", "", &box);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("music/zero.mp3: not an audio file TagLib can read; skipped"),
            std::string::npos)
      << o.err;
}

}  // namespace

namespace {

// A field typed anew, as the editor leaves it: the text, blanks after.
void retype(char* field, int width, const std::string& text) {
  std::vector<std::string> notes;
  put_field(field, width, text, "", false, notes);
}

// The long form beside a label: each text whole while the label's field
// is still that text cut as import cuts it, songs matched by their place
// and cut text.
TEST(LongForm, WholeTextsOnlyWhereTheLabelStillHoldsThemCut) {
  long_form whole;
  const std::vector<label_field>& fields = label_fields();
  auto place = [&](const char* path) {
    for (size_t k = 0; k < fields.size(); ++k)
      if (fields[k].json_path() == path) return k;
    ADD_FAILURE() << path;
    return size_t{0};
  };
  whole.fields[place("side_a.title")] = "Everything Now and Forever: A Drive Home";
  whole.fields[place("side_a.artist")] = "\u041a\u0438\u043d\u043e";  // spelt "Kino" in the label
  whole.songs[0] = {{"Born to Run - Bruce Springsteen", "", 271},
                    {"Runnin' Down a Dream - Tom Petty and the Heartbreakers", "", 263},
                    {"Drive - The Cars", "", 235}};
  // The label as import writes it from those.
  label_record imported;
  label_clear(&imported, 1);
  std::vector<std::string> notes;
  put_field(imported.title_a, title_width, *whole.fields[place("side_a.title")], "", false, notes);
  put_field(imported.artist_a, artist_width, *whole.fields[place("side_a.artist")], "", false, notes);
  for (size_t k = 0; k < whole.songs[0].size(); ++k)
    put_field(imported.songs_a[k], song_width, whole.songs[0][k].title, "", false, notes);
  ASSERT_EQ(field_text(imported.title_a), "Everything Now and Forever: A");
  ASSERT_EQ(field_text(imported.artist_a), "Kino");

  struct row {
    const char* name;
    void (*change)(label_record&);
    const char* title_a;                  // the whole one, or "" for the label's
    std::vector<std::string> songs;       // the texts taken, in the label's order
    std::vector<int> seconds;
  } rows[] = {
      {"unchanged", [](label_record&) {}, "Everything Now and Forever: A Drive Home",
       {"Born to Run - Bruce Springsteen", "Runnin' Down a Dream - Tom Petty and the Heartbreakers",
        "Drive - The Cars"},
       {271, 263, 235}},
      {"a title edited", [](label_record& l) { retype(l.title_a, title_width, "Everything Now"); }, "",
       {"Born to Run - Bruce Springsteen", "Runnin' Down a Dream - Tom Petty and the Heartbreakers",
        "Drive - The Cars"},
       {271, 263, 235}},
      {"a song deleted",
       [](label_record& l) {
         std::memcpy(l.songs_a[0], l.songs_a[1], sizeof l.songs_a[0]);
         std::memcpy(l.songs_a[1], l.songs_a[2], sizeof l.songs_a[0]);
         retype(l.songs_a[2], song_width, "");
       },
       "Everything Now and Forever: A Drive Home",
       {"Runnin' Down a Dream - Tom Petty and the Heartbreakers", "Drive - The Cars"},
       {263, 235}},
      {"songs swapped",
       [](label_record& l) {
         char first[sizeof l.songs_a[0]];
         std::memcpy(first, l.songs_a[0], sizeof first);
         std::memcpy(l.songs_a[0], l.songs_a[2], sizeof first);
         std::memcpy(l.songs_a[2], first, sizeof first);
       },
       "Everything Now and Forever: A Drive Home",
       {"Drive - The Cars", "Runnin' Down a Dream - Tom Petty and the Heartbreakers",
        "Born to Run - Bruce Springsteen"},
       {235, 263, 271}},
      {"a song retyped and side B added by hand",
       [](label_record& l) {
         retype(l.songs_a[1], song_width, "Runnin' Down a Dream");
         retype(l.title_b, title_width, "Night Drive");
         retype(l.songs_b[0], song_width, "Take On Me");
       },
       "Everything Now and Forever: A Drive Home",
       {"Born to Run - Bruce Springsteen", "Runnin' Down a Dream", "Drive - The Cars"},
       {271, -1, 235}},
      {"the long form of another label",
       [](label_record& l) {
         label_clear(&l, 1);
         retype(l.title_a, title_width, "Blue Train");
         retype(l.songs_a[0], song_width, "Moment's Notice");
       },
       "", {"Moment's Notice"}, {-1}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    label_record l = imported;
    r.change(l);
    long_form now = long_form_now(l, whole);
    const std::optional<std::string>& title = now.fields[place("side_a.title")];
    EXPECT_EQ(title.value_or(""), r.title_a);
    std::vector<std::string> titles;
    std::vector<int> seconds;
    for (const long_song& s : now.songs[0]) {
      titles.push_back(s.title);
      seconds.push_back(s.seconds);
    }
    EXPECT_EQ(titles, r.songs);
    EXPECT_EQ(seconds, r.seconds);
    // Side B's song typed by hand is the label's own.
    if (std::string(r.name).find("side B") != std::string::npos) {
      ASSERT_EQ(now.songs[1].size(), 1u);
      EXPECT_EQ(now.songs[1][0].title, "Take On Me");
    }
  }
  // The original letters are kept while the label's field is their
  // Latin spelling.
  EXPECT_EQ(long_form_now(imported, whole).fields[place("side_a.artist")].value_or(""),
            "\u041a\u0438\u043d\u043e");
}

// import writes the long form beside the label; print and export take
// the whole names from it, and an edit made since from the label; a long
// form that cannot be read, or a link, is said and left aside.
TEST(LongForm, ImportWritesItAndTheCardAndExportTakeIt) {
  sandbox box;
  box.write("mix.txt", "Born to Run - Bruce Springsteen 4:31\n"
                       "Runnin' Down a Dream - Tom Petty and the Heartbreakers 4:23\n"
                       "\u041a\u0438\u043d\u043e - \u0413\u0440\u0443\u043f\u043f\u0430 "
                       "\u043a\u0440\u043e\u0432\u0438 4:45\n");
  outcome imp = zentrov("import --tracks mix.txt -o MIX.LBL", "", &box);
  ASSERT_EQ(imp.status, 0) << imp.err;
  ASSERT_TRUE(box.exists("MIX.JSON")) << imp.err;
  EXPECT_EQ(song(label_of(box, "MIX.LBL"), 1).first, "Runnin' Down a Dream - Tom");
  nlohmann::json j = nlohmann::json::parse(zentrov("export --format json MIX.LBL", "", &box).out);
  EXPECT_EQ(j["side_a"]["songs"][1]["title"], "Runnin' Down a Dream - Tom Petty and the Heartbreakers");
  EXPECT_EQ(j["side_a"]["songs"][1]["length"], "4:23");
  EXPECT_EQ(j["side_a"]["songs"][2]["title"],
            "\u041a\u0438\u043d\u043e - \u0413\u0440\u0443\u043f\u043f\u0430 \u043a\u0440\u043e\u0432\u0438");
  // The card: whole names, lengths, the original letters.
  outcome card = zentrov("export --style jcard --format pdf MIX.LBL -o mix.pdf", "", &box);
  ASSERT_EQ(card.status, 0) << card.err;
  std::string text = command_output("pdftotext '" + box.path("mix.pdf") + "' -");
  for (const char* want : {"Heartbreakers", "4:23", "13:39", "\u0413\u0440\u0443\u043f\u043f\u0430"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // An edit in the label wins over the long form.
  label_record l;
  ASSERT_EQ(label_decode(box.read("MIX.LBL"), l).message(), "");
  retype(l.songs_a[1], song_width, "Dream On");
  box.write("MIX.LBL", label_file_text(l));
  nlohmann::json edited = nlohmann::json::parse(zentrov("export --format json MIX.LBL", "", &box).out);
  EXPECT_EQ(edited["side_a"]["songs"][1]["title"], "Dream On");
  EXPECT_FALSE(edited["side_a"]["songs"][1].contains("length"));
  EXPECT_EQ(edited["side_a"]["songs"][0]["length"], "4:31");
  // A long form that is no JSON: said, the label's own fields used.
  box.write("MIX.JSON", "{ not json");
  outcome broken = zentrov("export --style jcard --format pdf MIX.LBL -o b.pdf", "", &box);
  EXPECT_EQ(broken.status, 0);
  EXPECT_NE(broken.err.find("MIX.JSON: not JSON: line 1, column 4; the card has the label's own texts"),
            std::string::npos)
      << broken.err;
  // A link planted in its place is never followed.
  ::unlink(box.path("MIX.JSON").c_str());
  box.write("elsewhere.json", "{}");
  ASSERT_EQ(::symlink(box.path("elsewhere.json").c_str(), box.path("MIX.JSON").c_str()), 0);
  outcome linked = zentrov("export --format json MIX.LBL", "", &box);
  EXPECT_NE(linked.err.find("MIX.JSON: a link; the whole names found by their name are never followed"),
            std::string::npos)
      << linked.err;
  // Control characters in a whole name are blanks wherever it goes, as in
  // the label's own field: never a broken table row or raw escapes.
  box.write("esc.json", "{\"tape_id\": \"0007\", \"side_a\": {\"songs\": [{\"title\": "
                        "\"Line\\none \\u001b[31mred\\u001b[0m and a title too long for it\"}]}}");
  ASSERT_EQ(zentrov("import --from-json esc.json -o ESC.LBL", "", &box).status, 0);
  nlohmann::json esc = nlohmann::json::parse(zentrov("export --format json ESC.LBL", "", &box).out);
  EXPECT_EQ(esc["side_a"]["songs"][0]["title"], "Line one  [31mred [0m and a title too long for it");
  ::mkdir(box.path("shelf").c_str(), 0755);
  ::rename(box.path("ESC.LBL").c_str(), box.path("shelf/ESC.LBL").c_str());
  ::rename(box.path("ESC.JSON").c_str(), box.path("shelf/ESC.JSON").c_str());
  ASSERT_EQ(zentrov("catalogue shelf -o cat.md", "", &box).status, 0);
  std::string md = box.read("cat.md");
  EXPECT_EQ(md.find('\x1b'), std::string::npos) << md;
  EXPECT_NE(md.find("| Line one  \\[31mred \\[0m and a title too long for it | 0007 | A |"), std::string::npos)
      << md;
}

}  // namespace
