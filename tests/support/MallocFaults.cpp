// The AllocationFaults.h interface at the level of the C allocator: malloc,
// calloc, realloc, the aligned forms and (through them) operator new fail,
// in our code and in every library the program uses (Eigen, CHOLMOD, cairo,
// OpenCASCADE, the C and C++ runtimes). Link it instead of
// AllocationFaults.cpp into an executable of its own; it cannot be used
// under AddressSanitizer, which owns these functions itself.

#include <cerrno>
#include <cstddef>

#include "tests/support/AllocationCountdown_internal.h"
#include "tools/io/KorLibcAllocator_internal.h"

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
  if (!korio::PosixAlignmentAccepted(alignment)) return EINVAL;
  if (Fails()) return ENOMEM;
  void* block = __libc_memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *memory = block;
  return 0;
}

void* valloc(std::size_t size) { return Fails() ? nullptr : __libc_memalign(4096, size); }

}  // extern "C"
