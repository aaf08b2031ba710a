#pragma once

#include <string>
#include <vector>

// Encodes 8-bit RGB pixels as a PNG file (colour type 2, no interlace),
// compressed with zlib.
class KorPngEncoder {
 public:
  // `pixels`: 3 bytes per pixel (red, green, blue), `width` pixels per row,
  // `height` rows from the top. Returns the file's bytes. Throws
  // std::bad_alloc when zlib or the bytes run out of memory, and
  // std::invalid_argument when `pixels` is not width × height × 3 long.
  static std::string Encode(const std::vector<unsigned char>& pixels, int width, int height);
};
