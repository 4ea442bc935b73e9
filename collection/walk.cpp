#include "collection/walk.h"

#include <malloc.h>
#include <sched.h>
#include <stdio_ext.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "collection/voice.h"

namespace {

// What the loading of a file says: that it was UTF-8 turned into the code
// page, or why it did not load (status 1). True when it loaded.
bool said_load(const std::string& file, const quick_load& r, int& status) {
  if (r.utf8 && r.loaded)
    say(file + ": read as UTF-8 text (a text editor's) and turned into code page 437");
  if (r.loaded) return true;
  say(r.loaded.message());  // at the file
  status = 1;
  return false;
}

}  // namespace

void for_each_loaded(const std::vector<std::string>& files, int& status, const label_action& each) {
  progress bar(files.size());
  label_record label;
  file_buffer buffer;
  for (size_t i = 0; i < files.size(); ++i) {
    if (said_load(files[i], load_label_quick(files[i], label, buffer), status)) each(files[i], label);
    bar.step(i + 1);
  }
}

namespace {

// The label files paths stand for (none: this folder), what is not there
// said.
label_names label_names_said(const std::vector<std::string>& paths, bool recursive, int& status) {
  std::vector<std::string> problems;
  label_names files =
      label_names_in(paths.empty() ? std::vector<std::string>{"."} : paths, recursive, problems);
  for (const std::string& p : problems) {
    say(p);
    status = 1;
  }
  return files;
}

std::vector<std::string> label_files_said(const std::vector<std::string>& paths, bool recursive,
                                          int& status) {
  label_names names = label_names_said(paths, recursive, status);
  std::vector<std::string> files(names.size());
  for (size_t i = 0; i < names.size(); ++i) names.path(i, files[i]);
  return files;
}

}  // namespace

int default_jobs() {
  // A reader a core. On a few cores the thread that writes mostly waits
  // for them; past four it has as much to do as a reader and a core of
  // its own (15 readers on 15 cores take twice as long as 14: the one that
  // writes waits for a core).
  unsigned cores = usable_cores();
  return static_cast<int>(std::clamp(cores > 4 ? cores - 1 : cores, 1u, 16u));
}

void for_each_in_order(
    const std::vector<std::string>& paths, bool recursive, int jobs, int& status,
    const slot_look& look,
    const std::function<void(size_t, const std::string&, const label_record&)>& work,
    const std::function<void(size_t)>& emit, const std::function<bool(const label_names&)>& before,
    const std::function<void(size_t)>& chunk_said, size_t window,
    const std::function<void()>& before_saying) {
  label_names files = label_names_said(paths, recursive, status);
  bool progress_wanted = before ? before(files) : true;
  progress bar(progress_wanted ? files.size() : 0);
  // A window of `window` files in chunks: the workers take the next
  // chunk as long as it is within the window, this thread says what each
  // file gave in order and moves the window on a chunk at a time (one
  // wake-up a chunk, not a file).
  constexpr size_t chunk = in_order_chunk;
  window = std::clamp<size_t>(window / chunk * chunk, chunk, in_order_batch);
  size_t chunks = window / chunk;
  struct slot_state {
    std::string path;
    quick_load r;
  };
  std::vector<slot_state> loaded(window);
  std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[chunks]);
  // Which time round the window each of its places is free for: chunk c
  // may be read into place c % chunks in round c / chunks. A reader waits on
  // its place alone, so that moving the window on wakes the one reader
  // that waits for it, not all of them.
  std::unique_ptr<std::atomic<size_t>[]> free_round(new std::atomic<size_t>[chunks]);
  for (size_t k = 0; k < chunks; ++k) {
    ready[k] = false;
    free_round[k] = 0;
  }
  std::atomic<size_t> next{0};  // in chunks
  size_t total_chunks = (files.size() + chunk - 1) / chunk;
  struct reader_state {
    label_record label;
    file_buffer buffer;
    std::string scratch;
    unsigned read = 0, from_disk = 0;  // of the last 64 files
    unsigned cold_runs = 0;            // runs of 64 that came from the disk
  };
  // Readers: as asked, or a core each; when the files come from the disk
  // (not the page cache), more, up to extra_readers in all: a disk serves
  // many reads at once, and readers waiting for it use no core (on 15
  // cores and a cold cache 64 readers take 0.8 of the time 14 take, on 2
  // cores 0.8 of what 16 take).
  constexpr int extra_readers = 64;
  bool jobs_given = jobs > 0;
  int threads = jobs_given ? std::clamp(jobs, 1, 256) : default_jobs();
  if (files.size() < 64) threads = 1;
  bool one_thread = jobs_given ? threads == 1 : files.size() < 64;
  bool may_grow = !jobs_given;
  // On one core this thread reads too, as long as the files come from
  // the cache: a reader beside it would only hand each chunk over, a
  // switch of the core each time. From the disk, readers are started
  // for the rest (cold).
  bool reads_here = one_thread || threads == 1;
  std::atomic<bool> grown{one_thread}, cold{false};
  std::mutex extra_lock;
  std::vector<std::thread> extra;
  std::function<void()> grow;  // more readers, once
  auto read = [&](size_t i, reader_state& own) {
    size_t slot = i % window;
    slot_state& s = loaded[slot];
    // One pointer captured: the function holds it in place, with no
    // allocation a file.
    struct look_at {
      const slot_look& look;
      size_t slot;
      slot_state& s;
      reader_state& own;
    } at{look, slot, s, own};
    text_look seen = [a = &at](std::string_view text) {
      return a->look(a->slot, a->s.path, text, a->own.scratch);
    };
    s.r = load_label_quick(s.path, own.label, own.buffer, look ? &seen : nullptr, files.regular(i));
    // It is the disk, not a file now and then, when nearly every one of
    // 64 files came from it, twice running.
    own.from_disk += s.r.from_disk;
    if (++own.read == 64) {
      own.cold_runs = own.from_disk >= 56 ? own.cold_runs + 1 : 0;
      if (own.cold_runs >= 2 && may_grow && !grown.exchange(true)) {
        if (reads_here)
          cold = true;
        else
          grow();
      }
      own.read = own.from_disk = 0;
    }
    if (s.r.loaded && !s.r.skipped && !s.r.done) work(slot, s.path, own.label);
  };
  // A chunk's names are fetched at once, and its paths made, before the
  // first of its files is read: a million names, sorted, lie anywhere in
  // their blocks, and fetched one by one between the reads each was a
  // wait for memory.
  auto paths_of = [&](size_t c) {
    size_t first = c * chunk, last = std::min(files.size(), (c + 1) * chunk);
    files.fetch(first, last);
    for (size_t i = first; i < last; ++i) files.path(i, loaded[i % window].path);
  };
  auto worker = [&] {
    // A file table of this thread's own: every open and close of the
    // others would otherwise wait for the one lock of the process's table.
    // (ThreadSanitizer keeps one table for the process and would take the
    // same number in two tables for one descriptor.)
#if !defined(__SANITIZE_THREAD__)
    ::unshare(CLONE_FILES);
#endif
    reader_state own;
    for (size_t c; (c = next.fetch_add(1)) < total_chunks;) {
      std::atomic<size_t>& free_for = free_round[c % chunks];
      for (size_t l = free_for.load(std::memory_order_acquire); l != c / chunks;
           l = free_for.load(std::memory_order_acquire))
        free_for.wait(l, std::memory_order_acquire);
      paths_of(c);
      for (size_t i = c * chunk; i < std::min(files.size(), (c + 1) * chunk); ++i) read(i, own);
      ready[c % chunks].store(true, std::memory_order_release);
      ready[c % chunks].notify_one();
    }
  };
  grow = [&] {
    std::lock_guard<std::mutex> hold(extra_lock);
    try {
      for (int t = threads; t < std::max(threads, extra_readers); ++t) extra.emplace_back(worker);
    } catch (const std::system_error&) {
      // No more threads to be had: the readers there are read on.
    }
  };
  auto say_in_order = [&](size_t i) {
    size_t slot = i % window;
    const quick_load& r = loaded[slot].r;
    if (before_saying && (r.utf8 || !r.loaded)) before_saying();
    if (said_load(loaded[slot].path, r, status) && !r.skipped) emit(slot);
    bar.step(i + 1);
  };
  // This thread alone, from chunk c on: each file read, then said, a
  // chunk at a time, until the files are found to come from the disk
  // (while_warm) or all are read. The chunk it stopped at.
  auto read_here = [&](size_t c, bool while_warm) {
    reader_state own;
    for (; c < total_chunks && !(while_warm && cold); ++c) {
      paths_of(c);
      for (size_t i = c * chunk; i < std::min(files.size(), (c + 1) * chunk); ++i) {
        read(i, own);
        say_in_order(i);
      }
      if (chunk_said) chunk_said(c % chunks);
    }
    return c;
  };
  size_t first_chunk = 0;  // the first the readers read
  if (reads_here) {
    first_chunk = read_here(0, true);
    if (first_chunk == total_chunks) return;
    // The rest on readers, as many as the disk can serve at once. Each
    // place of the window is free for the first chunk from here that
    // goes into it.
    next = first_chunk;
    for (size_t k = 0; k < chunks; ++k)
      free_round[k] = (first_chunk + (k + chunks - first_chunk % chunks) % chunks) / chunks;
    threads = std::max(threads, extra_readers);
  }
  // jobs readers; this thread only says what they read.
  // The readers' rows are made in blocks that the writer gives back to
  // whichever reader comes next: a malloc arena of each reader's own
  // (glibc's default, up to eight a core) would hold a megabyte each of
  // blocks that moved on. A reader allocates little; with four, the
  // bench's times stayed what they were.
  ::mallopt(M_ARENA_MAX, 4);
  std::vector<std::thread> pool;
  try {
    for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
  } catch (const std::system_error&) {
    // As many as there are to be had: the ones there read it all; with
    // none, this thread.
  }
  if (pool.empty()) {
    may_grow = false;
    read_here(first_chunk, false);
    return;
  }
  for (size_t c = first_chunk; c < total_chunks; ++c) {
    std::atomic<bool>& r = ready[c % chunks];
    while (!r.load(std::memory_order_acquire)) r.wait(false, std::memory_order_acquire);
    for (size_t i = c * chunk; i < std::min(files.size(), (c + 1) * chunk); ++i) say_in_order(i);
    if (chunk_said) chunk_said(c % chunks);
    r.store(false, std::memory_order_relaxed);
    free_round[c % chunks].store(c / chunks + 1, std::memory_order_release);
    free_round[c % chunks].notify_one();
  }
  for (std::thread& t : pool) t.join();
  // Every reader that could start one has ended.
  for (std::thread& t : extra) t.join();
}

// The thread that writes the rows out: blocks in the order they were
// handed over, each given back for a reader to fill again.
struct chunk_rows::writer {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<row_block::bytes> queue;
  std::vector<row_block::bytes> spare;
  size_t queued = 0;   // bytes handed over and not yet written
  bool busy = false;   // a block is being written
  bool ending = false;
  int failed = 0;      // the errno of the first write that failed
  std::thread thread;

  // At most this much waits to be written: a slow reader at the other end
  // of a pipe holds this thread up, not the collection's memory.
  static constexpr size_t most_queued = 256u << 10;

  // On one core a thread of its own would only take turns with this one:
  // each block is written where it is handed over.
  explicit writer(bool own_thread) {
    if (own_thread) thread = std::thread([this] { run(); });
  }
  ~writer() {
    {
      std::lock_guard<std::mutex> hold(lock);
      ending = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
  }
  void run() {
    std::unique_lock<std::mutex> hold(lock);
    std::vector<row_block::bytes> taken;
    std::vector<iovec> parts;
    for (;;) {
      changed.wait(hold, [&] { return ending || !queue.empty(); });
      if (queue.empty()) return;
      // Every block waiting, in one call: a write of a file costs the
      // kernel about as much for 45 KB as for a megabyte.
      while (!queue.empty() && taken.size() < 64) {
        taken.push_back(std::move(queue.front()));
        queue.pop_front();
      }
      busy = true;
      bool skip = failed != 0;
      hold.unlock();
      parts.clear();
      for (const row_block::bytes& b : taken)
        if (b.used) parts.push_back({b.data.get(), b.used});
      int err = 0;
      size_t first = 0;
      while (!skip && first < parts.size()) {
        ssize_t n = ::writev(STDOUT_FILENO, parts.data() + first, static_cast<int>(parts.size() - first));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          err = n < 0 ? errno : EIO;
          break;
        }
        // A short write (a pipe, a signal): on from where it stopped.
        for (auto left = static_cast<size_t>(n); left > 0;) {
          size_t step = std::min(left, parts[first].iov_len);
          parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + step;
          parts[first].iov_len -= step;
          left -= step;
          if (parts[first].iov_len == 0) ++first;
        }
      }
      hold.lock();
      if (err && !failed) failed = err;
      for (row_block::bytes& b : taken) {
        queued -= b.used;
        spare.push_back(std::move(b));
      }
      taken.clear();
      busy = false;
      changed.notify_all();
    }
  }
  void hand_over(row_block::bytes b) {
    if (!thread.joinable()) {
      queue.push_back(std::move(b));
      queued += queue.back().used;
      ending = true;
      run();  // writes it, and returns with nothing left
      ending = false;
      return;
    }
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return queued < most_queued; });
    queued += b.used;
    queue.push_back(std::move(b));
    changed.notify_all();
  }
  row_block::bytes spare_block() {
    std::lock_guard<std::mutex> hold(lock);
    if (spare.empty()) return {};
    row_block::bytes b = std::move(spare.back());
    spare.pop_back();
    return b;
  }
  void drain() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return queue.empty() && !busy; });
  }
};

chunk_rows::chunk_rows(bool parted) : parted_(parted) {}

chunk_rows::~chunk_rows() = default;

void chunk_rows::write_block(row_block& block) {
  std::string_view text = block.text();
  if (text.empty()) return;
  if (!writer_) {
    // What went through stdio before this goes out first.
    if (std::fflush(stdout) != 0) {
      block.clear();
      return;
    }
    writer_ = std::make_unique<writer>(usable_cores() > 1);
  }
  // Whatever went through stdio since: out once the rows before it are.
  if (__fpending(stdout) > 0) {
    writer_->drain();
    std::fflush(stdout);
  }
  size_t skip = parted_ && !any_ ? 1 : 0;
  any_ = true;
  row_block::bytes b = block.take(writer_->spare_block());
  if (skip) {
    std::memmove(b.data.get(), b.data.get() + skip, b.used - skip);
    b.used -= skip;
  }
  writer_->hand_over(std::move(b));
}

void chunk_rows::drain() {
  if (writer_) writer_->drain();
}

pc::result<> chunk_rows::written() {
  int failed = 0;
  if (writer_) {
    writer_->drain();
    failed = writer_->failed;
    writer_.reset();
  }
  if (failed) return pc::fail_errno(failed, "standard output");
  return stdout_written();
}

void for_each_label(const std::vector<std::string>& paths, bool recursive, int& status,
                    const label_action& each) {
  for_each_loaded(label_files_said(paths, recursive, status), status, each);
}
