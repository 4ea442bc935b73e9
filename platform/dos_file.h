// DOS files in the current directory, in text or binary mode, and the DOS
// character devices LPT1 and LPT2.
//
// Text mode as DOS did it: a line feed is written as CR LF; on reading every
// CR is dropped and a Ctrl-Z byte ends the file. Names are found without
// regard to case, as on a FAT disk.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace pc {

struct dos_file;
inline constexpr int dos_eof = -1;

// mode: "r", "w", "rb" or "wb". Null on failure.
dos_file* dos_open(const char* name, const char* mode);
// A save of name that never costs the old text: written to a new file
// beside it, which dos_save_close moves over it. Null when the file may not
// be written (read-only, not a regular file) or nothing can be created.
// A symbolic link is followed and its target replaced; the old file's
// permissions, owner and group carry over; a file with more than one hard
// link gets the finished text copied into it, so every link sees it; where
// the folder takes no new file but the file is writable, it is written in
// place.
dos_file* dos_save_open(const char* name, bool text);
// Closes a save; keep: put it in place. 0 when the new text is in place,
// -1 when not (the old file is then as it was, but for a save in place).
int dos_save_close(dos_file* f, bool keep);
int dos_getc(dos_file* f);
size_t dos_read(dos_file* f, void* buf, size_t n);
// Everything from here to the end, as dos_getc would give it byte by byte.
// At most most bytes and one more, so that a caller sees that there was
// more (a 2 GB file under a label's name is not read whole).
std::string dos_read_all(dos_file* f, size_t most = static_cast<size_t>(-1));
int dos_putc(int c, dos_file* f);  // c, or dos_eof on failure
size_t dos_write(dos_file* f, const void* buf, size_t n);
int dos_flush(dos_file* f);  // 0 or -1
// Closes and frees. -1 when anything written to the file was lost.
int dos_close(dos_file* f);
// Frees a handle that was never closed: a save is not put in place and
// what a printer had not yet been sent is dropped (the port ends its
// printout). Whoever owns a handle abandons it when it goes away unclosed,
// so an early return or the end of the program never delivers half a file.
void dos_abandon(dos_file* f);
struct dos_file_abandon {
  void operator()(dos_file* f) const { dos_abandon(f); }
};
using dos_handle = std::unique_ptr<dos_file, dos_file_abandon>;
// Closing an owned handle, which then holds none.
inline int dos_close(dos_handle& f) { return dos_close(f.release()); }
inline int dos_save_close(dos_handle& f, bool keep) { return dos_save_close(f.release(), keep); }
// Whether the disk answers; when not, the critical-error handler has been
// asked, as DOS asks it, and errno is EIO.
bool dos_medium_ready();
// A file call of the port's that failed with err, as DOS takes it: a disk
// that failed raises the critical error.
void dos_failed(int err);
long dos_tell(dos_file* f);
int dos_seek(dos_file* f, long offset);
// Where a settings file of the user's lives wherever the program runs:
// $XDG_CONFIG_HOME/zentrov/NAME, else ~/.config/zentrov/NAME; "" when the
// environment names neither.
std::string user_config_path(const char* name);
// Makes the folder user_config_path puts files in (and its parents), the
// folder itself private to the user (0700); true when it is there.
bool make_user_config_folder();
// That folder ($XDG_CONFIG_HOME/zentrov, ~/.config/zentrov; "" for none).
std::string user_config_folder();

// The access test: mode 0 exists, 2 writable, 4 readable. 0 or -1.
int dos_access(const char* name, int mode);
// A regular file of that name is there (not a folder, FIFO or device).
bool dos_is_file(const char* name);
// Function 19h: 0 = A, 1 = B, 2 = C.
int dos_current_drive();
// The name as the disk has it when it differs only in case, else name.
std::string dos_resolve(const char* name);

}  // namespace pc
