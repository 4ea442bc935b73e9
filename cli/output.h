// What the commands write: files and standard output, file names in JSON.
#pragma once
#include <string>
#include <vector>

#include "platform/result.h"

// Writes data to path ("" or "-": standard output).
pc::result<> write_out(const std::string& path, const std::string& data);
// What the command wrote to standard output, all of it there (a full disk,
// a closed file say why).
pc::result<> stdout_written();
// Rows of kilobytes written to standard output from the strings they were
// made in, without a copy into stdio's block (which costs as much as the
// rows' making): each row taken over (the caller gets a used string back,
// with its room), handed to the kernel a few dozen at a time in one
// writev, after whatever stdio holds.
class stdout_rows {
 public:
  // Takes row (leaving a string with room in its place).
  void add(std::string& row);
  // Everything taken written out.
  void flush();
  // What flush could not write, when something failed.
  pc::result<> written() const;

 private:
  std::vector<std::string> held_, spare_;
  size_t bytes_ = 0;
  int failed_ = 0;  // the errno of the first write that failed
};

// A file's name as a JSON string, with U+FFFD for bytes that are no UTF-8
// (the caller says so, as say_if_name_lossy does).
std::string json_name(const std::string& file);
// Says that JSON carries file's name with U+FFFD for its bad bytes, when
// it is no UTF-8.
void say_if_name_lossy(const std::string& file);
