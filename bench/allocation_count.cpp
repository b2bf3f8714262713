// The replaced operator new and delete that count heap allocations: linked
// once into each benchmark that reports allocations.
#include "allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> gAllocations{0};
thread_local bool tCountAllocations = true;

void* CountedAllocate(std::size_t size) {
  if (tCountAllocations) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
  }
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

namespace tarnwick::bench {

uint64_t Allocations() {
  return gAllocations.load();
}

void CountAllocationsOnThisThread(bool count) {
  tCountAllocations = count;
}

}  // namespace tarnwick::bench

void* operator new(std::size_t size) {
  void* memory = CountedAllocate(size);
  if (memory == nullptr) {
    std::abort();
  }
  return memory;
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocate(size);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
