#pragma once

#include <mutex>

namespace korparam {

// The sparse direct solvers of large systems call BLAS, and the
// single-threaded OpenBLAS that Debian provides is built without its
// locking: two threads in it at once corrupt each other's buffers and give
// wrong factors. Every such solver call holds this lock, so that faces may
// still be flattened on several threads; the small systems, solved by Eigen
// without BLAS, never wait for it.
inline std::mutex& BlasLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace korparam
