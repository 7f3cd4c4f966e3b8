// Memory for large blocks. Fresh pages cost a fault each on first touch;
// large blocks are backed by 2 MiB pages where the system offers them, so
// that filling one costs a fault per 2 MiB rather than per 4 KiB.
#pragma once

#include <cstddef>
#include <new>
#include <string>

// A block of at least `bytes` bytes, aligned for any object; throws
// std::bad_alloc when there is no memory.
void* AllocateBlock(std::size_t bytes);
// Gives back a block from AllocateBlock of that many bytes.
void FreeBlock(void* block, std::size_t bytes) noexcept;

// Sets the process's heap up for a run, before anything is allocated:
// freed memory stays with the process for the next block (the join chain
// frees each intermediate result as the next one grows), and the heap's
// first stretch is asked for as huge pages, so that the many smaller
// blocks of a run fault per 2 MiB as well.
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
