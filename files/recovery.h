// Labels kept when the program was ended from outside (a closed terminal,
// SIGHUP, SIGTERM, Ctrl+C) with changes not saved: each in a numbered
// folder of its own under the user's state folder, a label file under
// the label's own name with a note beside it of when, where from and what
// changed. "zentrov recover" lists them and puts them back.
#pragma once
#include <string>
#include <vector>

#include "platform/result.h"

struct label_record;

struct recovery_entry {
  int number = 0;
  std::string folder;  // .../recover/N
  std::string file;    // .../recover/N/NAME.LBL
  std::string name;    // NAME.LBL
  std::string when;    // 2026-12-25 14:29:36
  std::string origin;  // the label's own file; "" for a label never saved
  std::string changed;  // "owner, side A song 3"
  // The bytes the label's own file had then, as a digest ("" when there
  // was none): a file that differs now has changed since.
  std::string origin_digest;
  std::string problem;  // "": usable; else why it is skipped
  // A label the program kept (true), or a file's old bytes kept while a save
  // wrote over it (put back as they are).
  bool label = true;
  // A numbered folder of the user's own (a damaged one may be discarded).
  bool own = false;
  // Of one just kept: where it went when the state folder could not be
  // used, and why; "" else.
  std::string note;
};

// Keeps now (which was before when last saved or loaded, from origin) in
// a new numbered folder; when is the local time in words. The entry's note
// says where it went when the state folder could not be used, and why.
pc::result<recovery_entry> recovery_keep(const label_record& now, const label_record& before,
                                         const std::string& origin, const std::string& when);

// Keeps the editor's label, changed since it was last saved or loaded, as
// a new entry, and says after the screen where it went ("the <what> is
// kept as ...; "zentrov recover N" puts it back") or why it could not be
// kept. Nothing when it is unchanged.
void recovery_keep_current(const char* what);

// Every kept label, oldest first; damaged ones (a file missing, a foreign
// file, a link) with their problem set.
std::vector<recovery_entry> recovery_list();
// The usable kept labels (not old bytes of a save) that no start of the
// program has offered yet, oldest first; each is marked offered, so that
// none is offered twice.
std::vector<recovery_entry> recovery_take_new();
// How many usable ones wait.
int recovery_waiting();

// The fields that differ between two labels, in words ("owner, side A
// song 3"), at most a few named.
std::string label_changes(const label_record& now, const label_record& before);

// A digest of a file's bytes ("" when it is not there or no regular file).
std::string file_digest(const std::string& path);

// Removes a kept label's folder (its own files only).
pc::result<> recovery_remove(const recovery_entry& e);
