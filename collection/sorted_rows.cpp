#include "collection/sorted_rows.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <queue>

#include "platform/safe_file.h"

namespace {

struct lengths {
  uint32_t key, text;
};

// A row at p: its key and its text.
std::string_view key_at(const char* p) {
  lengths n;
  std::memcpy(&n, p, sizeof n);
  return {p + sizeof n, n.key};
}
std::string_view text_at(const char* p) {
  lengths n;
  std::memcpy(&n, p, sizeof n);
  return {p + sizeof n + n.key, n.text};
}
size_t row_size(const char* p) {
  lengths n;
  std::memcpy(&n, p, sizeof n);
  return sizeof n + n.key + n.text;
}

// A file with no name: nobody else can open it, nothing is left behind
// however the process ends.
pc::result<int> unnamed_file() {
  const char* env = std::getenv("TMPDIR");
  std::string folder = env && *env ? env : "/tmp";
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A file system without unnamed files: a new name, taken away at once.
  std::string name = folder + "/zentrov-sort-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return pc::fail_errno(errno, "a temporary file in " + folder);
  ::unlink(name.c_str());
  return fd;
}

// One run read back a buffer at a time.
class run_reader {
 public:
  run_reader(int fd, uint64_t from, uint64_t to, size_t buffer)
      : fd_(fd), next_(from), to_(to), buffer_(buffer, '\0') {}
  // The row in hand; false past the run's end (or on a failed read).
  pc::result<bool> advance() {
    at_ += current_;
    current_ = 0;
    if (!fill(sizeof(lengths))) return failed();
    if (held() == 0) return false;
    if (held() < sizeof(lengths)) return pc::fail("the sorted rows' file ends inside a row");
    size_t need = row_size(buffer_.data() + at_);
    if (!fill(need)) return failed();
    if (held() < need) return pc::fail("the sorted rows' file ends inside a row");
    current_ = need;
    return true;
  }
  const char* row() const { return buffer_.data() + at_; }

 private:
  size_t held() const { return end_ - at_; }
  pc::result<bool> failed() const { return pc::fail_errno(errno_, "the sorted rows' file"); }
  // At least n bytes in hand when the run has them.
  bool fill(size_t n) {
    if (held() >= n) return true;
    std::memmove(buffer_.data(), buffer_.data() + at_, held());
    end_ = held();
    at_ = 0;
    if (buffer_.size() < n) buffer_.resize(n);
    while (end_ < n && next_ < to_) {
      size_t want = std::min<uint64_t>(buffer_.size() - end_, to_ - next_);
      ssize_t got = ::pread(fd_, buffer_.data() + end_, want, static_cast<off_t>(next_));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        errno_ = got < 0 ? errno : EIO;
        return false;
      }
      end_ += static_cast<size_t>(got);
      next_ += static_cast<uint64_t>(got);
    }
    return true;
  }
  int fd_;
  uint64_t next_, to_;
  std::string buffer_;
  size_t at_ = 0, end_ = 0, current_ = 0;
  int errno_ = 0;
};

}  // namespace

sorted_rows::sorted_rows(size_t memory) : memory_(std::min<size_t>(memory, 1u << 30)) {}

sorted_rows::~sorted_rows() {
  if (fd_ >= 0) ::close(fd_);
}

std::string sorted_rows::number_key(long n) {
  // The sign bit turned over: negative numbers before the others.
  uint64_t u = static_cast<uint64_t>(n) ^ (uint64_t{1} << 63);
  std::string key(8, '\0');
  for (int k = 7; k >= 0; --k, u >>= 8) key[static_cast<size_t>(k)] = static_cast<char>(u & 0xFF);
  return key;
}

pc::result<> sorted_rows::add(std::string_view key, std::string_view text) {
  if (!bytes_.empty() && bytes_.size() + sizeof(lengths) + key.size() + text.size() > memory_)
    if (pc::result<> r = spill(); !r) return r;
  // All the room at once: the pages are the system's until rows are
  // written to them, and the rows are never copied to a larger block.
  if (bytes_.capacity() < memory_) bytes_.reserve(memory_);
  at_.push_back(static_cast<uint32_t>(bytes_.size()));
  lengths n{static_cast<uint32_t>(key.size()), static_cast<uint32_t>(text.size())};
  bytes_.append(reinterpret_cast<const char*>(&n), sizeof n);
  bytes_.append(key);
  bytes_.append(text);
  ++count_;
  return {};
}

void sorted_rows::sort_in_hand() {
  const char* base = bytes_.data();
  std::stable_sort(at_.begin(), at_.end(),
                   [base](uint32_t a, uint32_t b) { return key_at(base + a) < key_at(base + b); });
}

pc::result<> sorted_rows::spill() {
  if (fd_ < 0) {
    pc::result<int> fd = unnamed_file();
    if (!fd) return fd.error();
    fd_ = *fd;
  }
  sort_in_hand();
  uint64_t from = end_;
  std::string out;
  out.reserve(1u << 20);
  auto flush = [&] {
    if (!pc::write_all(fd_, out.data(), out.size())) return false;
    end_ += out.size();
    out.clear();
    return true;
  };
  for (uint32_t a : at_) {
    const char* p = bytes_.data() + a;
    out.append(p, row_size(p));
    if (out.size() >= (1u << 20) && !flush()) return pc::fail_errno(errno, "the sorted rows' file");
  }
  if (!flush()) return pc::fail_errno(errno, "the sorted rows' file");
  runs_.push_back({from, end_, 0});
  bytes_.clear();
  at_.clear();
  return merge_levels();
}

// The rows of runs first ... last - 1 merged, to action: by key, of equal
// keys the earlier run's first (its rows came first).
pc::result<> sorted_rows::merge(size_t first, size_t last, const row_action& action) {
  size_t count = last - first;
  // Each run's buffer a share of the memory the rows had.
  size_t buffer = std::clamp<size_t>(memory_ / (2 * count), 64u << 10, 1u << 20);
  std::vector<run_reader> readers;
  readers.reserve(count);
  for (size_t k = first; k < last; ++k) readers.emplace_back(fd_, runs_[k].from, runs_[k].to, buffer);
  auto later = [&](size_t a, size_t b) {
    std::string_view ka = key_at(readers[a].row()), kb = key_at(readers[b].row());
    return ka != kb ? ka > kb : a > b;
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> next(later);
  for (size_t k = 0; k < readers.size(); ++k) {
    pc::result<bool> more = readers[k].advance();
    if (!more) return more.error();
    if (*more) next.push(k);
  }
  while (!next.empty()) {
    size_t k = next.top();
    next.pop();
    action(key_at(readers[k].row()), text_at(readers[k].row()));
    pc::result<bool> more = readers[k].advance();
    if (!more) return more.error();
    if (*more) next.push(k);
  }
  return {};
}

// The last runs merged into one while fan_in of them are of one level: a
// level's run holds fan_in of the level below, so that a row is written
// again once a level, and no more than fan_in runs of each level are read
// at once.
pc::result<> sorted_rows::merge_levels() {
  for (;;) {
    size_t n = runs_.size(), first = n;
    while (first > 0 && runs_[first - 1].level == runs_[n - 1].level) --first;
    if (n - first < fan_in) return {};
    uint64_t from = end_;
    std::string out;
    out.reserve(1u << 20);
    bool written = true;
    auto flush = [&] {
      if (written && !pc::write_all(fd_, out.data(), out.size())) written = false;
      end_ += out.size();
      out.clear();
    };
    pc::result<> merged = merge(first, n, [&](std::string_view key, std::string_view text) {
      lengths l{static_cast<uint32_t>(key.size()), static_cast<uint32_t>(text.size())};
      out.append(reinterpret_cast<const char*>(&l), sizeof l);
      out.append(key);
      out.append(text);
      if (out.size() >= (1u << 20)) flush();
    });
    flush();
    if (!merged) return merged;
    if (!written) return pc::fail_errno(errno, "the sorted rows' file");
    // The merged runs' room given back (where the file system can).
    ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(runs_[first].from),
                static_cast<off_t>(runs_[n - 1].to - runs_[first].from));
    int level = runs_[n - 1].level + 1;
    runs_.resize(first);
    runs_.push_back({from, end_, level});
  }
}

pc::result<> sorted_rows::each(const row_action& action) {
  if (runs_.empty()) {
    sort_in_hand();
    for (uint32_t a : at_) action(key_at(bytes_.data() + a), text_at(bytes_.data() + a));
    bytes_ = {};
    at_ = {};
    count_ = 0;
    return {};
  }
  if (!at_.empty())
    if (pc::result<> r = spill(); !r) return r;
  bytes_ = {};
  at_ = {};
  pc::result<> merged = merge(0, runs_.size(), action);
  runs_.clear();
  count_ = 0;
  ::close(fd_);
  fd_ = -1;
  end_ = 0;
  return merged;
}
