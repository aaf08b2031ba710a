// The AllocationFaults.h interface at the level of operator new, which
// throws std::bad_alloc; usable under the sanitizers.

#include <cstdlib>
#include <new>

#include "tests/support/AllocationCountdown_internal.h"

namespace {

// Inlined into each operator new, so that the stack the countdown traces
// starts at its caller, as the C allocator's does.
[[gnu::always_inline]] inline void* Allocate(std::size_t size) {
  if (Fails()) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// A library that allocates with the nothrow forms (FreeImage's tables,
// loaded with OpenCASCADE's XDE) frees with the plain delete, which is
// free() here: its memory comes from malloc too, and it never fails on
// purpose.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
