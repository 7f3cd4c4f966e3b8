// The storage of one run: every table, column and text view that the run
// makes lives here until the run ends, so that tables and cells can point at
// them freely. Elements never move once made.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "memory.h"
#include "table.h"

// Hands out small trivially copyable objects one by one from blocks that
// double in size up to a huge page.
template <class T>
class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    for (const Block& block : blocks_) FreeBlock(block.start, block.bytes);
  }

  T* New(const T& value) {
    if (next_ == end_) Grow();
    return new (next_++) T(value);
  }

 private:
  struct Block {
    void* start;
    std::size_t bytes;
  };
  void Grow() {
    constexpr std::size_t kFirst = 4096 * sizeof(T), kLargest = std::size_t{2} << 20;
    std::size_t bytes = blocks_.empty() ? kFirst : blocks_.back().bytes * 2;
    if (bytes > kLargest) bytes = kLargest;
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back({AllocateBlock(bytes), bytes});
    next_ = static_cast<T*>(blocks_.back().start);
    end_ = next_ + bytes / sizeof(T);
  }
  std::vector<Block> blocks_;
  T* next_ = nullptr;
  T* end_ = nullptr;
};

struct Arena {
  std::deque<Table> tables;
  std::deque<Column> columns;
  // Views into the run's input bytes, which must outlive the Arena: the
  // texts that a cell cannot hold itself.
  Pool<std::string_view> texts;
};
