#include "tests/support/AllocationFaults.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> countdown{0};
std::atomic<bool> fired{false};
std::atomic<std::size_t> allocations{0};

void* Allocate(std::size_t size) {
  ++allocations;
  std::size_t left = countdown.load();
  if (left > 0) {
    if (left == 1) {
      countdown = 0;
      fired = true;
      throw std::bad_alloc();
    }
    countdown = left - 1;
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

namespace korvis_test {

void FailAllocationAfter(std::size_t n) {
  fired = false;
  countdown = n;
}

bool AllocationFaultFired() { return fired.load(); }

std::size_t AllocationCount() { return allocations.load(); }

}  // namespace korvis_test

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
