#include "collection/labels.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "collection/folder_entries.h"
#include "files/label_file.h"
#include "platform/dos_file.h"
#include "platform/word_bytes.h"

namespace {

bool is_label_name(const char* name) {
  size_t n = std::strlen(name);
  return n > 4 && strcasecmp(name + n - 4, ".lbl") == 0;
}

// A name the program saves a label under without an extension ("rumours":
// one to eight characters, no period) that is a label file by its shape:
// a regular file of a label's size that the program's loader would load.
bool is_label_without_extension(int folder, const char* name) {
  size_t n = std::strlen(name);
  if (n == 0 || n > 8 || std::strchr(name, '.')) return false;
  int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool label = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<size_t>(st.st_size) <= label_file_most) {
    std::string text(static_cast<size_t>(st.st_size), '\0');
    ssize_t got = ::pread(fd, text.data(), text.size(), 0);
    label = got == st.st_size && label_text_problem(label_file_text(text));
  }
  ::close(fd);
  return label;
}

void walk(const std::string& dir, bool recursive, label_names& out,
          std::vector<std::string>& problems) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  // A folder that cannot be read (no permission, a path past PATH_MAX) is
  // named, never skipped in silence.
  if (fd < 0) {
    problems.push_back(dir + ": " + std::strerror(errno));
    return;
  }
  // Closed before the subfolders are walked (one open folder a level
  // would run out of descriptors in a deep tree).
  std::unique_ptr<int, void (*)(int*)> closed(&fd, [](int* f) { ::close(*f); });
  std::vector<std::string> folders;
  std::string full;  // why a name could not be kept
  out.begin_folder(dir == "." ? std::string() : dir);
  label_names::mark before = out.marked();
  auto each = [&](const folder_entry& e) {
    if (e.name[0] == '.') return;
    bool folder = e.type == DT_DIR;
    if (e.type == DT_UNKNOWN) {
      struct stat st {};
      folder = ::fstatat(fd, e.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (folder) {
      if (recursive) folders.push_back(dir == "." ? std::string(e.name) : dir + "/" + e.name);
    } else if (is_label_name(e.name) || is_label_without_extension(fd, e.name)) {
      if (pc::result<> kept = out.add(e.name, std::strlen(e.name), e.type == DT_REG); !kept)
        full = kept.error().why;
    }
  };
  each_folder_entry(fd, folder_parts(fd), each, [&] {
    out.drop_to(before);
    folders.clear();
  });
  closed.reset();
  // The names that could be kept are read; the folder is said to be cut.
  if (!full.empty()) problems.push_back(dir + ": " + full + "; the rest of its files are left out");
  out.sort_folder();
  std::sort(folders.begin(), folders.end());
  for (const std::string& f : folders) walk(f, recursive, out, problems);
}

std::string trim_message(const char* m) {
  std::string s(m);
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? s : s.substr(a, b - a + 1);
}

}  // namespace

namespace {

// An open file descriptor, closed when its owner goes (or before, by close).
struct descriptor {
  int fd = -1;
  explicit descriptor(int d) : fd(d) {}
  ~descriptor() { close(); }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

}  // namespace

file_buffer::~file_buffer() {
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

int file_buffer::open_in_folder(const std::string& path, int flags) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return ::open(path.c_str(), flags);
  if (folder_fd_ < 0 || folder_.size() != slash || path.compare(0, slash, folder_) != 0) {
    if (folder_fd_ >= 0) ::close(folder_fd_);
    folder_.assign(path, 0, slash);
    folder_fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (folder_fd_ < 0) return ::open(path.c_str(), flags);
  return ::openat(folder_fd_, path.c_str() + slash + 1, flags);
}

quick_load load_label_quick(const std::string& path, label_record& out, file_buffer& buffer,
                            const text_look* look, bool known_regular) {
  quick_load r;
  // O_NONBLOCK: a FIFO or device of that name never hangs the open; a
  // regular file reads the same with it.
  descriptor file(buffer.open_in_folder(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  int& fd = file.fd;
  // A bare name not there as written is found in any case, as the DOS
  // program's own load finds it.
  if (fd < 0 && errno == ENOENT && path.find('/') == std::string::npos) {
    std::string real = pc::dos_resolve(path.c_str());
    if (real != path) fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  }
  // A file the folder listed as regular is read without asking its size:
  // as much as a label may be and one byte more, in one read. Whatever
  // comes out otherwise (nothing, more, a failure, a read the cache cut
  // short; the name since taken by something else) is asked of fstat, as
  // is every other file.
  size_t got = 0, want = 0;
  bool not_now = false;
  bool sized = false;
  if (fd >= 0 && known_regular) {
    // The buffer keeps its room from file to file; the text is its first
    // got bytes.
    iovec v{buffer.room(label_file_most + 1), label_file_most + 1};
    ssize_t n = ::preadv2(fd, &v, 1, 0, RWF_NOWAIT);
    not_now = n < 0 && errno == EAGAIN;
    // A read the cache cut short ends at a page's edge: that one is
    // finished the slow way.
    static const long page = ::sysconf(_SC_PAGESIZE);
    if (n > 0 && static_cast<size_t>(n) <= label_file_most && n % page != 0) {
      got = static_cast<size_t>(n);
      sized = true;
    }
  }
  struct stat st {};
  if (!sized) {
    bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // A label file is a few kilobytes: anything longer is none (and is not
    // read).
    if (regular && static_cast<size_t>(st.st_size) > label_file_most) {
      r.loaded = pc::fail("Can't read label file.", path);
      return r;
    }
    if (!regular) {
      r.loaded = pc::fail("Can't open label file.", path);
      return r;
    }
    want = static_cast<size_t>(st.st_size);
    buffer.room(want);
  }
  // Asked first of the page cache alone, for the caller that reads more
  // files at once while they come from the disk (a kernel or file system
  // that cannot say reads on as it does). The cache also says "not now"
  // of a file it holds now and then: a file came from the disk when the
  // read that follows had this thread wait (a voluntary switch; being put
  // off a busy core is none).
  if (!sized && want > 0 && !not_now) {
    iovec v{buffer.data(), want};
    ssize_t n = ::preadv2(fd, &v, 1, 0, RWF_NOWAIT);
    if (n > 0) got = static_cast<size_t>(n);
    not_now = n < 0 && errno == EAGAIN;
  }
  auto waits = [] {
    rusage use{};
    ::getrusage(RUSAGE_THREAD, &use);
    return use.ru_nvcsw;
  };
  long waited_before = not_now ? waits() : 0;
  while (!sized && got < want) {
    ssize_t n = ::pread(fd, buffer.data() + got, want - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  r.from_disk = not_now && waits() > waited_before;
  file.close();
  // Text mode ends at a Ctrl-Z; carriage returns are the decoder's to drop.
  pc::dos_text_end ends = pc::dos_text_scan(std::string_view(buffer.data(), got));
  std::string_view raw(buffer.data(), ends.end);
  // A text editor's UTF-8 goes into the code page first; code page bytes
  // are looked at as they are.
  std::string converted;
  std::string_view text = raw;
  if (ends.high) {
    converted = label_file_text(raw, &r.utf8);
    // Ended where text mode would end it, as the look is promised (no
    // character is turned into a Ctrl-Z today: U+2192 becomes "->").
    if (r.utf8) text = std::string_view(converted).substr(0, converted.find('\x1a'));
  }
  text_seen seen = look ? (*look)(text) : text_seen::decode;
  if (seen == text_seen::done) {
    r.done = true;
    return r;
  }
  if (seen == text_seen::skip_loads) {
    r.skipped = true;
    return r;
  }
  if (seen == text_seen::skip) {
    if (pc::result<> loads = label_text_problem(text); !loads)
      r.loaded = pc::fail(trim_message(loads.error().why.c_str()), path);
    else
      r.skipped = true;
    return r;
  }
  if (pc::result<> loaded = label_decode(text, out); !loaded)
    r.loaded = pc::fail(trim_message(loaded.error().why.c_str()), path);
  return r;
}

bool name_in_folder(const std::string& folder, const std::string& name) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(folder.empty() ? "." : folder.c_str()),
                                        ::closedir);
  if (!d) return false;
  while (dirent* e = ::readdir(d.get()))
    if (strcasecmp(e->d_name, name.c_str()) == 0) return true;
  return false;
}

unsigned usable_cores() {
  unsigned cores = std::thread::hardware_concurrency();
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    cores = static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(cores, 1u);
}

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25  // Linux 6.1's, for a C library's headers older than it
#endif

namespace {

// A block of label_names, at a multiple of its size: its pages are
// touched only as names fill it (small pages), or at once as a huge page
// where the system gives one to whoever asks. Null when it has no room.
char* new_block(size_t size, bool huge) {
  void* got = ::mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (got == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<uintptr_t>(got), at = (start + size - 1) & ~(size - 1);
  if (at > start) ::munmap(got, at - start);
  if (at + size < start + 2 * size) ::munmap(reinterpret_cast<void*>(at + size), start + size - at);
  if (huge) ::madvise(reinterpret_cast<void*>(at), size, MADV_HUGEPAGE);
  return reinterpret_cast<char*>(at);
}

}  // namespace

void label_names::block_unmap::operator()(char* block) const { ::munmap(block, block_size); }

void label_names::begin_folder(const std::string& folder) {
  if (!runs_.empty() && runs_.back().first == at_.size()) runs_.pop_back();
  runs_.push_back({at_.size(), folder});
}

label_names::mark label_names::marked() const { return {at_.size(), blocks_.size(), used_}; }

void label_names::drop_to(const mark& m) {
  at_.resize(m.names);
  blocks_.resize(m.blocks);
  used_ = m.used;
}

pc::result<> label_names::add(const char* name, size_t length, bool regular) {
  if (runs_.empty()) begin_folder("");
  if (length > 255) return pc::fail_errno(ENAMETOOLONG);
  if (used_ + length + 2 + 8 > block_size) {
    // A name's place is 32 bits: its block's number and its offset.
    if (blocks_.size() >= (size_t{1} << (32 - block_bits)))
      return pc::fail("more file names than a collection may have (about 200 million)");
    std::unique_ptr<char[], block_unmap> block(new_block(block_size, !blocks_.empty()));
    if (!block) return pc::fail_errno(ENOMEM);
    blocks_.push_back(std::move(block));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  at[0] = static_cast<char>(length);
  at[1] = static_cast<char>(regular ? regular_flag : 0);
  std::memcpy(at + 2, name, length);
  // The 8 bytes after it defined, for a key read past a short name's end.
  std::memset(at + 2 + length, 0, 8);
  at_.push_back(static_cast<uint32_t>(((blocks_.size() - 1) << block_bits) | used_));
  uint32_t before = used_;
  used_ += static_cast<uint32_t>(length + 2);
  // A first block that fills past a quarter is made one huge page there
  // and then (its names so far copied into it): a folder of 100,000 names
  // in small pages, read in sorted order, misses the TLB name after name.
  // Where the system has no huge page to give, it stays as it is.
  constexpr uint32_t many = block_size / 4;
  if (blocks_.size() == 1 && before < many && used_ >= many) {
    ::madvise(blocks_[0].get(), block_size, MADV_HUGEPAGE);
    ::madvise(blocks_[0].get(), block_size, MADV_COLLAPSE);
  }
  return {};
}

void label_names::sort_folder() {
  if (runs_.empty()) return;
  auto first = at_.begin() + static_cast<long>(runs_.back().first), last = at_.end();
  // By their bytes, as strcmp orders them: the first eight compared as one
  // number (the bytes past a shorter name's end as zeros), the rest only
  // when those are the same.
  auto key = [this](uint32_t at) {
    uint64_t k;
    std::memcpy(&k, name(at), 8);
    k = __builtin_bswap64(k);
    size_t n = length(at);
    return n >= 8 ? k : k & ~(~uint64_t{0} >> (8 * n));
  };
  auto before = [&](uint32_t a, uint32_t b) {
    uint64_t ka = key(a), kb = key(b);
    if (ka != kb) return ka < kb;
    size_t la = length(a), lb = length(b);
    if (la < 8 || lb < 8) return false;
    int r = std::memcmp(name(a) + 8, name(b) + 8, std::min(la, lb) - 8);
    return r != 0 ? r < 0 : la < lb;
  };
  size_t n = static_cast<size_t>(last - first);
  // Buckets of about piece_most names each, by their keys (so that the
  // buckets one after the other are in order, with no merge), each then
  // sorted by its keys alone in an array of (key, name) pairs side by
  // side (a comparison then looks up no name's bytes); a big folder's on
  // the cores the process has. A bucket's pairs are a quarter of a
  // megabyte: a million names on 16 threads hold 4 MB of them at once.
  constexpr size_t piece_most = 4096, buckets_most = 256;
  unsigned threads = 1;
  if (n >= 65536)
    while (threads * 2 <= usable_cores() && threads < 16) threads *= 2;
  // job(0, t) ... job(count - 1, t) on up to `threads` threads, t the
  // thread's number.
  auto each = [&](size_t count, auto job) {
    std::atomic<size_t> next{0};
    auto jobs = [&](size_t t) {
      for (size_t k; (k = next.fetch_add(1)) < count;) job(k, t);
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < std::min<size_t>(count, threads); ++t) pool.emplace_back(jobs, t);
    jobs(0);
    for (std::thread& t : pool) t.join();
  };
  using keyed_names = std::vector<std::pair<uint64_t, uint32_t>>;
  // Each thread's pairs, and as many again to sort them into.
  std::vector<keyed_names> pairs(threads), spare(threads);
  auto sort_piece = [&](std::vector<uint32_t>::iterator from, std::vector<uint32_t>::iterator to,
                        keyed_names& keyed, keyed_names& into) {
    keyed.clear();
    uint64_t all = 0, none = ~uint64_t{0};
    for (auto it = from; it != to; ++it) {
      uint64_t k = key(*it);
      keyed.emplace_back(k, *it);
      all |= k;
      none &= k;
    }
    // By their keys a byte at a time from the last, each pass keeping the
    // order of the one before; a byte the same in every key is passed
    // over (names alike share most of theirs). A comparison sort asks a
    // branch it cannot foresee at every step.
    into.resize(keyed.size());
    for (int byte = 0; byte < 8; ++byte) {
      int shift = 8 * byte;
      if ((((all ^ none) >> shift) & 0xFF) == 0) continue;
      size_t count[256] = {};
      for (const auto& p : keyed) ++count[(p.first >> shift) & 0xFF];
      for (size_t b = 0, at = 0; b < 256; ++b) at += std::exchange(count[b], at);
      for (const auto& p : keyed) into[count[(p.first >> shift) & 0xFF]++] = p;
      keyed.swap(into);
    }
    for (size_t k = 0; k < keyed.size(); ++k) from[static_cast<long>(k)] = keyed[k].second;
    // The names of one key (the same first eight bytes) by the rest.
    for (size_t same = 0; same < keyed.size();) {
      size_t end = same + 1;
      while (end < keyed.size() && keyed[end].first == keyed[same].first) ++end;
      if (end - same > 1)
        std::sort(from + static_cast<long>(same), from + static_cast<long>(end), before);
      same = end;
    }
  };
  size_t buckets = 1;
  while (buckets < buckets_most && n / buckets > piece_most) buckets *= 2;
  if (buckets == 1) {
    sort_piece(first, last, pairs[0], spare[0]);
    return;
  }
  // The buckets' bounds from a sample of the keys, sixteen a bucket: a
  // key's bucket is how many bounds are at or below it, so names of one
  // key share a bucket (a folder of names alike in their first eight
  // bytes makes one big bucket, sorted all the same).
  constexpr size_t per_bucket = 16;
  std::vector<uint64_t> bounds;
  for (size_t k = 0; k < buckets * per_bucket; ++k)
    bounds.push_back(key(first[static_cast<long>(k * n / (buckets * per_bucket))]));
  std::sort(bounds.begin(), bounds.end());
  for (size_t b = 1; b < buckets; ++b) bounds[b - 1] = bounds[b * per_bucket];
  bounds.resize(buckets - 1);
  // How many bounds are at or below the name's key: buckets - 1 bounds
  // halved each step with no branch (the keys come in no order a branch
  // could foresee).
  auto bucket = [&](uint32_t at) {
    uint64_t k = key(at);
    size_t b = 0;
    for (size_t step = buckets / 2; step > 0; step /= 2) b += bounds[b + step - 1] <= k ? step : 0;
    return static_cast<uint8_t>(b);
  };
  static_assert(buckets_most <= 256, "a bucket's number is kept in a byte");
  // Each thread's share of the names counted into the buckets, then
  // moved to its place in them (the same order of the names within a
  // bucket as before), the names read in the order they were added.
  auto share = [&](size_t t) { return static_cast<size_t>(n * t / threads); };
  std::vector<uint8_t> bucket_of(n);
  std::vector<std::vector<size_t>> place(threads, std::vector<size_t>(buckets, 0));
  each(threads, [&](size_t t, size_t) {
    for (size_t i = share(t); i != share(t + 1); ++i)
      ++place[t][bucket_of[i] = bucket(first[static_cast<long>(i)])];
  });
  std::vector<size_t> starts(buckets + 1, 0);
  for (size_t b = 0, at = 0; b < buckets; ++b) {
    starts[b] = at;
    for (unsigned t = 0; t < threads; ++t) {
      size_t count = place[t][b];
      place[t][b] = at;
      at += count;
    }
  }
  starts[buckets] = n;
  {
    std::vector<uint32_t> sorted(n);
    each(threads, [&](size_t t, size_t) {
      for (size_t i = share(t); i != share(t + 1); ++i)
        sorted[place[t][bucket_of[i]]++] = first[static_cast<long>(i)];
    });
    std::copy(sorted.begin(), sorted.end(), first);
  }
  // Each thread's pairs made here, once: made on the threads, each would
  // take room of its own from the allocator, and keep it.
  size_t biggest = 0;
  for (size_t b = 0; b < buckets; ++b) biggest = std::max(biggest, starts[b + 1] - starts[b]);
  // (A bucket far bigger than most, of names alike, grows its thread's.)
  for (auto* of : {&pairs, &spare})
    for (auto& p : *of) p.reserve(std::min(biggest, 4 * piece_most));
  each(buckets, [&](size_t b, size_t t) {
    sort_piece(first + static_cast<long>(starts[b]), first + static_cast<long>(starts[b + 1]),
               pairs[t], spare[t]);
  });
}

void label_names::path(size_t i, std::string& out) const {
  auto r = std::upper_bound(runs_.begin(), runs_.end(), i,
                            [](size_t file, const run& x) { return file < x.first; }) -
           1;
  out.assign(r->folder);
  if (!out.empty()) out += '/';
  out.append(name(at_[i]), length(at_[i]));
  // Names are asked for one after the other, and sorting left them
  // anywhere in their block: the name a few on is fetched meanwhile.
  if (i + 4 < at_.size()) __builtin_prefetch(name(at_[i + 4]) - 2);
}

void label_names::fetch(size_t first, size_t last) const {
  for (size_t i = first; i < std::min(last, at_.size()); ++i) __builtin_prefetch(name(at_[i]) - 2);
}

label_names label_names_in(const std::vector<std::string>& paths, bool recursive,
                           std::vector<std::string>& problems) {
  label_names out;
  for (const std::string& p : paths) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
      problems.push_back(p + ": " + std::strerror(errno));
    } else if (S_ISDIR(st.st_mode)) {
      std::string dir = p;
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      walk(dir, recursive, out, problems);
    } else {
      // A file given by its path: its folder and its name, as the names
      // of a folder are kept (a path is longer than a name may be).
      size_t slash = p.rfind('/');
      bool split = slash != std::string::npos && slash > 0 && slash + 1 < p.size();
      std::string name = split ? p.substr(slash + 1) : p;
      if (name.size() > 255) {
        problems.push_back(p + ": " + std::strerror(ENAMETOOLONG));
        continue;
      }
      out.begin_folder(split ? p.substr(0, slash) : std::string());
      if (pc::result<> kept = out.add(name.data(), name.size()); !kept)
        problems.push_back(p + ": " + kept.error().why);
    }
  }
  return out;
}
