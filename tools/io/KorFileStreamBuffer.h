#pragma once

#include <cstddef>
#include <memory>
#include <streambuf>

// A stream buffer onto an open file descriptor, so that the file can be
// flushed to the disk and its size checked before it is put in place. It
// does not own the descriptor. A failed write makes the stream bad and is
// remembered: Failed() stays true, and nothing more is written.
class KorFileStreamBuffer : public std::streambuf {
 public:
  // Allocates the buffer; Attach gives it the file.
  KorFileStreamBuffer();
  KorFileStreamBuffer(const KorFileStreamBuffer&) = delete;
  KorFileStreamBuffer& operator=(const KorFileStreamBuffer&) = delete;

  void Attach(int fd) { fd_ = fd; }
  bool Failed() const { return failed_; }
  // The error of the failed write (errno), 0 when none failed.
  int Error() const { return error_; }
  // Bytes handed to the file so far.
  long long BytesWritten() const { return written_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  bool Drain();
  bool WriteAll(const char* data, std::size_t size);

  static constexpr std::size_t kSize = 1 << 16;
  std::unique_ptr<char[]> buffer_;
  int fd_ = -1;
  bool failed_ = false;
  int error_ = 0;
  long long written_ = 0;
};
