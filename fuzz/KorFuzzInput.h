#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

// Reads a fuzzer's bytes as the values a harness needs. Past the end every
// read gives zeros, so a harness never has to test for exhaustion. The
// encodings favour small values, which make shared vertices and fitting
// charts likely, and keep escapes for the hostile ones (negative, huge,
// NaN, infinite).
class KorFuzzInput {
 public:
  KorFuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return position_ >= size_; }
  std::size_t Remaining() const { return Empty() ? 0 : size_ - position_; }

  std::uint8_t Byte() { return Empty() ? 0 : data_[position_++]; }

  // A value in 0..limit-1 (0 when limit is 0).
  unsigned Below(unsigned limit) { return limit == 0 ? 0 : Byte() % limit; }

  std::uint32_t Word() {
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k) value |= static_cast<std::uint32_t>(Byte()) << (8 * k);
    return value;
  }

  // Mostly 0..31, so that triangles share vertices; otherwise small negative
  // numbers or any 32-bit value (numbers past INT_MAX / 3 wrap in the host's
  // position encoding).
  int VertexNumber() {
    const std::uint8_t b = Byte();
    if (b < 0xe0) return b & 0x1f;
    if (b < 0xf0) return -1 - (b & 0x0f);
    return static_cast<int>(Word());
  }

  // Mostly a multiple of 1/4 in -16..16; otherwise one of the values that
  // break arithmetic, or any bit pattern.
  double Coordinate() {
    const std::uint8_t b = Byte();
    if (b < 0xf0) return (static_cast<int>(b) - 0x78) / 8.0;
    switch (b) {
      case 0xf0:
        return std::numeric_limits<double>::quiet_NaN();
      case 0xf1:
        return std::numeric_limits<double>::infinity();
      case 0xf2:
        return -std::numeric_limits<double>::infinity();
      case 0xf3:
        return 1e30;
      case 0xf4:
        return -1e-30;
      case 0xf5:
        return std::numeric_limits<double>::denorm_min();
      case 0xf6:
        return 3.0e38;
      case 0xf7:
        return 1e-7;
      case 0xf8:
        return -0.0;
      default:
        return BitsAsFloat();
    }
  }

  // A chart length: mostly 0..63 in steps of 1/4, then the hostile values.
  float Length() {
    const std::uint8_t b = Byte();
    if (b < 0xf0) return static_cast<float>(b) / 4.0f;
    switch (b) {
      case 0xf0:
        return std::numeric_limits<float>::quiet_NaN();
      case 0xf1:
        return std::numeric_limits<float>::infinity();
      case 0xf2:
        return -std::numeric_limits<float>::infinity();
      case 0xf3:
        return 1e30f;
      case 0xf4:
        return -1.0f;
      case 0xf5:
        return std::numeric_limits<float>::denorm_min();
      case 0xf6:
        return std::numeric_limits<float>::max();
      case 0xf7:
        return 1e-20f;
      case 0xf8:
        return -0.0f;
      default:
        return BitsAsFloat();
    }
  }

 private:
  float BitsAsFloat() {
    const std::uint32_t bits = Word();
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};
