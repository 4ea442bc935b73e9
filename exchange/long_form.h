// A label's long form: what the label file cannot hold. The file keeps the
// PC's fields (30 characters a title, no lengths) byte for byte; beside it
// (RUMOURS.JSON beside RUMOURS.LBL) import writes the same label as JSON
// with each text whole, each song's own artist and length, the album and
// the cover's file name. What prints a typeset card takes a text from it
// only while the label's field is still that text cut as import cuts it,
// so that an edit made since is never undone by an old long form.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "label/label.h"
#include "platform/result.h"

// The most a long form may be: a label's is a few kilobytes.
inline constexpr size_t long_form_most_bytes = 1 << 20;

struct long_song {
  std::string title;   // the song's whole line, as the label's field would hold it uncut
  std::string artist;  // its own artist, "" none named
  int seconds = -1;    // its length, -1 unknown
};

struct long_form {
  // The whole text of each field that is no song's, by its place in
  // label_fields() (none: the label's own text).
  std::vector<std::optional<std::string>> fields;
  std::vector<long_song> songs[2];
  std::string album, cover;

  long_form();
  // Whether it holds anything the label does not: a text the label has cut
  // or changed, a song's artist or length, the album or the cover.
  bool adds_to(const label_record& l) const;
};

// The long form as it now stands for a label: each field's whole text
// where the label's field is that text cut as import cuts it, else the
// label's; each song of the label matched by its place and its cut text
// (a song moved keeps its length; one added or edited has the label's
// text alone). Pure; what was taken is what a card and export show.
long_form long_form_now(const label_record& l, const long_form& f);

// Whether the field at its place in label_fields() holds whole as import
// puts it.
bool field_holds_cut(const label_record& l, size_t field, const std::string& whole);

// The long form's JSON text (the label's JSON with the whole texts and the
// keys the label has not), one label's object or an array of several, and
// a line end; a label without one (null) as its own JSON.
std::string long_forms_json(const std::vector<label_record>& labels,
                            const std::vector<const long_form*>& forms);

// A long form read back, or what is wrong with it. A JSON label of the
// program's own form is one too (its texts the whole ones).
pc::result<long_form> long_form_parse(const std::string& text);

// "4:31", "1:02:03".
std::string length_text(int seconds);
