// Songs from where people keep their music: CUE sheets, playlists and
// folders of tagged audio files, into a label the program opens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "exchange/cue_sheet.h"
#include "exchange/playlist.h"
#include "exchange/tagged_folder.h"
#include "exchange/track_list.h"
#include "test_support.h"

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
    track_list t = parse_cue_sheet(text, false, length_of);
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(t.album, "Rumours");
    EXPECT_EQ(t.artist, "Fleetwood Mac");
    ASSERT_EQ(t.tracks.size(), 3u);
    EXPECT_EQ(t.tracks[0].title, "Second Hand News");
    EXPECT_EQ(t.tracks[1].title, "Stevie Nicks - Dreams");
    EXPECT_EQ(t.tracks[2].title, "Never Going Back Again");
    // From INDEX 01 to INDEX 01 (75 frames a second), the last to the file's end.
    EXPECT_EQ(t.tracks[0].seconds, 163);
    EXPECT_EQ(t.tracks[1].seconds, 254);
    EXPECT_EQ(t.tracks[2].seconds, 134);
    EXPECT_TRUE(t.notes.empty());
  }
  // Artists left out when asked; a last track whose file cannot be read.
  track_list bare = parse_cue_sheet(sheet, true, [](const std::string&) { return -1.0; });
  EXPECT_EQ(bare.tracks[1].title, "Dreams");
  EXPECT_EQ(bare.tracks[2].seconds, -1);
  ASSERT_EQ(bare.notes.size(), 1u);
  EXPECT_EQ(bare.notes[0], "track 3: no length: \"rumours.flac\" cannot be read");
  // A sheet of one file a track: each length from its own file.
  track_list apart = parse_cue_sheet(
      "FILE \"a.wav\" WAVE\n TRACK 01 AUDIO\n  TITLE \"A\"\n  INDEX 01 00:00:00\n"
      "FILE \"b.wav\" WAVE\n TRACK 02 AUDIO\n  TITLE \"B\"\n  INDEX 01 00:00:00\n",
      false, [](const std::string& f) { return f == "a.wav" ? 61.0 : 62.0; });
  ASSERT_EQ(apart.tracks.size(), 2u);
  EXPECT_EQ(apart.tracks[0].seconds, 61);
  EXPECT_EQ(apart.tracks[1].seconds, 62);
  for (const char* bad : {"", "not a sheet at all\n", "TITLE \"x\"\n"})
    EXPECT_NE(parse_cue_sheet(bad, false, nullptr).error, "") << bad;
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
    track_list t = parse_playlist(text, false, tags);
    ASSERT_EQ(t.error, "");
    ASSERT_EQ(t.tracks.size(), 4u);
    const char* titles[] = {"Fleetwood Mac - Go Your Own Way", "Fleetwood Mac - Dreams", "Radio Show",
                            "03 The Chain"};
    const int seconds[] = {218, 254, -1, -1};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(t.tracks[i].title, titles[i]) << i;
      EXPECT_EQ(t.tracks[i].seconds, seconds[i]) << i;
    }
    EXPECT_EQ(t.tracks[1].where, "5");
    // Tags only where the playlist says too little, asked as written.
    EXPECT_EQ(asked, (std::vector<std::string>{"music/dreams.flac", "http://example.org/stream",
                                               "/elsewhere/03 The Chain.ogg"}));
    ASSERT_EQ(t.notes.size(), 1u);
    EXPECT_EQ(t.notes[0], "8: no title, so the file's name");
  }
  EXPECT_EQ(parse_playlist("#EXTINF:1,A - B\nb.mp3\n", true, tags).tracks[0].title, "B");
  EXPECT_EQ(parse_playlist("#EXTM3U\n", false, tags).error, "a playlist without an entry");

  // A PLS playlist, known by its first line: its entries in their numbers'
  // order, never its lines as songs.
  track_list pls = parse_playlist(
      "[playlist]\nFile2=music/dreams.flac\nFile1=music/gyoow.mp3\nTitle1=Go Your Own Way\n"
      "Length1=218\nFile3=x/03 The Chain.ogg\nLength3=-1\nNumberOfEntries=3\nVersion=2\n",
      false, tags);
  ASSERT_EQ(pls.error, "");
  ASSERT_EQ(pls.tracks.size(), 3u);
  EXPECT_EQ(pls.tracks[0].title, "Go Your Own Way");
  EXPECT_EQ(pls.tracks[0].seconds, 218);
  EXPECT_EQ(pls.tracks[1].title, "Fleetwood Mac - Dreams");
  EXPECT_EQ(pls.tracks[1].seconds, 254);
  EXPECT_EQ(pls.tracks[2].title, "03 The Chain");
  EXPECT_EQ(pls.tracks[2].seconds, -1);
  EXPECT_EQ(parse_playlist("[playlist]\nNumberOfEntries=0\n", false, tags).error,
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
  track_list t = songs_from_tags(files, false);
  ASSERT_EQ(t.error, "");
  EXPECT_EQ(t.album, "Tusk");
  EXPECT_EQ(t.artist, "");  // two artists, no album artist
  std::vector<std::string> titles;
  for (const track& s : t.tracks) titles.push_back(s.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Fleetwood Mac - Over & Over", "Fleetwood Mac - Tusk", "c",
                                              "Stevie Nicks - Storms", "Fleetwood Mac - Sara"}));
  EXPECT_EQ(t.tracks[0].seconds, 201);
  // An album artist: only the others are named.
  files[0].album_artist = "Fleetwood Mac";
  track_list with = songs_from_tags(files, false);
  EXPECT_EQ(with.artist, "Fleetwood Mac");
  EXPECT_EQ(with.tracks[0].title, "Over & Over");
  EXPECT_EQ(with.tracks[3].title, "Stevie Nicks - Storms");
  EXPECT_EQ(songs_from_tags(files, true).tracks[3].title, "Storms");
  EXPECT_EQ(songs_from_tags({}, false).error, "no audio file");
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
nlohmann::json label_of(const sandbox& box, const std::string& name) {
  outcome o = zentrov("export --format json " + name, "", &box);
  EXPECT_EQ(o.status, 0) << o.err;
  return nlohmann::json::parse(o.status == 0 ? o.out : "{}");
}

// side "side_a", song i: its title and count.
std::pair<std::string, std::string> song(const nlohmann::json& l, int i, const char* side = "side_a") {
  const nlohmann::json& s = l[side]["songs"][static_cast<size_t>(i)];
  return {s["title"].get<std::string>(), s["count"].get<std::string>()};
}

using both = std::pair<std::string, std::string>;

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
  box.write("music/Rumours/cover.jpg", "not looked at");

  outcome dir = zentrov("import --from-dir music/Rumours --counter time", "", &box);
  ASSERT_EQ(dir.status, 0) << dir.err;
  EXPECT_EQ(dir.out, "RUMOURS.LBL\n");
  EXPECT_EQ(dir.err, "zentrov: music/Rumours/broken.mp3: not an audio file TagLib can read; skipped\n");
  nlohmann::json l = label_of(box, "RUMOURS.LBL");
  EXPECT_EQ(l["side_a"]["title"], "Rumours");
  EXPECT_EQ(l["side_a"]["artist"], "Fleetwood Mac");
  EXPECT_EQ(song(l, 0), both("Second Hand News", "0000"));
  EXPECT_EQ(song(l, 1), both("Dreams", "0243"));
  EXPECT_EQ(song(l, 2), both("Stevie Nicks - Gold Dust Woman", "0657"));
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

  // A playlist's paths from its own folder, whatever the working folder.
  box.write("music/mix.m3u8", "#EXTM3U\nRumours/c.flac\n#EXTINF:100,Someone - Else\nnowhere.mp3\n");
  outcome m3u = zentrov("import --from-m3u music/mix.m3u8 --counter time -o MIX.LBL --set owner=Ann", "", &box);
  ASSERT_EQ(m3u.status, 0) << m3u.err;
  nlohmann::json m = label_of(box, "MIX.LBL");
  EXPECT_EQ(song(m, 0), both("Stevie Nicks - Gold Dust Woman", "0000"));
  EXPECT_EQ(song(m, 1), both("Someone - Else", "0214"));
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
