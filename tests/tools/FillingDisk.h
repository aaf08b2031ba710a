#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "tools/io/KorOutputCalls.h"

namespace kortool_test {

// While it lives, outputs go to a disk with `bytes` bytes free: the write
// that reaches past them writes what still fits, every later one fails with
// ENOSPC. The calls in use before come back when it goes.
class FillingDisk {
 public:
  explicit FillingDisk(long long bytes) : saved_(KorOutputCalls::Current()) {
    BytesLeft() = bytes;
    KorOutputCalls::Current().write = &Write;
  }
  ~FillingDisk() { KorOutputCalls::Current() = saved_; }
  FillingDisk(const FillingDisk&) = delete;
  FillingDisk& operator=(const FillingDisk&) = delete;

 private:
  static long long& BytesLeft() {
    static long long left = 0;
    return left;
  }

  static ssize_t Write(int fd, const void* data, std::size_t size) {
    long long& left = BytesLeft();
    if (left <= 0) {
      errno = ENOSPC;
      return -1;
    }
    const auto taken = static_cast<std::size_t>(std::min<long long>(left, static_cast<long long>(size)));
    left -= static_cast<long long>(taken);
    return ::write(fd, data, taken);
  }

  KorOutputCalls saved_;
};

}  // namespace kortool_test
