#pragma once

// The countdown behind AllocationFaults.h, shared by its two implementations
// (AllocationFaults.cpp, MallocFaults.cpp). Include it from exactly one
// source file of an executable: it defines the interface's functions.

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "tests/support/AllocationFaults.h"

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
