// Memory for blocks that may grow large. A fresh page costs a fault on
// first touch; where the system offers transparent huge pages, blocks are
// backed by them, so that filling memory costs a fault per huge page
// rather than per small one.
#pragma once

#include <cstddef>
#include <new>
#include <string_view>
#include <utility>

// A block of at least `bytes` bytes, aligned for any object; throws
// std::bad_alloc when there is no memory.
void* AllocateBlock(std::size_t bytes);
// Gives back a block from AllocateBlock of that many bytes.
void FreeBlock(void* block, std::size_t bytes) noexcept;

// Sets the process's heap up for a run, before anything large is
// allocated; for the program's main alone, as it sets the allocator's
// process-wide thresholds. Where the system offers transparent huge pages,
// the heap's first GiB (less where the address space is limited, at least
// 32 MiB) is asked for as huge pages, and blocks stay in the heap once
// freed, for the next ones; elsewhere it does nothing.
void PrepareHeap();

// An allocator for containers that may grow large.
template <class T>
struct BlockAllocator {
  using value_type = T;
  BlockAllocator() = default;
  template <class U>
  BlockAllocator(const BlockAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateBlock(n * sizeof(T))); }
  void deallocate(T* block, std::size_t n) noexcept { FreeBlock(block, n * sizeof(T)); }
  friend bool operator==(const BlockAllocator&, const BlockAllocator&) { return true; }
};

// Bytes held in one block from AllocateBlock: the input file, once read.
// kPadding zero bytes follow the last byte, so that a scan may look up to
// kPadding bytes past the end without checking where it is.
class Bytes {
 public:
  static constexpr std::size_t kPadding = 64;

  Bytes() = default;
  // A copy of text.
  explicit Bytes(std::string_view text);
  Bytes(Bytes&& other) noexcept { Swap(other); }
  Bytes& operator=(Bytes&& other) noexcept {
    Swap(other);
    return *this;
  }
  ~Bytes();

  const char* data() const { return block_ != nullptr ? block_ : kNone; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  operator std::string_view() const { return std::string_view(data(), size_); }

  // For filling in place: the bytes as far as the room reaches, and the room,
  // both beyond size().
  char* room() { return block_; }
  std::size_t capacity() const { return capacity_; }
  // Makes the room at least `bytes`, keeping the bytes held.
  void Reserve(std::size_t bytes);
  // Takes the first `bytes` of the room as the bytes held.
  // REQUIRES: bytes <= capacity().
  void Resize(std::size_t bytes);

 private:
  static constexpr char kNone[kPadding] = {};
  void Swap(Bytes& other) noexcept {
    std::swap(block_, other.block_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  char* block_ = nullptr;  // capacity_ + kPadding bytes
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
