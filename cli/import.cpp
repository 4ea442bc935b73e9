// zentrov import: a label file made from JSON or track lists.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include <string>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/number_checks.h"
#include "collection/labels.h"
#include "collection/voice.h"
#include "exchange/cue_sheet.h"
#include "exchange/label_import.h"
#include "exchange/label_json.h"
#include "exchange/label_text.h"
#include "exchange/long_form.h"
#include "exchange/playlist.h"
#include "exchange/shown_text.h"
#include "exchange/tagged_folder.h"
#include "files/dos_name.h"
#include "files/label_file.h"
#include "label/fields.h"
#include "label/text.h"
#include "options/options.h"
#include "page/card.h"
#include "platform/dos_file.h"
#include "platform/safe_file.h"
#include "tags/audio_files.h"

namespace {

struct import_options {
  std::string out;
  std::vector<std::string> set;  // --set KEY=VALUE
  std::vector<std::string> given;  // per source of the table, its file ("" for none)
  bool times_as_counter = false, force = false, drop_artist = false, balance = false;
  bool no_heading = false;
  std::string song_format = song_style{}.format;  // --song-format
  std::string last_length;                         // --last-length M:SS
  song_style style() const { return {drop_artist, song_format}; }
  std::string counter;  // --counter: time, deck:NAME
  std::string tape;     // --tape C90
  int extra = 0, leader = 0, gap = 0;
  tape_plan plan;       // made of the above before any source is read
  // The album's picture the sources gave, written beside the label: its
  // bytes and where it came from ("" none).
  struct found_picture {
    std::string bytes, from;
    bool front = false;
  };
  mutable found_picture cover;
  // Each label's texts as they came, before any was cut to its field: its
  // long form (one for the label the sources fill, one each of a JSON list).
  mutable std::vector<long_form> wholes = std::vector<long_form>(1);
  // Offers a picture: a front cover beats the others, the first beats the
  // later ones.
  void offer_cover(const audio_tags& t, const std::string& from) const {
    if (t.picture.empty() || (!cover.bytes.empty() && (cover.front || !t.picture_is_front))) return;
    cover = {t.picture, from, t.picture_is_front};
  }
  // Where nothing embedded one: cover.*, folder.*, front.* in a folder,
  // in any case, never through a link.
  void cover_in_folder(const std::string& folder) const {
    if (!cover.bytes.empty()) return;
    for (const char* stem : {"cover", "folder", "front"})
      for (const std::string& path : page::pictures_named(folder == "." ? "" : folder, stem)) {
        if (pc::result<std::string> bytes = page::cover_read(path, true)) {
          cover = {std::move(*bytes), path, true};
          return;
        }
      }
  }
};

// One way into a label: its option, and how its text fills the label (the
// whole label, or side's songs), or a failure that says what is wrong;
// notes say what was changed on the way.
struct import_source {
  const char* option;
  const char* help;
  int side;  // -1 the whole label, else the side whose songs it gives (2: both)
  // The songs of a side's source, or what is wrong (a problem that starts
  // with a line number follows the file's name as "FILE:12: ..."). Null
  // for the whole label: JSON, one label or several.
  pc::result<> (*read)(const std::string& name, const std::string& text, const import_options& c,
                       int side, label_record& l, std::vector<std::string>& notes);
  bool folder = false;  // names a folder, not a file to read
};

pc::result<> read_track_list(const std::string&, const std::string& text, const import_options& c,
                             int side, label_record& l, std::vector<std::string>& notes) {
  return import_track_list(text, side, c.plan, l, notes, c.drop_artist, !c.no_heading,
                           &c.wholes[0]);
}

pc::result<> read_cue(const std::string& name, const std::string& text, const import_options& c,
                      int side, label_record& l, std::vector<std::string>& notes) {
  auto length_of = [&](const std::string& file) {
    audio_tags tags;
    if (!read_audio_tags(path_beside(name, file), tags)) return -1.0;
    c.offer_cover(tags, path_beside(name, file) + " (its picture)");
    return tags.seconds;
  };
  // libcue says what it did not understand on standard error, in words of
  // its own: while it parses, that goes nowhere (the sheet's error is
  // ours).
  pc::result<track_list> sheet =
      parse_cue_sheet(text, length_of, [](const std::function<void()>& parse) {
        stderr_silenced quiet;
        parse();
      });
  if (!sheet) return sheet.error();
  if (name != "-") c.cover_in_folder(path_beside(name, "."));
  track_list& list = *sheet;
  // The last track's length when its audio file is not there to tell it.
  if (!c.last_length.empty() && !list.tracks.empty()) {
    if (list.tracks.back().seconds < 0) {
      list.tracks.back().seconds = duration_seconds(c.last_length);
      std::erase_if(list.notes, [&](const std::string& n) {
        return n.rfind(list.tracks.back().where + ": no length", 0) == 0;
      });
    }
  }
  return import_songs(list, side, c.plan, l, notes, c.style(), &c.wholes[0]);
}

pc::result<> read_m3u(const std::string& name, const std::string& text, const import_options& c,
                      int side, label_record& l, std::vector<std::string>& notes) {
  pc::result<track_list> playlist =
      parse_playlist(text, [&](const std::string& file, audio_tags& tags) {
        if (!read_audio_tags(path_beside(name, file), tags)) return false;
        c.offer_cover(tags, path_beside(name, file) + " (its picture)");
        return true;
      });
  if (!playlist) return playlist.error();
  if (name != "-") c.cover_in_folder(path_beside(name, "."));
  track_list& list = *playlist;
  // Neither the tags nor #PLAYLIST: name the album: the playlist's name.
  if (list.album.empty() && name != "-") list.album = file_stem(name);
  return import_songs(list, side, c.plan, l, notes, c.style(), &c.wholes[0]);
}

pc::result<> read_dir(const std::string& name, const std::string&, const import_options& c,
                      int side, label_record& l, std::vector<std::string>& notes) {
  std::vector<std::string> skipped;
  pc::result<std::vector<audio_tags>> read = read_audio_folder(name, skipped);
  if (!read) return read.error();
  const std::vector<audio_tags>& files = *read;
  for (const std::string& s : skipped) notes.push_back(":" + s + ": not an audio file TagLib can read; skipped");
  for (const audio_tags& t : files) c.offer_cover(t, name + "/" + t.file + " (its picture)");
  c.cover_in_folder(name);
  pc::result<track_list> songs = songs_from_tags(files);
  if (!songs) return songs.error();
  return import_songs(*songs, side, c.plan, l, notes, c.style(), &c.wholes[0]);
}

// The label's whole first, then the sides, so that a side's list wins over
// the songs of a JSON label.
const std::vector<import_source>& import_sources() {
  static const std::vector<import_source> sources = {
      {"--from-json", "A label as export --format json wrote it", -1, nullptr},
      {"--side-a", "Track list of side A (one song a line)", 0, read_track_list},
      {"--side-b", "Track list of side B", 1, read_track_list},
      {"--tracks", "One track list for both sides (Side A / Side B headings or A1/B1 positions, "
                   "else the tape's fit, else 14 a side)", 2, read_track_list},
      {"--from-cue", "A CUE sheet: its title, performer and tracks", 2, read_cue},
      {"--from-m3u", "An M3U or M3U8 playlist", 2, read_m3u},
      {"--from-dir", "A folder of tagged audio files (FLAC, MP3, Ogg, Opus, M4A, WAV)", 2, read_dir,
       true},
  };
  return sources;
}

// The plan of the command line: the tape, the leader and gaps, and where
// the counter readings come from, or what is wrong.
pc::result<> make_plan(const settings_file& settings, import_options& c) {
  tape_plan& p = c.plan;
  p.leader = c.leader;
  p.gap = c.gap;
  p.balance = c.balance;
  p.force = c.force;
  if (!c.tape.empty())
    if (pc::result<> planned = tape_plan_for(c.tape, c.extra, p); !planned)
      return pc::fail("--tape " + c.tape + ": " + planned.error().why);
  if (c.tape.empty() && (c.extra || c.balance))
    return pc::fail("--extra and --balance go with --tape");
  std::string counter = c.counter.empty() && c.times_as_counter ? "time" : c.counter;
  if (counter.empty()) {
    p.counter = counter_from::list;
  } else if (counter == "time") {
    p.counter = counter_from::time;
  } else if (counter.rfind("deck:", 0) == 0) {
    std::string name = counter.substr(5);
    auto it = settings.decks.find(name);
    if (it == settings.decks.end())
      return pc::fail("--counter " + counter + ": no deck \"" + name +
                      "\" in the settings (zentrov deck list)");
    p.counter = counter_from::deck;
    p.deck = it->second;
    // A counter runs as fast as the reel it counts: a profile is for the
    // tape it was fitted on.
    if (!p.deck.tape.empty() && !p.tape.empty() && p.deck.tape != p.tape)
      return pc::fail("--counter " + counter + ": deck " + name + " was fitted on a " +
                      p.deck.tape + ", not a " + p.tape + " (fit it again with --tape " + p.tape +
                      ")");
  } else {
    return pc::fail("--counter " + counter + ": time or deck:NAME");
  }
  return {};
}

// One --set KEY=VALUE, checked as the editor checks the field, or what is
// wrong, at the key.
pc::result<> apply_set(const std::string& assignment, label_record& l, long_form& whole,
                       std::vector<std::string>& notes) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos) return pc::fail("KEY=VALUE", "--set " + assignment);
  std::string key = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  const label_field* field = nullptr;
  std::string keys;
  for (const label_field& f : label_fields()) {
    if (f.json_path() == key) field = &f;
    if (f.song < 0) keys += (keys.empty() ? "" : ", ") + f.json_path();
  }
  std::string at = "--set " + key;
  if (!field) return pc::fail("no such field (" + keys + ", side_a.songs[0].title ...)", at);
  pc::result<> put = put_field_value(*field, value, l, key, false, true, notes);
  if (!put) return pc::fail(put.error().why, at);
  // The value whole in the long form; a song given anew loses what the
  // source said of its artist and length.
  if (field->song < 0) {
    whole.fields[static_cast<size_t>(field - label_fields().data())] = value;
  } else if (field->kind == field_kind::song) {
    std::vector<long_song>& songs = whole.songs[field->side];
    if (songs.size() <= static_cast<size_t>(field->song))
      songs.resize(static_cast<size_t>(field->song) + 1);
    songs[static_cast<size_t>(field->song)] = {value, {}, -1};
  }
  return {};
}

// The name side A's title gives a label: its letters and digits in
// capitals, squeezed into eight ("RUMOURS"); "LABEL" when it has none.
std::string name_from_title(const label_record& l) {
  std::string base;
  for (unsigned char c : std::string(l.title_a)) {
    if (base.size() == 8) break;
    if (c >= 0x80 || !std::isalnum(c)) continue;
    base += static_cast<char>(std::toupper(c));
  }
  // Never a device's name: DOS would open the device ("CON_.LBL").
  if (is_device_name(base)) base += "_";
  return base.empty() ? "LABEL" : base;
}

// base with ~1, ~2 ... within eight characters until the name is free in
// folder and not among those already chosen.
std::string free_name(const std::string& folder, const std::string& base, const std::string& ext,
                      const std::vector<std::string>& chosen) {
  auto free = [&](const std::string& name) {
    return !name_in_folder(folder, name) &&
           std::none_of(chosen.begin(), chosen.end(),
                        [&](const std::string& c) { return strcasecmp(c.c_str(), name.c_str()) == 0; });
  };
  if (free(base + ext)) return base + ext;
  for (int n = 1; n < 1000000; ++n) {
    std::string tail = "~" + std::to_string(n);
    std::string name = base.substr(0, 8 - tail.size()) + tail + ext;
    if (free(name)) return name;
  }
  return base + ext;
}

// A path without its name's extension ("out/MIX.LBL" → "out/MIX").
std::string path_stem(const std::string& path) {
  size_t dot = path.rfind('.'), slash = path.rfind('/');
  return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path
                                                                                 : path.substr(0, dot);
}

// The album's picture beside the label, with its stem (RUMOURS.JPG beside
// RUMOURS.LBL), where printing finds it; its path, "" when none was
// written. One that cannot be shown, or a picture already there (without
// --force), is said and left.
std::string write_cover(const import_options& c, const std::string& label) {
  if (pc::result<std::shared_ptr<const page::cover_art>> art = page::cover_decode(c.cover.bytes);
      !art) {
    say(c.cover.from + ": " + art.message() + "; no cover written");
    return {};
  }
  bool jpeg = static_cast<unsigned char>(c.cover.bytes[0]) == 0xFF;
  std::string path = path_stem(label) + (jpeg ? ".JPG" : ".PNG");
  struct stat st {};
  if (!c.force && ::lstat(path.c_str(), &st) == 0) {
    say(path + ": exists; the cover from " + c.cover.from + " not written (--force replaces it)");
    return {};
  }
  if (pc::result<> written = pc::replace_with(path, pc::replace_mode::save, c.cover.bytes);
      !written) {
    say(path + ": " + written.error().why);
    return {};
  }
  return path;
}

// The label's long form beside it (RUMOURS.JSON beside RUMOURS.LBL): the
// whole names and the lengths the label file has no room for. One already
// there (without --force) is said and left.
void write_long_form(const import_options& c, const std::string& label, const label_record& l,
                     const long_form& whole) {
  std::string path = path_stem(label) + ".JSON";
  struct stat st {};
  if (!c.force && ::lstat(path.c_str(), &st) == 0) {
    say(path + ": exists; the whole names and lengths not written (--force replaces it)");
    return;
  }
  if (pc::result<> written =
          pc::replace_with(path, pc::replace_mode::save, long_forms_json({l}, {&whole}));
      !written)
    say(path + ": " + written.error().why);
}

int run_import(const settings_file& settings, import_options& c) {
  if (pc::result<> format = song_format_check(c.song_format); !format) {
    say("import: " + format.message());
    return 2;
  }
  if (!c.last_length.empty() && duration_seconds(c.last_length) < 0) {
    say("import: --last-length " + c.last_length + ": a length as M:SS");
    return 2;
  }
  if (pc::result<> plan = make_plan(settings, c); !plan) {
    say("import: " + plan.message());
    return 2;
  }
  // One source of songs for the whole tape, or a list for each side.
  int lists = 0, sides = 0;
  for (size_t k = 0; k < import_sources().size(); ++k) {
    int side = import_sources()[k].side;
    if (c.given[k].empty() || side < 0) continue;
    ++(side == 2 ? lists : sides);
  }
  if (lists > 1 || (lists == 1 && sides > 0)) {
    say("import: one of --tracks, --from-cue, --from-m3u, --from-dir, or --side-a and --side-b");
    return 2;
  }
  // A new label as the program starts one: the owner fill of the options
  // in place.
  std::vector<label_record> labels(1);
  label_clear(&labels[0], 1);
  text_copy_n(labels[0].owner, options_for_commands().ownfill, owner_width);
  std::vector<std::string> notes;
  bool sides_given = false;
  for (size_t k = 0; k < import_sources().size(); ++k) {
    const std::string& file = c.given[k];
    if (file.empty()) continue;
    const import_source& source = import_sources()[k];
    const std::string shown = file == "-" ? "standard input" : file;
    pc::result<std::string> read_file =
        source.folder ? std::string() : read_text_file(file, max_import_bytes);
    if (!worked_or_said(read_file)) return 1;
    const std::string& text = *read_file;
    std::vector<std::string> these;
    pc::result<> read;
    if (source.side < 0) {
      // An array of several labels (as export writes them): a file each.
      std::vector<long_form> wholes;
      pc::result<std::vector<label_record>> all = import_json_labels(text, these, &wholes);
      if (all) {
        labels = std::move(*all);
        c.wholes = std::move(wholes);
      } else {
        read = all.error();
      }
    } else {
      sides_given = true;
      read = source.read(file, text, c, source.side, labels[0], these);
    }
    // A note after its place; a folder's files by their paths
    // ("album/01.flac: ...").
    auto placed = [&](const std::string& n) {
      if (source.folder && n.size() > 1 && n[0] == ':' && n[1] != ' ') return file + "/" + n.substr(1);
      return shown + n;
    };
    if (!read) {
      // What was found on the way may say why.
      for (const std::string& n : these) say(placed(n));
      std::string problem = read.message();
      say(shown + (std::isdigit(static_cast<unsigned char>(problem[0])) ? ":" : ": ") + problem);
      // A value a field cannot hold is the user's to mend, as a --set of it is.
      return read.error().code == EINVAL ? 2 : 1;
    }
    for (const std::string& n : these) notes.push_back(placed(n));
  }
  for (const std::string& assignment : c.set)
    for (size_t i = 0; i < labels.size(); ++i)
      if (pc::result<> set = apply_set(assignment, labels[i], c.wholes[i], notes); !set) {
        say("import: " + set.message());
        return 2;
      }
  if (labels.size() > 1 && sides_given) {
    say("import: a JSON list of several labels takes no --side-a or --side-b");
    return 2;
  }
  if (labels.size() > 1 && !c.out.empty() && c.out.find("%n") == std::string::npos) {
    say("import: several labels: -o needs %n for each label's name");
    return 2;
  }
  // The names: given, with %n for the name side A's title gives, or that
  // name alone; a derived name never replaces a file.
  std::vector<std::string> names;
  for (const label_record& l : labels) {
    std::string out = c.out;
    size_t slash = out.rfind('/');
    std::string folder = slash == std::string::npos ? "" : out.substr(0, slash);
    if (out.empty()) {
      out = free_name("", name_from_title(l), ".LBL", names);
    } else if (size_t at = out.find("%n"); at != std::string::npos) {
      std::string before = out.substr(slash == std::string::npos ? 0 : slash + 1);
      std::string ext = before.substr(before.find("%n") + 2);
      std::string named = free_name(folder, name_from_title(l), ext, names);
      out = (folder.empty() ? "" : folder + "/") + named;
    }
    // Only a name the program itself can open.
    std::string base = out.substr(out.rfind('/') == std::string::npos ? 0 : out.rfind('/') + 1);
    std::string parsed;
    if (!file_name_parse(base.c_str(), parsed) || parsed != base) {
      say(out + ": not a name the program can open (" + file_name_rule + ")");
      return 2;
    }
    struct stat st {};
    if (!c.force && ::lstat(out.c_str(), &st) == 0) {
      say(out + ": exists; --force replaces it");
      return 1;
    }
    names.push_back(out);
  }
  for (const std::string& n : notes) say(n);
  // Never a file the program's own loader would refuse or read otherwise.
  for (size_t i = 0; i < labels.size(); ++i)
    if (!loads_back(labels[i])) {
      say(names[i] + ": not written: the label would not load back as it is");
      return 1;
    }
  // Written as the program saves: a new file beside the old, moved over it
  // once complete.
  for (size_t i = 0; i < labels.size(); ++i)
    if (pc::result<> saved = label_file_save(pc::dos_resolve(names[i].c_str()), labels[i]);
        !saved) {
      say(names[i] + ": " + blank_trimmed(saved.error().why) + " (" +
          pc::replacement_why(saved.error().code) + ")");
      return 1;
    }
  std::string cover;
  if (labels.size() == 1 && !c.cover.bytes.empty()) cover = write_cover(c, names[0]);
  for (size_t i = 0; i < labels.size(); ++i) {
    long_form now = long_form_now(labels[i], c.wholes[i]);
    if (i == 0 && !cover.empty()) now.cover = cover.substr(cover.rfind('/') + 1);
    if (now.adds_to(labels[i])) write_long_form(c, names[i], labels[i], now);
  }
  // A name the user did not give is said.
  if (c.out.empty() || c.out.find("%n") != std::string::npos)
    for (const std::string& n : names) std::printf("%s\n", shown_text(n).c_str());
  return 0;
}

}  // namespace

command import_command_entry() {
  return {"import", "Make a label file from JSON, track lists, CUE sheets, playlists or tagged audio files", [](CLI::App& app) -> command_run {
            auto c = std::make_shared<import_options>();
            c->given.resize(import_sources().size());
            for (size_t k = 0; k < import_sources().size(); ++k)
              app.add_option(import_sources()[k].option, c->given[k], import_sources()[k].help);
            app.add_flag("--times-as-counter", c->times_as_counter, "The same as --counter time");
            app.add_option("--counter", c->counter,
                           "Each song's count: time (its start as MMSS) or deck:NAME (the "
                           "reading of that deck's counter at its start)");
            app.add_option("--tape", c->tape,
                           "C46, C60, C90, C120 or C<minutes>: sides fitted to the tape");
            app.add_option("--extra", c->extra, "Seconds a side holds beyond the tape's length")
                ->check(whole_number(0, 3600));
            app.add_option("--leader", c->leader, "Seconds before a side's first song")
                ->check(whole_number(0, 3600));
            app.add_option("--gap", c->gap, "Seconds between songs")->check(whole_number(0, 600));
            app.add_flag("--balance", c->balance,
                         "Split one list where the sides' lengths come out closest");
            app.add_flag("--force", c->force,
                         "Replace an existing file; leave out what does not fit on the tape");
            app.add_flag("--drop-artist", c->drop_artist,
                         "Song lines of their title alone, never their artist");
            app.add_option("--song-format", c->song_format,
                           "A song line with an artist of its own (a compilation): "
                           "'{title} - {artist}' (the default), '{artist} - {title}' ...")
                ->option_text("FORMAT");
            app.add_flag("--no-heading", c->no_heading,
                         "A track list's first line without a duration stays a song");
            app.add_option("--last-length", c->last_length,
                           "A CUE sheet's last track's length when its audio file is missing")
                ->option_text("M:SS");
            app.add_option("--set", c->set,
                           "KEY=VALUE: a field by its JSON key (owner, tape_id, equalisation, "
                           "side_a.title, side_a.artist, side_a.date as MM/DD/YY, "
                           "side_a.noise_reduction, side_b...), checked as the editor checks it");
            app.add_option("-o", c->out,
                           "The label file to write (an 8.3 name; %n: the name side A's title "
                           "gives); else named from side A's title");
            return [c](const shared_options& shared) {
              if (c->set.empty() && std::all_of(c->given.begin(), c->given.end(),
                                                [](const std::string& g) { return g.empty(); })) {
                say("import: give --from-json, --tracks, --from-cue, --from-m3u, --from-dir, "
                    "--side-a or --side-b");
                return 2;
              }
              return run_import(shared.settings, *c);
            };
          }};
}
