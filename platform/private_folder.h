// Folders of the program's own for the user who runs it (settings, saved
// work): never another user's folder or a link planted in a shared one.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace pc {

// Makes path (its parents as any new folder, itself mode 0700) when it is
// missing. True when it is a real folder (not a symbolic link) owned by
// the user, made private when it was not (group and others lose their
// rights; the user's own stay); else why, at the folder.
result<> private_folder(const std::string& path);

// Whether path is the user's own: there, not a symbolic link, owned by the
// user, a folder (want_folder) or a regular file.
bool own_entry(const std::string& path, bool want_folder);

// The program's folders for saved work, the first that can be made used:
// $XDG_STATE_HOME/zentrov (~/.local/state/zentrov), then
// $XDG_RUNTIME_DIR/zentrov, then /tmp/zentrov-UID. When none of them can
// take a copy, keep_copy makes a folder of its own in /tmp
// (/tmp/zentrov-UID-XXXXXX), which nobody else can own.
std::vector<std::string> recovery_folders();

// The current folder as a path ("" when it cannot be told).
std::string current_folder();
// path as an absolute one: as it is when it is, else in the current folder.
std::string absolute_path(const std::string& path);

}  // namespace pc

namespace pc {

// Writes a new file of the user's own (mode 0600, never through a link,
// never over a file that is there), synced before it returns.
result<> write_new_file(const std::string& path, const std::string& bytes);
// The bytes of a regular file, at most most of them (a link followed
// unless follow_links is false); a failure when it is missing, no regular
// file, unreadable or longer, its code open's own errno (ELOOP for a link
// when links are not followed; EISDIR for no regular file; EFBIG for
// longer).
result<std::string> read_regular_file(const std::string& path, size_t most,
                                      bool follow_links = true);

// The files of a folder ("" this one) named stem and one of exts (".jpg"),
// each in any case as DOS matches names, in the order of exts.
std::vector<std::string> files_named(const std::string& folder, const std::string& stem,
                                     const std::vector<std::string>& exts);
// A file's folder ("" the current one, "/" the root) and its name.
std::pair<std::string, std::string> folder_and_name(const std::string& path);

}  // namespace pc

namespace pc {

enum class settings_file { none, usable };
// Whether the user's settings file at path is to be read: none when it is
// not there; refused (a failure) when it or its folder is a link to a
// folder, another user's, or the file is no regular file (a FIFO would
// hold every start).
result<settings_file> settings_file_check(const std::string& path);

}  // namespace pc

namespace pc {

// A file kept for the user in a numbered folder of its own under the first
// recovery folder that can be used (.../recover/N/NAME), with a note ABOUT
// beside it: its first line the header below, then "KEY VALUE" lines (a
// value's bytes below a blank and % written as %XX).
inline constexpr const char* kept_note_name = "ABOUT";
inline constexpr const char* kept_note_header = "zentrov recovered label";
// A note the program writes is a few short lines and a path; a longer one
// is none of its own (and is not read whole).
inline constexpr size_t kept_note_most = 16 * 1024;
struct kept_copy {
  int number = 0;
  std::string folder, file;
  std::string note;  // where it went and why, when not the state folder
};
// Keeps bytes as name with the note's lines, in the first of the places
// above where the whole copy can be written (a folder that cannot be used
// or a full disk goes on to the next); note says where, when not the first.
result<kept_copy> keep_copy(const std::string& name, const std::string& bytes,
                            const std::vector<std::pair<std::string, std::string>>& about);
// Every block of the open file fd from its start, handed to each in turn
// (which says whether to go on); false when a read or each failed.
bool read_blocks(int fd, const std::function<bool(const char*, size_t)>& each);
// The same of the bytes of the open file from (read from its start, a
// block at a time).
result<kept_copy> keep_copy_of(const std::string& name, int from,
                               const std::vector<std::pair<std::string, std::string>>& about);
// The numbers of kept copies: 1 to kept_copy_most, written in at most
// kept_copy_digits digits; keep_copy makes no other and the list reads
// every one of them.
inline constexpr int kept_copy_most = 999999999;
inline constexpr size_t kept_copy_digits = 9;
// Whether a folder's name is a kept copy's number (1, 2 ... no leading 0).
bool kept_copy_number(const std::string& name, int& n);
// Removes a kept copy's own two files and its folder.
result<> drop_kept_copy(const std::string& folder, const std::string& name);
// The numbers of the kept copies of old bytes that a save of the file at
// from (an absolute path) left when it did not finish.
std::vector<int> unfinished_saves_of(const std::string& from);
// The recovery folders that are there (none made), each the user's own,
// the last places of /tmp among them.
std::vector<std::string> kept_copy_roots();

}  // namespace pc

namespace pc {

// An exclusive lock on a lock file beside path (path + ".lock", made for
// the user alone), held while the object lives: every read-modify-write
// of a settings file takes it, so that two at once never lose one.
class file_lock {
 public:
  ~file_lock();
  file_lock(file_lock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  file_lock& operator=(file_lock&&) = delete;
  file_lock(const file_lock&) = delete;
  file_lock& operator=(const file_lock&) = delete;

 private:
  friend result<file_lock> lock_file(const std::string& path);
  explicit file_lock(int fd) : fd_(fd) {}
  int fd_ = -1;
};
// The lock of path, waited for, or why it cannot be had.
result<file_lock> lock_file(const std::string& path);

}  // namespace pc
