// The storage of one run: every table, attribute, cell and text that the run
// makes lives here until the run ends, so that tables can point at and share
// them freely. Elements never move once made.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "Tabla.h"

// Hands out small trivially copyable objects one by one from large blocks.
template <class T>
class Pool {
 public:
  T* New(const T& value) {
    if (next_ == end_) Grow();
    return new (next_++) T(value);
  }

 private:
  static constexpr std::size_t kBlock = 4096;
  void Grow() {
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(kBlock * sizeof(T)));
    next_ = reinterpret_cast<T*>(blocks_.back().get());
    end_ = next_ + kBlock;
  }
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  T* next_ = nullptr;
  T* end_ = nullptr;
};

struct Arena {
  std::deque<Tabla> tables;
  std::deque<TAttributum> attributes;
  Pool<DataType> cells;
  // Views into the run's input bytes, which must outlive the Arena.
  Pool<std::string_view> texts;
};
