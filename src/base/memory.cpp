// Blocks from the heap or, when large, from mappings of their own, both
// backed by transparent huge pages where the system offers them.
#include "memory.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "system_calls.h"

namespace {

// Requests below this come from the heap rather than from mappings of
// their own: the largest such threshold that the allocator documents.
constexpr std::size_t kHeapThreshold = std::size_t{32} << 20;
// The heap's stretch asked for as huge pages up front, at most and at
// least: the most is far more than a run of the default row limit takes,
// and costs nothing but addresses until it is touched; the stretch is
// halved until the system grants it (a limit on the address space), down
// to the least.
constexpr std::size_t kMostStretch = std::size_t{1} << 30;
constexpr std::size_t kLeastStretch = std::size_t{32} << 20;
// The allocator's documented default of mappings at once.
constexpr int kDefaultMappings = 65536;
// Blocks this large get mappings of their own, in huge pages even once the
// stretch is used up.
constexpr std::size_t kLargeBlock = std::size_t{8} << 20;

// The stretch below its first huge-page boundary, held for the whole run
// (volatile: an allocation that is never read may be dropped).
void* volatile below_boundary = nullptr;

std::uintptr_t RoundDown(std::uintptr_t value, std::size_t unit) { return value & ~(unit - 1); }
std::uintptr_t RoundUp(std::uintptr_t value, std::size_t unit) {
  return RoundDown(value + unit - 1, unit);
}

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// The size of a transparent huge page as the kernel reports it; 0 when it
// reports none, or one too large for the stretch to hold a few.
std::size_t ReadHugePageSize() {
  int fd = ::open("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[32];
  ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  std::size_t size = std::strtoull(text, nullptr, 10);
  bool usable = size > PageSize() && (size & (size - 1)) == 0 && size <= kLeastStretch / 4;
  return usable ? size : 0;
}

std::size_t HugePageSize() {
  static const std::size_t size = ReadHugePageSize();
  return size;
}

// A large block's mapping: whole small pages.
std::size_t MappedSize(std::size_t bytes) { return RoundUp(bytes, PageSize()); }

bool OwnMapping(std::size_t bytes) { return bytes >= kLargeBlock && HugePageSize() != 0; }

}  // namespace

void* AllocateBlock(std::size_t bytes) {
  if (!OwnMapping(bytes)) return ::operator new(bytes);
  std::size_t huge = HugePageSize(), size = MappedSize(bytes);
  // Map one huge page more than needed and trim, so that the block starts
  // on a huge-page boundary; its tail beyond the last whole huge page stays
  // in small pages.
  void* mapped = sys::mmap(size + huge);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto start = reinterpret_cast<std::uintptr_t>(mapped);
  std::uintptr_t aligned = RoundUp(start, huge), end = start + size + huge;
  if (aligned > start) munmap(mapped, aligned - start);
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  madvise(reinterpret_cast<void*>(aligned), RoundDown(size, huge), MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void FreeBlock(void* block, std::size_t bytes) noexcept {
  if (OwnMapping(bytes))
    munmap(block, MappedSize(bytes));
  else
    ::operator delete(block);
}

// The largest stretch of heap, from kMostStretch down to kLeastStretch, that
// the system grants; its size in *size. Null when not even the least is.
void* ReserveStretch(std::size_t* size) {
  // Served from the heap however large: no request is mapped meanwhile.
  mallopt(M_MMAP_MAX, 0);
  void* stretch = nullptr;
  for (*size = kMostStretch; *size >= kLeastStretch; *size /= 2)
    if ((stretch = std::malloc(*size)) != nullptr) break;
  mallopt(M_MMAP_MAX, kDefaultMappings);
  return stretch;
}

// Whether the heap is the system allocator's, which the settings below are
// for: a sanitizer's allocator takes none of them, and a stretch of its heap
// costs the poisoning of its shadow (a second a run for the stretch's GiB).
constexpr bool kSystemHeap =
#ifdef __SANITIZE_ADDRESS__
    false;
#else
    true;
#endif

void PrepareHeap() {
  std::size_t huge = HugePageSize();
  if (huge == 0 || !kSystemHeap) return;
  // Requests below the threshold come from the heap, and the heap keeps
  // what is freed (the stretch, to begin with) for the next request.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapThreshold));
  mallopt(M_TRIM_THRESHOLD, -1);
  std::size_t size = 0;
  void* stretch = ReserveStretch(&size);
  if (stretch == nullptr) return;
  auto start = reinterpret_cast<std::uintptr_t>(stretch);
  std::uintptr_t aligned = RoundUp(start, huge), end = RoundDown(start + size, huge);
  madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE);
  std::free(stretch);
  // The heap hands the freed stretch out from its low end: hold the part
  // below the first huge-page boundary, which cannot be a huge page, so
  // that what comes next starts at or above the boundary.
  if (aligned > start) below_boundary = std::malloc(aligned - start);
}

Bytes::Bytes(std::string_view text) {
  Reserve(text.size());
  if (!text.empty()) std::memcpy(block_, text.data(), text.size());
  Resize(text.size());
}

Bytes::~Bytes() {
  if (block_ != nullptr) FreeBlock(block_, capacity_ + kPadding);
}

void Bytes::Reserve(std::size_t bytes) {
  if (block_ != nullptr && bytes <= capacity_) return;
  char* block = static_cast<char*>(AllocateBlock(bytes + kPadding));
  if (size_ > 0) std::memcpy(block, block_, size_);
  Bytes old;
  old.block_ = block_;
  old.capacity_ = capacity_;
  block_ = block;
  capacity_ = bytes;
  Resize(size_);
}

void Bytes::Resize(std::size_t bytes) {
  size_ = bytes;
  std::memset(block_ + size_, 0, kPadding);
}
