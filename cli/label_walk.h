// Every label of a collection, loaded and handed on: one at a time, or on
// threads with the results in the files' order.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/labels.h"
#include "label/label.h"

using label_action = std::function<void(const std::string&, const label_record&)>;

// Loads each file with the program's loader and calls each for those that
// load, one at a time (a collection of 100,000 never sits in memory at
// once); failures are said and counted; a progress line on a terminal.
void for_each_loaded(const std::vector<std::string>& files, int& status, const label_action& each);
// Calls each with every label the paths stand for (no paths: this folder).
void for_each_label(const std::vector<std::string>& paths, bool recursive, int& status,
                    const label_action& each);


// How many files for_each_in_order has in hand at once: a work's results
// are kept in slots 0 ... in_order_batch - 1.
inline constexpr size_t in_order_batch = 1024;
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
// given, sees the files' names before any is read; chunk_said(k), when
// given, runs on this thread once every file of the chunk in place k has
// been emitted, before the chunk's slots are read into again.
void for_each_in_order(
    const std::vector<std::string>& paths, bool recursive, int jobs, int& status,
    const slot_look& look,
    const std::function<void(size_t, const std::string&, const label_record&)>& work,
    const std::function<void(size_t)>& emit,
    const std::function<void(const label_names&)>& before = {},
    const std::function<void(size_t)>& chunk_said = {});
