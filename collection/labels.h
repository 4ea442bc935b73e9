// Label files for the commands: found in folders and loaded with the
// program's loader.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "label/label.h"
#include "platform/result.h"

// What a quick load found.
struct quick_load {
  pc::result<> loaded;   // else the loader's words (trimmed), at the file
  bool utf8 = false;     // the file was UTF-8 text turned into the code page
  bool skipped = false;  // the look said no: the label was not decoded
  bool done = false;     // the look did what the label was wanted for
  bool from_disk = false;  // the file was not in the page cache
};
// What a look at a label's text (code page 437, as the loader reads it;
// carriage returns still in it, which are no part of any field) says.
enum class text_seen {
  decode,      // decode the label
  skip,        // nothing wanted of it (it is still checked: a file that would
               // not load is said)
  skip_loads,  // nothing wanted of it, and the look checked that it loads
  done,        // the look has done with it; it checked that the text loads
};
using text_look = std::function<text_seen(std::string_view text)>;
// The bytes load_label_quick reads a file into: room that stays from file
// to file, its pages touched only as reads fill them (each reader holds
// 64 KB of it, of which a label uses one page). It also holds the folder
// the last file was opened in, so that the files of one folder are opened
// by its descriptor, not by walking the whole path each time. One reader
// owns it (state of the reader's own, not of its thread: a thread_local
// with a destructor in a module that is loaded at run time trips
// LeakSanitizer's walk of the threads as the process ends).
class file_buffer {
 public:
  file_buffer() = default;
  file_buffer(const file_buffer&) = delete;
  file_buffer& operator=(const file_buffer&) = delete;
  ~file_buffer();
  // Opens path, by the folder's descriptor when the last file was in the
  // same folder.
  int open_in_folder(const std::string& path, int flags);
  // At least n bytes.
  char* room(size_t n) {
    if (n > size_) {
      bytes_ = std::make_unique_for_overwrite<char[]>(n);
      size_ = n;
    }
    return bytes_.get();
  }
  char* data() const { return bytes_.get(); }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  std::string folder_;
  int folder_fd_ = -1;
};
// A label file loaded as File > Load loads it (a regular file, a bare name
// found in any case, read as DOS text), in four system calls a file (open,
// fstat, read, close; three when the folder said it is a regular file),
// with no PC set up: the same label, and the loader's words when it does
// not load ("Unexpected eof encountered."). look, when given, sees the
// label's text first, and says what becomes of it. buffer is the caller's,
// kept from file to file.
quick_load load_label_quick(const std::string& path, label_record& out, file_buffer& buffer,
                            const text_look* look = nullptr, bool known_regular = false);

// Whether folder ("" for this one) holds a file of that name in any case,
// as the program's DOS lookup finds it.
bool name_in_folder(const std::string& folder, const std::string& name);

// The label files of a collection, held as a million of them can be: the
// names of each folder side by side in one block, a folder's path once.
class label_names {
 public:
  size_t size() const { return at_.size(); }
  bool empty() const { return at_.empty(); }
  // The path of file i ("folder/NAME.LBL", or the path as given).
  void path(size_t i, std::string& out) const;
  // Fetches the names of files first ... last - 1 into the cache at once
  // (each one's miss waits for none of the others'), for a run of path().
  void fetch(size_t first, size_t last) const;
  std::string path(size_t i) const {
    std::string s;
    path(i, s);
    return s;
  }
  // Whether the folder's listing said file i is a regular file.
  bool regular(size_t i) const { return flags(at_[i]) & regular_flag; }

  // Adds a folder's names (each "NAME.LBL" within it; folder "" for paths
  // given as they are) in the order they come; sort_folder sorts the
  // folder's names by their bytes.
  void begin_folder(const std::string& folder);
  // A failure when the name cannot be kept: longer than 255 bytes, more
  // names than fit, or no memory for them.
  pc::result<> add(const char* name, size_t length, bool regular = false);
  void sort_folder();
  // What add has added since marked() (of the folder begun last) taken
  // back.
  struct mark {
    size_t names, blocks;
    uint32_t used;
  };
  mark marked() const;
  void drop_to(const mark& m);

 private:
  // Each name is its length (a byte: a file name has at most 255), a byte
  // of flags and its bytes; the 8 bytes after the last name of a block are
  // there and zero, so that 8 bytes can be read from any name.
  const char* name(uint32_t at) const { return blocks_[at >> block_bits].get() + (at & block_mask) + 2; }
  size_t length(uint32_t at) const {
    return static_cast<unsigned char>(blocks_[at >> block_bits][at & block_mask]);
  }
  unsigned flags(uint32_t at) const {
    return static_cast<unsigned char>(blocks_[at >> block_bits][(at & block_mask) + 1]);
  }
  static constexpr unsigned regular_flag = 1;

  // Names in blocks that never move (no copy of them all when one more
  // comes); a name is found by its block and its place in it. A block is
  // a huge page's size and place, and past the first one is asked to be
  // one (the first too, once a quarter full): names are read in their
  // sorted order, anywhere in the blocks, and a million of them in small
  // pages missed the TLB on nearly every name.
  static constexpr int block_bits = 21;
  static constexpr uint32_t block_size = 1u << block_bits, block_mask = block_size - 1;
  struct block_unmap {
    void operator()(char* block) const;
  };
  std::vector<std::unique_ptr<char[], block_unmap>> blocks_;
  uint32_t used_ = block_size;  // of the last block
  std::vector<uint32_t> at_;    // each file's name
  struct run {
    size_t first;  // the folder's first file
    std::string folder;
  };
  std::vector<run> runs_;
};

// The cores this process may run on (taskset, a container's CPU set), not
// the machine's.
unsigned usable_cores();

// The label files a list of paths stands for: a file given by name
// whatever its name, a folder's *.LBL files (any case), with recursive its
// subfolders' too; sorted by name within each folder (on the cores the
// process has). Paths that are neither go to problems.
label_names label_names_in(const std::vector<std::string>& paths, bool recursive,
                           std::vector<std::string>& problems);
