// Memory for blocks that may grow large. A fresh page costs a fault on
// first touch; where the system offers transparent huge pages, blocks are
// backed by them, so that filling memory costs a fault per huge page
// rather than per small one.
#pragma once

#include <cstddef>
#include <new>
#include <string>

// A block of at least `bytes` bytes, aligned for any object; throws
// std::bad_alloc when there is no memory.
void* AllocateBlock(std::size_t bytes);
// Gives back a block from AllocateBlock of that many bytes.
void FreeBlock(void* block, std::size_t bytes) noexcept;

// Sets the process's heap up for a run, before anything large is
// allocated; for the program's main alone, as it sets the allocator's
// process-wide thresholds. Where the system offers transparent huge pages,
// the heap's first stretch (28 MiB) is asked for as huge pages, and blocks
// stay in the heap once freed, for the next ones; elsewhere it does nothing.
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

// Bytes held in blocks from AllocateBlock: the input file, once read.
using Bytes = std::basic_string<char, std::char_traits<char>, BlockAllocator<char>>;
