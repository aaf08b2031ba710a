// The C allocator of the korunwrap-reader executable: glibc's own, which
// tells the reader process (KorReaderProcess::NoteAllocationFailure) when
// an allocation fails. Under a memory limit OpenCASCADE sometimes goes on
// with the null it got and dies of it; knowing that an allocation failed
// first, the reader reports the death as the shortage it was. Built into
// that executable alone, and not under the sanitizers, which own these
// functions.

#include <cerrno>
#include <cstddef>

#include "tools/io/KorLibcAllocator_internal.h"
#include "tools/io/KorReaderProcess.h"

namespace {

// `memory` as it came back from an allocation of `size` bytes (a request
// for none may get null and has not failed).
void* Noted(void* memory, std::size_t size) {
  if (memory == nullptr && size != 0) KorReaderProcess::NoteAllocationFailure();
  return memory;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return Noted(__libc_malloc(size), size); }

void* calloc(std::size_t count, std::size_t size) { return Noted(__libc_calloc(count, size), count != 0 && size != 0); }

void* realloc(void* memory, std::size_t size) { return Noted(__libc_realloc(memory, size), size); }

void free(void* memory) { __libc_free(memory); }

void* memalign(std::size_t alignment, std::size_t size) { return Noted(__libc_memalign(alignment, size), size); }

void* aligned_alloc(std::size_t alignment, std::size_t size) { return Noted(__libc_memalign(alignment, size), size); }

int posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
  if (!korio::PosixAlignmentAccepted(alignment)) return EINVAL;
  void* block = Noted(__libc_memalign(alignment, size), size);
  if (block == nullptr && size != 0) return ENOMEM;
  *memory = block;
  return 0;
}

void* valloc(std::size_t size) { return Noted(__libc_memalign(4096, size), size); }

}  // extern "C"
