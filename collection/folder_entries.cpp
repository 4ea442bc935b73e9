#include "collection/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "collection/labels.h"

namespace {

constexpr size_t buffer_size = 64 * 1024;

// A record as getdents64 lays it out: the inode (8 bytes), the offset of
// the entry after it (8), the record's length (2), the type (1), the name.
struct record {
  const char* at;
  uint64_t inode() const {
    uint64_t i;
    std::memcpy(&i, at, sizeof i);
    return i;
  }
  uint64_t next() const {
    uint64_t o;
    std::memcpy(&o, at + 8, sizeof o);
    return o;
  }
  size_t length() const {
    uint16_t n;
    std::memcpy(&n, at + 16, sizeof n);
    return n;
  }
  folder_entry entry() const { return {at + 19, static_cast<unsigned char>(at[18])}; }
};

// Each entry but one of inode 0 (a deleted one, which readdir passes
// over too).
void give(const char* from, size_t bytes, const std::function<void(const folder_entry&)>& each) {
  for (size_t at = 0; at < bytes; at += record{from + at}.length())
    if (record{from + at}.inode() != 0) each(record{from + at}.entry());
}

void alone(int fd, const std::function<void(const folder_entry&)>& each) {
  std::vector<char> buffer(buffer_size);
  for (ssize_t n; (n = ::getdents64(fd, buffer.data(), buffer.size())) > 0;)
    give(buffer.data(), static_cast<size_t>(n), each);
}

// Buffers that leave the process when done with (not kept by malloc for
// later): a million names' listing is read before the files are, and
// the room of the one is not to stay on top of the other's.
struct mapped {
  char* at;
  size_t size;
  // at is null when the system has no room to give.
  explicit mapped(size_t bytes) : size(bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    at = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
  }
  ~mapped() {
    if (at) ::munmap(at, size);
  }
  mapped(const mapped&) = delete;
  mapped& operator=(const mapped&) = delete;
};

bool in_ranges(int fd, unsigned parts, const std::function<void(const folder_entry&)>& each) {
  // ext4 lists a hashed folder's entries by hash, each one's offset made
  // of it, all below 2^63 - 1 (its end of the folder).
  constexpr uint64_t last_offset = (uint64_t{1} << 63) - 1;
  struct range {
    uint64_t from, to;
    bool met = false, failed = false;
  };
  std::vector<range> ranges(parts);
  for (unsigned k = 0; k < parts; ++k) {
    ranges[k].from = last_offset / parts * k;
    ranges[k].to = k + 1 == parts ? UINT64_MAX : last_offset / parts * (k + 1);
  }
  // Two buffers a range: one filled by its thread, one given by this.
  mapped pool(2 * parts * buffer_size);
  if (!pool.at) return false;  // then read by this thread alone
  std::mutex lock;
  std::condition_variable changed;
  std::vector<char*> unused;
  for (size_t b = 0; b < 2 * parts; ++b) unused.push_back(pool.at + b * buffer_size);
  std::deque<std::pair<char*, size_t>> filled;
  unsigned reading = 0;
  bool stop = false;
  auto read_range = [&](range& r) {
    int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = own >= 0 && ::lseek(own, static_cast<off_t>(r.from), SEEK_SET) >= 0;
    uint64_t at = r.from;  // the next entry's offset
    if (!ok) r.failed = true;
    while (!r.met && !r.failed) {
      char* buffer;
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return stop || !unused.empty(); });
        if (stop) {
          r.failed = true;
          break;
        }
        buffer = unused.back();
        unused.pop_back();
      }
      ssize_t n = ::getdents64(own, buffer, buffer_size);
      // The folder's end: the last range's own; any other's ends on an
      // entry past it (the folder's end has an offset past every range
      // but the last).
      if (n <= 0) (n == 0 && r.to == UINT64_MAX ? r.met : r.failed) = true;
      size_t kept = 0;
      for (size_t o = 0; n > 0 && o < static_cast<size_t>(n); o += record{buffer + o}.length()) {
        if (at >= r.to) break;
        uint64_t next = record{buffer + o}.next();
        // Offsets that go back are no hashes.
        if (next < at) {
          r.failed = true;
          break;
        }
        at = next;
        kept = o + record{buffer + o}.length();
      }
      if (at >= r.to) r.met = true;
      {
        std::lock_guard<std::mutex> hold(lock);
        if (!r.failed && kept > 0)
          filled.emplace_back(buffer, kept);
        else
          unused.push_back(buffer);
      }
      changed.notify_all();
    }
    if (own >= 0) ::close(own);
    {
      std::lock_guard<std::mutex> hold(lock);
      --reading;
      // One range that does not meet the next and the folder is read
      // again: the others need not go on.
      if (r.failed) stop = true;
    }
    changed.notify_all();
  };
  std::vector<std::thread> threads;
  threads.reserve(parts);
  // However this ends, every thread started is told to stop and joined.
  struct stop_all {
    std::vector<std::thread>& threads;
    std::mutex& lock;
    std::condition_variable& changed;
    bool& stop;
    ~stop_all() {
      {
        std::lock_guard<std::mutex> hold(lock);
        stop = true;
      }
      changed.notify_all();
      for (std::thread& t : threads) t.join();
    }
  } ending{threads, lock, changed, stop};
  // (Each range's failed is set before its thread counts itself done.)
  for (range& r : ranges) {
    {
      std::lock_guard<std::mutex> hold(lock);
      ++reading;
    }
    try {
      threads.emplace_back(read_range, std::ref(r));
    } catch (const std::system_error&) {
      // No threads to be had: read by this one alone.
      std::lock_guard<std::mutex> hold(lock);
      --reading;
      return false;
    }
  }
  for (;;) {
    std::pair<char*, size_t> got;
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return !filled.empty() || reading == 0; });
      if (filled.empty()) break;
      got = filled.front();
      filled.pop_front();
    }
    give(got.first, got.second, each);
    {
      std::lock_guard<std::mutex> hold(lock);
      unused.push_back(got.first);
    }
    changed.notify_all();
  }
  return std::none_of(ranges.begin(), ranges.end(), [](const range& r) { return r.failed; });
}

}  // namespace

unsigned folder_parts(int fd) {
  unsigned cores = usable_cores();
  struct stat st {};
  if (cores < 2 || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return 1;
  // A part a core, for each 512 KB of the folder's own blocks (about
  // 16,000 names) and at most 16: a listing of 100,000 names takes 40 ms
  // on one thread, of a million 0.4 s.
  auto parts = static_cast<unsigned>(std::min<off_t>({cores, 16, st.st_size / (512 * 1024)}));
  if (parts < 2) return 1;
  struct statfs fs {};
  int flags = 0;
  if (::fstatfs(fd, &fs) != 0 || fs.f_type != EXT4_SUPER_MAGIC) return 1;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || !(flags & FS_INDEX_FL)) return 1;
  return parts;
}

bool each_folder_entry(int fd, unsigned parts, const std::function<void(const folder_entry&)>& each,
                       const std::function<void()>& undo) {
  if (parts > 1) {
    if (in_ranges(fd, parts, each)) return true;
    undo();
  }
  alone(fd, each);
  return false;
}
