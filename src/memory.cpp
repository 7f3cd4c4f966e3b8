// Large blocks, in 2 MiB pages of their own asked for as huge pages, and
// the heap's set-up for a run.
#include "memory.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller blocks come from the ordinary heap: a huge page of their own
// would cost more memory than the faults it saves.
constexpr std::size_t kLargeBlock = std::size_t{1} << 20;

constexpr std::size_t kPage = 4096;

// The heap's stretch below its first huge-page boundary, held for the
// whole run (volatile: an allocation that is never read may be dropped).
void* volatile below_boundary = nullptr;

// Whole pages; a block below one huge page fills one (it is at least half
// of it), a larger one leaves its tail in small pages rather than hold
// most of a huge page for nothing.
std::size_t MappedSize(std::size_t bytes) {
  if (bytes <= kHugePage) return kHugePage;
  return (bytes + kPage - 1) / kPage * kPage;
}

}  // namespace

void* AllocateBlock(std::size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  std::size_t size = MappedSize(bytes);
  // Map one huge page more than needed and trim, so that the block starts
  // on a huge-page boundary.
  void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto start = reinterpret_cast<std::uintptr_t>(mapped);
  std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  std::uintptr_t end = start + size + kHugePage;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  madvise(reinterpret_cast<void*>(aligned), size / kHugePage * kHugePage,
          MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void FreeBlock(void* block, std::size_t bytes) noexcept {
  if (bytes < kLargeBlock) {
    ::operator delete(block);
    return;
  }
  munmap(block, MappedSize(bytes));
}

void PrepareHeap() {
  constexpr std::size_t kHeapStart = std::size_t{64} << 20;
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // A block this large extends the heap; freed, it stays there as free
  // space, which the heap hands out from its low end up.
  void* stretch = std::malloc(kHeapStart);
  if (stretch == nullptr) return;
  auto start = reinterpret_cast<std::uintptr_t>(stretch);
  std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  std::uintptr_t end = (start + kHeapStart) & ~(kHugePage - 1);
  madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE);
  std::free(stretch);
  // The part below the first huge-page boundary cannot be a huge page: keep
  // it out of use, so that what the heap hands out next starts there.
  constexpr std::size_t kHeader = 4 * sizeof(void*);
  if (aligned - start > kHeader) below_boundary = std::malloc(aligned - start - kHeader);
}
