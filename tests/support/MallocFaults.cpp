// The AllocationFaults.h interface at the level of the C allocator: malloc,
// calloc, realloc, the aligned forms and (through them) operator new fail,
// in our code and in every library the program uses (Eigen, CHOLMOD, cairo,
// OpenCASCADE, the C and C++ runtimes). Link it instead of
// AllocationFaults.cpp into an executable of its own; it cannot be used
// under AddressSanitizer, which owns these functions itself.

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "tests/support/AllocationFaults.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void __libc_free(void* memory);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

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

// Counts the call; true for the one that is to fail.
[[gnu::noinline]] bool Fails() {
  allocations.fetch_add(1, std::memory_order_relaxed);
  std::size_t left = countdown.load(std::memory_order_relaxed);
  while (left > 0) {
    if (countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      if (left != 1) return false;
      fired = true;
      TraceFailure();
      errno = ENOMEM;
      return true;
    }
  }
  return false;
}

bool PowerOfTwo(std::size_t value) { return value != 0 && (value & (value - 1)) == 0; }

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

extern "C" {

void* malloc(std::size_t size) { return Fails() ? nullptr : __libc_malloc(size); }

void* calloc(std::size_t count, std::size_t size) { return Fails() ? nullptr : __libc_calloc(count, size); }

// A failing realloc leaves the block as it was.
void* realloc(void* memory, std::size_t size) { return Fails() ? nullptr : __libc_realloc(memory, size); }

void free(void* memory) { __libc_free(memory); }

void* memalign(std::size_t alignment, std::size_t size) { return Fails() ? nullptr : __libc_memalign(alignment, size); }

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return Fails() ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
  if (!PowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  if (Fails()) return ENOMEM;
  void* block = __libc_memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *memory = block;
  return 0;
}

void* valloc(std::size_t size) { return Fails() ? nullptr : __libc_memalign(4096, size); }

}  // extern "C"
