/*
 * DecodePng walks the chunks from the signature to IEND, joins the IDAT payloads, inflates them in
 * one call and then undoes the row filters from the top row down. A bad signature, CRC, format,
 * stream or filter throws std::runtime_error, so no partly decoded picture is returned.
 */
#pragma once

// Reads back an 8-bit RGB PNG (colour type 2, any filter, no interlace),
// checking every chunk's CRC, so that tests can look at the pixels a
// picture holds.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvis_test {

struct PngPixels {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // 3 bytes per pixel, rows from the top
  int chunks = 0;                  // IDAT chunks the data came in
};

inline PngPixels DecodePng(const std::string& bytes) {
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes.at(at)); };
  const auto be32 = [&](std::size_t at) {
    return (std::uint32_t(byte(at)) << 24) | (std::uint32_t(byte(at + 1)) << 16) | (std::uint32_t(byte(at + 2)) << 8) |
           std::uint32_t(byte(at + 3));
  };
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) throw std::runtime_error("no PNG signature");
  PngPixels png;
  std::string compressed;
  bool ended = false;
  for (std::size_t at = 8; at < bytes.size() && !ended;) {
    const std::uint32_t size = be32(at);
    const std::string type = bytes.substr(at + 4, 4);
    // The CRC covers the four type bytes and the data but not the length field, hence the start at
    // + 4 and size + 4 bytes.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data() + at + 4), size + 4);
    if (crc != be32(at + 8 + size)) throw std::runtime_error("bad CRC in " + type);
    if (type == "IHDR") {
      png.width = static_cast<int>(be32(at + 8));
      png.height = static_cast<int>(be32(at + 12));
      if (byte(at + 16) != 8 || byte(at + 17) != 2 || byte(at + 20) != 0) throw std::runtime_error("not 8-bit RGB");
    } else if (type == "IDAT") {
      // One zlib stream may be cut anywhere between IDAT chunks, so the pieces are joined before
      // inflating.
      compressed += bytes.substr(at + 8, size);
      ++png.chunks;
    }
    ended = type == "IEND";
    // Length, type and CRC take 4 bytes each: a 13-byte IHDR at 8 puts the next chunk at 33.
    at += 12 + size;
  }
  if (!ended) throw std::runtime_error("no IEND");
  const std::size_t stride = 3 * static_cast<std::size_t>(png.width);
  // Each row starts with a filter byte: 2 x 2 pixels give stride 6 and 14 raw bytes.
  std::vector<unsigned char> raw((stride + 1) * static_cast<std::size_t>(png.height));
  uLongf length = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &length, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
      length != raw.size())
    throw std::runtime_error("bad image data");
  png.rgb.resize(stride * static_cast<std::size_t>(png.height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(png.height); ++y) {
    const unsigned char filter = raw[y * (stride + 1)];
    for (std::size_t x = 0; x < stride; ++x) {
      // Neighbours come from bytes already decoded, so the order matters; those outside the
      // picture count as 0.
      const int a = x >= 3 ? png.rgb[y * stride + x - 3] : 0;
      const int b = y > 0 ? png.rgb[(y - 1) * stride + x] : 0;
      const int c = x >= 3 && y > 0 ? png.rgb[(y - 1) * stride + x - 3] : 0;
      const int p = a + b - c;
      // Ties prefer a, then b. With a = 50, b = 60, c = 52, p is 58 and b is nearest.
      const int paeth = std::abs(p - a) <= std::abs(p - b) && std::abs(p - a) <= std::abs(p - c) ? a
                        : std::abs(p - b) <= std::abs(p - c)                                     ? b
                                                                                                 : c;
      const int predictors[5] = {0, a, b, (a + b) / 2, paeth};
      if (filter > 4) throw std::runtime_error("bad filter");
      // The cast wraps modulo 256, as the filters require: 250 + 10 gives 4.
      png.rgb[y * stride + x] = static_cast<unsigned char>(raw[y * (stride + 1) + 1 + x] + predictors[filter]);
    }
  }
  return png;
}

}  // namespace korvis_test
