// Every label of a collection, loaded and handed on: one at a time, or on
// threads with the results in the files' order.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "collection/labels.h"
#include "collection/output.h"
#include "label/label.h"

using label_action = std::function<void(const std::string&, const label_record&)>;

// Loads each file with the program's loader and calls each for those that
// load, one at a time (a collection of 100,000 never sits in memory at
// once); failures are said and counted; a progress line on a terminal.
void for_each_loaded(const std::vector<std::string>& files, int& status, const label_action& each);
// Calls each with every label the paths stand for (no paths: this folder).
void for_each_label(const std::vector<std::string>& paths, bool recursive, int& status,
                    const label_action& each);


// How many files for_each_in_order has in hand at once (at most; its
// window): a work's results are kept in slots 0 ... window - 1. On a
// machine busy with other work a reader is often off its core for a
// while, and the others read on past its chunk only as far as the window
// reaches: 8,192 files are a few milliseconds of reading, about what a
// busy core keeps a thread waiting (100,000 labels beside 30 busy loops
// on 15 cores: 0.24 s, against 1.0 s with 1,024).
inline constexpr size_t in_order_batch = 8192;
// They are read in chunks of in_order_chunk files, each chunk in order by
// one thread: chunk k holds slots k * in_order_chunk and on.
inline constexpr size_t in_order_chunk = 32;
// The threads list and find read on by default: one a core the process
// may run on (past four, one fewer: the writer's), at most 16.
int default_jobs();
// What a look at a file's text, before it is decoded, says (text_seen),
// on any thread, with the file's slot and a buffer of the thread's own.
using slot_look =
    std::function<text_seen(size_t slot, const std::string& file, std::string_view text, std::string& scratch)>;
// for_each_label on jobs threads (0: default_jobs, and 64 when the files
// come from the disk rather than the page cache): look, when given,
// sees each file's text first; work(slot, file, label) runs on any of them
// for each file that loads and the look (if any) wants decoded, and
// emit(slot) on this thread in the files' order for every file that
// loaded, with every message said in that order too. look and work must
// only touch their slot, or what their chunk alone has. before, when
// given, sees the files' names before any is read, and says whether a
// progress line is wanted (not when the rows themselves come out on the
// terminal as they are read); chunk_said(k), when given, runs on this
// thread once every file of the chunk in place k has been emitted, before
// the chunk's slots are read into again; before_saying, when given, runs
// before a file's message is said (so that the rows before it are out
// first).
void for_each_in_order(
    const std::vector<std::string>& paths, bool recursive, int jobs, int& status,
    const slot_look& look,
    const std::function<void(size_t, const std::string&, const label_record&)>& work,
    const std::function<void(size_t)>& emit,
    const std::function<bool(const label_names&)>& before = {},
    const std::function<void(size_t)>& chunk_said = {}, size_t window = in_order_batch,
    const std::function<void()>& before_saying = {});
// Rows of output made by the thread that reads a file, each in the block
// of its file's chunk, and written to standard output a chunk at a time
// from there (write, as for_each_in_order's chunk_said), after whatever
// stdio holds. With parted, every row begins with the comma that parts it
// from the one before (JSON's ",\n"), and the first of all is written
// without it. The writing itself is done by a thread of its own, a
// chunk's block handed over whole (no copy): the thread that puts the
// rows in order never waits for a write.
class chunk_rows {
 public:
  explicit chunk_rows(bool parted);
  ~chunk_rows();
  chunk_rows(const chunk_rows&) = delete;
  chunk_rows& operator=(const chunk_rows&) = delete;
  // The block of the chunk slot is in.
  row_block& of(size_t slot) { return blocks_[slot / in_order_chunk]; }
  // The rows of chunk k handed to the writer, its block emptied.
  void write(size_t k) { write_block(blocks_[k]); }
  // The same for rows made in a block of the caller's.
  void write_block(row_block& block);
  // Whether a row has been written.
  bool any() const { return any_; }
  // Every row handed over written: before anything else goes through stdio.
  void drain();
  // Everything written, stdio's too (a full disk, a closed file say why).
  pc::result<> written();

 private:
  struct writer;
  row_block blocks_[in_order_batch / in_order_chunk];
  bool parted_, any_ = false;
  std::unique_ptr<writer> writer_;
};
