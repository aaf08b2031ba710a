/*
 * Builds a PNG in memory: signature, IHDR, the compressed rows as IDAT chunks, then IEND. Encode
 * feeds the rows one by one to a Deflater, which gathers zlib's output in a fixed buffer and
 * appends a chunk each time it fills and once more at the end. The IDAT chunks together hold a
 * single zlib stream, so their order matters and only the last row may finish it.
 */
#include "tools/atlas/KorPngEncoder.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

void AppendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// A chunk: its length, type, data and the CRC of type and data.
void AppendChunk(std::string& out, const char (&type)[5], const unsigned char* data, std::size_t size) {
  // The length counts the data alone, while the CRC starts at the type, hence `start` is taken
  // after the length.
  AppendBigEndian(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.append(type, 4);
  if (size > 0) out.append(reinterpret_cast<const char*>(data), size);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(size + 4));
  AppendBigEndian(out, static_cast<std::uint32_t>(crc));
}

// A deflate stream that ends itself, whatever happens to the encoding.
class Deflater {
 public:
  Deflater() {
    // The zeroed stream_ makes zlib use its default allocators.
    const int status = deflateInit(&stream_, Z_DEFAULT_COMPRESSION);
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    if (status != Z_OK) throw std::runtime_error("atlas picture: zlib cannot start compressing");
  }
  ~Deflater() { deflateEnd(&stream_); }
  // A copy would share zlib's state and end it twice.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Compresses `size` bytes (all there are with `finish`), each full
  // buffer of output going to `out` as an IDAT chunk.
  void Add(const unsigned char* data, std::size_t size, bool finish, std::string& out) {
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
      stream_.next_out = buffer_.data() + used_;
      stream_.avail_out = static_cast<uInt>(buffer_.size() - used_);
      const int status = deflate(&stream_, finish ? Z_FINISH : Z_NO_FLUSH);
      if (status == Z_STREAM_ERROR) throw std::runtime_error("atlas picture: compressing failed");
      // What is left in the buffer carries over to the next call, so short rows share a chunk.
      used_ = buffer_.size() - stream_.avail_out;
      if (used_ == buffer_.size() || (status == Z_STREAM_END && used_ > 0)) {
        AppendChunk(out, "IDAT", buffer_.data(), used_);
        used_ = 0;
      }
      // Room left in the output shows that zlib holds back nothing for lack of space; a full
      // buffer needs another pass. When finishing, only Z_STREAM_END ends the loop.
      if (status == Z_STREAM_END || (!finish && stream_.avail_in == 0 && stream_.avail_out > 0)) return;
    }
  }

 private:
  z_stream stream_{};
  std::array<unsigned char, 1 << 16> buffer_{};
  std::size_t used_ = 0;
};

}  // namespace

std::string KorPngEncoder::Encode(const std::vector<unsigned char>& pixels, int width, int height) {
  const std::size_t row = 3 * static_cast<std::size_t>(width);
  if (width < 1 || height < 1 || pixels.size() != row * static_cast<std::size_t>(height))
    throw std::invalid_argument("PNG encoder: the pixels are not width x height x 3 bytes");
  std::string out = "\x89PNG\r\n\x1a\n";
  // Bytes 10 to 12 stay 0: compression, filter and interlace method. A width of 1024 is stored as
  // 0, 0, 4, 0.
  std::array<unsigned char, 13> header{};
  for (int k = 0; k < 4; ++k) {
    header[k] = static_cast<unsigned char>(static_cast<std::uint32_t>(width) >> (24 - 8 * k));
    header[4 + k] = static_cast<unsigned char>(static_cast<std::uint32_t>(height) >> (24 - 8 * k));
  }
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB
  AppendChunk(out, "IHDR", header.data(), header.size());
  {
    // On the heap, as the object carries a 64 KiB buffer.
    auto deflater = std::make_unique<Deflater>();
    // Each row goes in after its filter byte, 0: the row as it is.
    const unsigned char none = 0;
    for (int y = 0; y < height; ++y) {
      deflater->Add(&none, 1, false, out);
      deflater->Add(pixels.data() + row * static_cast<std::size_t>(y), row, y + 1 == height, out);
    }
  }
  AppendChunk(out, "IEND", nullptr, 0);
  return out;
}
