// The one way the program writes a file anew (label files, the options,
// exports, file and PDF printer destinations): the new text goes to a file
// beside the old one and takes its place only when complete, so a full
// disk or a crash never costs the old file.
#pragma once
#include <string>

#include "platform/result.h"

namespace pc {

enum class replace_mode {
  // A label or options file: where the folder takes no new file but the
  // file may be written, it is written in place.
  save,
  // A printout or an export: never truncated in place; a device, FIFO or
  // socket under the name is written into (as asked: -o /dev/stdout).
  output,
};

// A symbolic link in a folder another user may change (theirs, or one
// their group or everyone may write, /tmp among them) that belongs neither
// to the user nor to root: never followed, whatever the kernel's
// protected_symlinks says, since the program resolves links itself.
inline constexpr int refused_link = 0x10001;
// Why, in words: strerror, or the words for refused_link.
std::string replacement_why(int err);

struct file_replacement {
  int slot = -1;       // where the temporary file's name is kept for a signal
  std::string target;  // the file itself, symbolic links followed
  std::string temp;    // the new file beside it; "" when written directly
  int fd = -1;         // where to write; the caller closes it
  bool keep_links = false;  // target has more than one name: copied into
  // Written over in place (a folder that takes no new file): the new text
  // is kept in memory (buffer) until it is whole, then written over the
  // file and the file cut to its length.
  bool in_place = false;
  int buffer = -1;
  // The file itself, opened without following a link and checked to be the
  // one that was looked at: a copy into it or a write over it goes there,
  // whatever the name stands for by then.
  int checked = -1;
  // The new file while it has no name (O_TMPFILE, open to read and write),
  // where the file system makes one: named (temp) only as it takes the
  // target's place, so that no kill, not even SIGKILL, leaves it behind.
  // -1: temp is a file with its name from the start.
  int anonymous = -1;
};

// Opens a replacement for path, or fails with the errno of why not as its
// code (EISDIR for a folder or, in save mode, anything but a regular file;
// EACCES for a file the user may not write; refused_link for a symbolic
// link of another user in a shared folder; ESTALE when the file changed
// under its name while it was opened). A path that names an open descriptor
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is written into that
// descriptor. Before a file is written over in place or copied into, its
// old bytes are kept in the user's recovery folder until the new ones are
// on the disk (zentrov recover lists a copy a crash left).
// The new file gets the old one's permissions, and its owner and group
// where the process may give them.
result<> replacement_open(const std::string& path, replace_mode mode, file_replacement& r);
// Once r.fd is written, synced and closed: puts the new text in place
// (keep), or drops it; a failure's code is the errno of what failed. The
// temporary file is gone either way but where a copy into a linked file
// failed.
result<> replacement_finish(file_replacement& r, bool keep);
// Whether replacement_open would succeed, without touching the target.
result<> replacement_possible(const std::string& path, replace_mode mode);

// The temporary files of replacements not yet finished removed, with
// unlink(2) alone: for a handler of a signal that ends the program.
void remove_unfinished_replacements();
// SIGINT, SIGTERM and SIGHUP end the program as they would, but first
// remove the temporary files of replacements not yet finished (for the
// commands; the full-screen program's own handler does the same).
void end_signals_remove_replacements();

// An open replacement given all of data: written, synced, closed and put
// in place (or dropped when the write failed); a failure's code is the
// errno of what failed.
result<> replacement_write(file_replacement& r, const std::string& data);
// The whole replacement at once: replacement_open, then replacement_write.
result<> replace_with(const std::string& path, replace_mode mode, const std::string& data);

// The descriptor a path names (/dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N); -1 for any other path.
int descriptor_of(const std::string& path);

// Writes all of data to fd (through EINTR and short writes).
bool write_all(int fd, const void* data, size_t n);

}  // namespace pc
