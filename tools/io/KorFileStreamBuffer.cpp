/*
 * Gathers output in a fixed buffer and writes it to the descriptor when the buffer fills or is
 * synced. Pieces larger than the room left bypass it after a drain, which keeps the bytes in
 * order.
 */
#include "tools/io/KorFileStreamBuffer.h"

#include <cerrno>
#include <cstring>

#include "tools/io/KorOutputCalls.h"

KorFileStreamBuffer::KorFileStreamBuffer() : buffer_(new char[kSize]) { setp(buffer_.get(), buffer_.get() + kSize); }

bool KorFileStreamBuffer::WriteAll(const char* data, std::size_t size) {
  // Tested before the size, so after a failure even an empty drain, and with it sync, reports it
  // again.
  if (failed_) return false;
  while (size > 0) {
    const ssize_t done = KorOutputCalls::Current().write(fd_, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      // A write that takes nothing without an error would loop for ever.
      error_ = done < 0 ? errno : ENOSPC;
      failed_ = true;
      return false;
    }
    // A write may be partial: if 4 of 10 bytes are taken, 6 remain.
    data += done;
    size -= static_cast<std::size_t>(done);
    written_ += done;
  }
  return true;
}

bool KorFileStreamBuffer::Drain() {
  const auto pending = static_cast<std::size_t>(pptr() - pbase());
  // Only the pointers are reset; the pending bytes stay readable for WriteAll, but are dropped if
  // it fails.
  setp(buffer_.get(), buffer_.get() + kSize);
  return WriteAll(buffer_.get(), pending);
}

KorFileStreamBuffer::int_type KorFileStreamBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize KorFileStreamBuffer::xsputn(const char* data, std::streamsize size) {
  const auto room = static_cast<std::streamsize>(epptr() - pptr());
  if (size <= room) {
    std::memcpy(pptr(), data, static_cast<std::size_t>(size));
    pbump(static_cast<int>(size));
    return size;
  }
  // Large pieces (a whole picture, a megabyte of OBJ text) skip the buffer.
  if (!Drain() || !WriteAll(data, static_cast<std::size_t>(size))) return 0;
  return size;
}

int KorFileStreamBuffer::sync() { return Drain() ? 0 : -1; }
