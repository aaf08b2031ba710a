#pragma once

#include <cstddef>

// glibc's own allocator, under the names it keeps beside malloc and the rest.
// A program that puts a malloc family of its own in front of the C library
// (the reader executable, the allocation-failure tests) hands the real work
// to these.

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void __libc_free(void* memory);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace korio {

// Whether posix_memalign takes `alignment`: a power of two and a multiple
// of a pointer's size (anything else is EINVAL, before any allocation).
inline bool PosixAlignmentAccepted(std::size_t alignment) {
  return alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment % sizeof(void*) == 0;
}

}  // namespace korio
