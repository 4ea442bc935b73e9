// Shared helpers: a fresh directory to run the headless program in, its
// printed screen, and an in-process program for unit tests.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "headless/backend.h"
#include "label/label.h"
#include "timing/tape_fit.h"
#include "timing/track_list.h"

namespace testing_support {

// The output of one zentrov-headless run.
struct screen_dump {
  std::vector<std::string> rows;   // 25 UTF-8 lines
  std::vector<std::string> attrs;  // 25 lines of 160 hex digits, with --attrs
  int beeps = -1;
  std::string ended;
  std::string raw;

  // The characters of a row as code points, so columns can be indexed.
  std::u32string cells(int row) const;
  // A piece of a row, as UTF-8.
  std::string text(int col, int row, int width) const;
  int attr(int col, int row) const;
  // Every attribute of a row piece as one hex string ("1B1B70").
  std::string attr_text(int col, int row, int width) const;
  std::string screen() const;  // the whole screen, for failure messages
};

// A fresh directory per scenario, removed afterwards.
class sandbox {
 public:
  sandbox();
  ~sandbox();
  sandbox(const sandbox&) = delete;
  sandbox& operator=(const sandbox&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  void with_help() const;  // the shipped help file, as a user keeps it

  // Runs zentrov-headless in this directory with the script and options;
  // the attributes are always printed.
  // env: "NAME=value ..." put before the program (already quoted).
  screen_dump run(const std::string& script, std::vector<std::string> args = {},
                  const std::string& env = "") const;

 private:
  std::string dir_;
};

// For root, what runs a command as an ordinary user (nobody): setpriv,
// and a state folder of that user's in box (its saved work is kept there,
// gone with the box, not in /tmp/zentrov-UID). Nothing for anyone else.
std::string as_ordinary_user(const sandbox& box);
// zentrov and zentrov-headless where that user may run them: the build's
// own, or, when the build lies where that user may not go (a clone in
// root's home), copies laid out as the package lays them out, with the
// modules, in a folder of the test process's own (gone when it ends).
const std::string& program_for_ordinary_user();
const std::string& headless_for_ordinary_user();

// What the zentrov command did: its exit status, output and errors.
struct outcome {
  int status;
  std::string out, err;
};

// Runs zentrov with args in box (a fresh one when none is given), env
// ("NAME=value ...") before it, its output and errors caught outside box.
outcome zentrov(const std::string& args, const std::string& env = "", const sandbox* box = nullptr);

// Runs the test inside a sandbox directory, as the program runs in the
// user's current directory.
class in_sandbox {
 public:
  in_sandbox();
  ~in_sandbox();
  const sandbox& box() const { return box_; }

 private:
  sandbox box_;
  std::string old_;
};

// The program in this process on the headless PC: every program-wide value
// back at its start, keys from script.
class program {
 public:
  explicit program(const std::string& script = "", pc::headless_config cfg = {});
  ~program();
  void add_keys(const std::string& script);
  // Runs body; true when it returned, false when it stopped waiting for a
  // key after the script was used up.
  bool run(const std::function<void()>& body);
  int beeps() const { return backend_->beeps(); }
  pc::headless_backend& backend() { return *backend_; }
  std::string screen() const;

 private:
  std::unique_ptr<pc::headless_backend> backend_;
};

void reset_program();

// The screen of the in-process program: text (UTF-8) and attributes.
std::string live_text(int col, int row, int width);
int live_attr(int col, int row);
// The hex attributes of a row piece, as screen_dump::attr_text.
std::string live_attrs(int col, int row, int width);

// The label file that a label makes: 70 lines, as the line table gives them.
std::string label_file_text(const label_record& l);

// The screen column where an error box's text starts: the box stands at
// column 50 unless it is too wide to end on the screen.
int error_text_col(const std::string& message);

// The rows of a screen drawn by hand in a test: the expected text padded.
std::string padded(const std::string& utf8, size_t width);

// The bytes the port gets for a label, as View > Print sends them (a
// headless printer capture), with double strike on or off.
std::string printout_of(const label_record& l, int dstrike = 0);

// The bytes of a file ("" when it cannot be read).
std::string file_bytes(const std::string& path);

// The user's options file of the test process (its own settings folder,
// which every program the tests start shares).
std::string user_options_path();
// Takes the user's options file away when it goes: a test that saves one
// leaves the tests after it in the same process none (they expect the
// program's defaults).
struct user_options_taken_after {
  user_options_taken_after() = default;
  user_options_taken_after(const user_options_taken_after&) = delete;
  user_options_taken_after& operator=(const user_options_taken_after&) = delete;
  ~user_options_taken_after();
};

// What a shell command writes on its standard output.
std::string command_output(const std::string& cmd);

// n copies of s ("70" three times: "707070").
std::string repeat(const std::string& s, int n);
// Text over the start of a fixed-width field, leaving the rest of it.
void set_field(char* field, const std::string& text);

// A blank label with the rear label, the end label and the heads of the
// front label filled in as in the worked printout: Pat Doe, tape 0042, Blue
// Train by The Quartet, Night Songs by Various Artists, 03/15/88, Dolby B
// and DBX, 70 uSec. No songs.
label_record example_label();

// A label as a test needs it: blank as the program starts one (or from
// another label), then the fields named, each over the start of its field.
//   label_record l = label_of().title_a("Rumours").song_a(0, "Dreams", "0243");
class label_of {
 public:
  label_of();
  explicit label_of(const label_record& from) : l_(from) {}
  label_of& owner(const std::string& t) { return put(l_.owner, t); }
  label_of& tape_id(const std::string& t) { return put(l_.tape_id, t); }
  label_of& eq(const std::string& t) { return put(l_.eq, t); }
  label_of& title_a(const std::string& t) { return put(l_.title_a, t); }
  label_of& artist_a(const std::string& t) { return put(l_.artist_a, t); }
  label_of& date_a(const std::string& t) { return put(l_.date_a, t); }
  label_of& nr_a(const std::string& t) { return put(l_.nr_a, t); }
  label_of& title_b(const std::string& t) { return put(l_.title_b, t); }
  label_of& artist_b(const std::string& t) { return put(l_.artist_b, t); }
  label_of& date_b(const std::string& t) { return put(l_.date_b, t); }
  label_of& nr_b(const std::string& t) { return put(l_.nr_b, t); }
  // Song k (0 to 13) of a side, its count only when given.
  label_of& song_a(int k, const std::string& title, const std::string& count = {});
  label_of& song_b(int k, const std::string& title, const std::string& count = {});
  operator label_record() const { return l_; }
  const label_record& label() const { return l_; }

 private:
  label_of& put(char* field, const std::string& text);
  label_record l_;
};

// The 93 bytes of an options file with these settings.
std::string options_file_bytes(int color, int dstrike, int idinc, const std::string& ownfill,
                               int port, const std::string& version = "1.00",
                               int end_mark = 0xFFFF);

// Bytes of a string literal that may hold NULs.
template <size_t N>
std::string bytes(const char (&s)[N]) {
  return std::string(s, N - 1);
}

// A JPEG of one colour (RGB, or CMYK as Adobe's programs store it).
std::string jpeg_of(int w, int h, const unsigned char rgb[3], bool cmyk = false);

// A track list or a placement on the tape as the tests look at them: what
// it holds, else what is wrong in error (and, for a placement, what was
// noted either way).
struct list_seen : track_list {
  std::string error;
};
inline list_seen seen(pc::result<track_list> read) {
  list_seen out;
  if (read)
    static_cast<track_list&>(out) = std::move(*read);
  else
    out.error = read.message();
  return out;
}
struct placement : tape_sides {
  std::string error;
  std::vector<std::string> notes;
};
inline placement placed_on(const std::vector<track>& songs, int sides_given,
                           const tape_plan& plan) {
  placement out;
  pc::result<tape_sides> placed = place_on_tape(songs, sides_given, plan, out.notes);
  if (placed)
    static_cast<tape_sides&>(out) = std::move(*placed);
  else
    out.error = placed.message();
  return out;
}

}  // namespace testing_support
