#pragma once

#include <cstddef>
#include <cstdint>

// Bit operations on rows of 64-bit words, bit i of word k being column
// 64k + i, shared by the shape packer's rasters and its atlas. Bits at or
// beyond a row's length are kept clear.

namespace korvis_bits {

// The first set bit at or after `from`, or `length` when there is none.
inline int NextSetBit(const std::uint64_t* row, int length, int from) {
  if (from >= length) return length;
  int k = from >> 6;
  std::uint64_t word = row[k] & (~std::uint64_t{0} << (from & 63));
  const int words = (length + 63) >> 6;
  while (word == 0) {
    if (++k >= words) return length;
    word = row[k];
  }
  const int bit = (k << 6) + __builtin_ctzll(word);
  return bit < length ? bit : length;
}

// The first clear bit at or after `from`, or `length` when there is none.
inline int NextClearBit(const std::uint64_t* row, int length, int from) {
  if (from >= length) return length;
  int k = from >> 6;
  std::uint64_t word = ~row[k] & (~std::uint64_t{0} << (from & 63));
  const int words = (length + 63) >> 6;
  while (word == 0) {
    if (++k >= words) return length;
    word = ~row[k];
  }
  const int bit = (k << 6) + __builtin_ctzll(word);
  return bit < length ? bit : length;
}

// Sets bits [from, to).
inline void SetBits(std::uint64_t* row, int from, int to) {
  if (from >= to) return;
  const int first = from >> 6, last = (to - 1) >> 6;
  const std::uint64_t low = ~std::uint64_t{0} << (from & 63);
  const std::uint64_t high = ~std::uint64_t{0} >> (63 - ((to - 1) & 63));
  if (first == last) {
    row[first] |= low & high;
    return;
  }
  row[first] |= low;
  for (int k = first + 1; k < last; ++k) row[k] = ~std::uint64_t{0};
  row[last] |= high;
}

// Calls run(begin, end) for every maximal run of set bits, left to right.
template <class RunFunction>
void ForEachRun(const std::uint64_t* row, int length, RunFunction run) {
  int position = NextSetBit(row, length, 0);
  while (position < length) {
    const int end = NextClearBit(row, length, position);
    run(position, end);
    position = NextSetBit(row, length, end);
  }
}

}  // namespace korvis_bits
