// The ways into a label from outside, each a pure function: text in, the
// label changed, "" or what is wrong out, with notes of what was changed on
// the way (each note starts with its place: ": owner: ...", ":3: ...").
#pragma once
#include <string>
#include <vector>

#include "label/label.h"

// A label as export --format json writes it (an array of one is that one).
std::string import_json(const std::string& text, label_record& l, std::vector<std::string>& notes);
// Every label of a JSON text: one label, or an array of them (as export
// --format json of several writes).
std::string import_json_labels(const std::string& text, std::vector<label_record>& out,
                               std::vector<std::string>& notes);
// A side's songs (side 0 or 1) from a track list, one song a line; side 2:
// one list for both sides (its "Side A" / "Side B:" headings, else its
// first 14 songs, decide).
std::string import_track_list(const std::string& text, bool times_as_counter, int side,
                              label_record& l, std::vector<std::string>& notes,
                              bool drop_artist = false);
// Whether the label's file, as the program writes it, loads back as the
// same label: what an import writes must.
bool loads_back(const label_record& l);
