#pragma once

#include <cstddef>
#include <vector>

// Ordered array with 1-based positions, the host's raw collection. Storage
// grows through the standard allocator, so a failed allocation throws
// std::bad_alloc and leaves the array as it was.
template <class T>
class KorRawColl {
 public:
  explicit KorRawColl(int initialSize = 0) {
    if (initialSize > 0) elements_.reserve(static_cast<std::size_t>(initialSize));
  }

  // Appends at the end; returns the new element's position (1-based).
  int Append(T element) {
    elements_.push_back(element);
    return Size();
  }

  // The element at 1-based `position`; a value-initialized T (null, 0) when
  // the position is outside 1..Size().
  T operator[](int position) const {
    if (position < 1 || position > Size()) return T();
    return elements_[static_cast<std::size_t>(position - 1)];
  }

  // Replaces the element at 1-based `position`; 0 when outside 1..Size().
  int Set(int position, T element) {
    if (position < 1 || position > Size()) return 0;
    elements_[static_cast<std::size_t>(position - 1)] = element;
    return 1;
  }

  int Size() const { return static_cast<int>(elements_.size()); }

  // Removes every element. memoryHandling 1 also releases the storage; any
  // other value keeps it for reuse.
  void RemoveAll(int memoryHandling) {
    elements_.clear();
    if (memoryHandling == 1) elements_.shrink_to_fit();
  }

 protected:
  std::vector<T> elements_;
};
