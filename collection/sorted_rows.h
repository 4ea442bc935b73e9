// Rows put in order by a key in bounded memory: what does not fit goes to
// a temporary file in sorted runs, merged as the rows are read back. A
// collection of a million labels is sorted in a few megabytes, its rows
// read once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

class sorted_rows {
 public:
  // memory: the most the rows in hand may take before they go to a run.
  explicit sorted_rows(size_t memory = default_memory);
  ~sorted_rows();
  sorted_rows(const sorted_rows&) = delete;
  sorted_rows& operator=(const sorted_rows&) = delete;

  // Rows come out by key's bytes, rows of one key in the order they came.
  pc::result<> add(std::string_view key, std::string_view text);
  size_t size() const { return count_; }
  // Every row in order, once: the rows are gone after it.
  using row_action = std::function<void(std::string_view key, std::string_view text)>;
  pc::result<> each(const row_action& action);

  static constexpr size_t default_memory = 16u << 20;

  // A number as a key whose bytes sort as the numbers do.
  static std::string number_key(long n);

 private:
  pc::result<> spill();
  void sort_in_hand();
  pc::result<> merge(size_t first, size_t last, const row_action& action);
  pc::result<> merge_levels();
  static constexpr size_t fan_in = 16;

  size_t memory_;
  size_t count_ = 0;
  // The rows in hand, each its key's and text's lengths then their bytes.
  std::string bytes_;
  std::vector<uint32_t> at_;
  // The runs already written: where each begins in the file and ends.
  struct run {
    uint64_t from, to;
    int level;  // 0: rows that were in hand; n + 1: fan_in runs of level n
  };
  std::vector<run> runs_;
  int fd_ = -1;
  uint64_t end_ = 0;
};
