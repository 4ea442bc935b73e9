// What the commands write: files and standard output, in blocks of rows.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

// Writes data to path ("" or "-": standard output).
pc::result<> write_out(const std::string& path, const std::string& data);
// What the command wrote to standard output, all of it there (a full disk,
// a closed file say why).
pc::result<> stdout_written();
// Rows of kilobytes made in a block of their own (the block's room kept
// from one use to the next: no allocation a row) and written to standard
// output from there, after whatever stdio holds: no copy into stdio's
// block, which costs as much as the rows' making.
class row_block {
 public:
  // Where the next row is made, with room for n bytes.
  char* space_for(size_t n) {
    if (size_ - used_ < n) grow(n);
    return bytes_.get() + used_;
  }
  // The row made at space_for() is kept: it ends at end.
  void commit(const char* end) { used_ = static_cast<size_t>(end - bytes_.get()); }
  std::string_view text() const { return {bytes_.get(), used_}; }
  void clear() { used_ = 0; }
  // The block's bytes taken away, for another thread to write out; room
  // (a block given back, or none) put in their place.
  struct bytes {
    std::unique_ptr<char[]> data;
    size_t used = 0, size = 0;
  };
  bytes take(bytes room) {
    bytes out{std::move(bytes_), used_, size_};
    bytes_ = std::move(room.data);
    size_ = bytes_ ? room.size : 0;
    used_ = 0;
    return out;
  }

 private:
  void grow(size_t n);
  std::unique_ptr<char[]> bytes_;
  size_t used_ = 0, size_ = 0;
};

// Says that JSON carries file's name with U+FFFD for its bad bytes, when
// it is no UTF-8.
void say_if_name_lossy(const std::string& file);
