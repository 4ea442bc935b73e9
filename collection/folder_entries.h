#pragma once

#include <functional>

// One entry of a folder, as the kernel lists it.
struct folder_entry {
  const char* name;    // ends with a NUL
  unsigned char type;  // DT_REG, DT_DIR, DT_UNKNOWN, ...
};

// In how many ranges at once the folder open at fd is best read: 1,
// unless it is a big folder with a hash index on ext4 (where an entry's
// offset is its name's hash, and a seek to a hash lists from there on)
// and the process may run on more than one core.
unsigned folder_parts(int fd);

// Gives each entry of the folder open at fd (its offset at the start) to
// each, in the order read. With parts > 1 the folder is read in that many
// ranges of its offsets at once, a thread a range, and this thread gives
// what they read. The ranges must be seen to meet: each but the last read
// up to an entry of the next, their offsets never going back. Where they
// do not (offsets that are no hashes), undo is called to take back all
// that was given, and this thread reads the folder from its start alone.
// True when the folder was read in ranges. A read that fails ends the
// folder there, as readdir does.
bool each_folder_entry(int fd, unsigned parts, const std::function<void(const folder_entry&)>& each,
                       const std::function<void()>& undo);
