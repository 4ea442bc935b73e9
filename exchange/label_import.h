// The ways into a label from outside, each a pure function: text in, the
// label changed or a failure that says what is wrong, with notes of what
// was changed on the way (each note starts with its place: ": owner: ...",
// ":3: ...").
#pragma once
#include <string>
#include <vector>

#include "label/label.h"
#include "timing/tape_fit.h"
#include "timing/track_list.h"

struct long_form;

// Every label of a JSON text: one label, or an array of them (as export
// --format json of several writes).
// wholes: each label's long form, its texts as the JSON gave them.
pc::result<std::vector<label_record>> import_json_labels(const std::string& text,
                                                         std::vector<std::string>& notes,
                                                         std::vector<long_form>* wholes = nullptr);
// Songs onto the label: side 0 or 1 a side's own list, side 2 one list for
// both (its side marks, else the plan's tape fit, else its first 14 songs,
// decide). The songs' counts follow the plan's counter; the list's album
// and artist, when it has them, become side A's title and artist.
// Each song's line is made of its title and its own artist by style; a
// list that fills side B too gives side B the album's title and artist.
// whole: the texts as they were before any was cut, each song's artist and
// length, and the album, for the label's long form.
pc::result<> import_songs(const track_list& list, int side, const tape_plan& plan, label_record& l,
                          std::vector<std::string>& notes, const song_style& style = {},
                          long_form* whole = nullptr);
// import_songs of a plain text track list.
pc::result<> import_track_list(const std::string& text, int side, const tape_plan& plan,
                               label_record& l, std::vector<std::string>& notes,
                               bool drop_artist = false, bool heading_line = true,
                               long_form* whole = nullptr);
// Whether the label's file, as the program writes it, loads back as the
// same label: what an import writes must.
bool loads_back(const label_record& l);
