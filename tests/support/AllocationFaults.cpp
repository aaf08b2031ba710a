#include "tests/support/AllocationFaults.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> countdown{0};
std::atomic<bool> fired{false};
std::atomic<std::size_t> allocations{0};
std::atomic<int> traceFd{-1};

// The stack of the failing call, before anyone unwinds or frees anything,
// from the caller of the allocation function on: this function, the
// counting one and the allocation function itself are never inlined, so
// they are the first three frames.
[[gnu::noinline]] void TraceFailure() {
  const int fd = traceFd.load();
  if (fd < 0) return;
  constexpr int kOwn = 3;
  void* frames[48];
  const int count = backtrace(frames, 48) - kOwn;
  if (count <= 0) return;
  if (write(fd, &count, sizeof count) < 0 ||
      write(fd, frames + kOwn, sizeof(void*) * static_cast<std::size_t>(count)) < 0)
    traceFd = -1;
}

[[gnu::noinline]] void* Allocate(std::size_t size) {
  ++allocations;
  std::size_t left = countdown.load();
  if (left > 0) {
    if (left == 1) {
      countdown = 0;
      fired = true;
      TraceFailure();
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

void TraceFailureTo(int fd) {
  if (fd >= 0) {
    void* warm[1];
    backtrace(warm, 1);  // loads the unwinder while memory is there
  }
  traceFd = fd;
}

}  // namespace korvis_test

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
