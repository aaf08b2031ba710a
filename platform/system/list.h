#pragma once

#include <algorithm>
#include <cstddef>

// The host's ordered list of pointers. It never deletes its elements. Access
// is 0-based; an index outside 0..Size()-1 gives null. Appending to a full
// list adds max(Size(), 1) slots, so capacity doubles from one.
template <class T>
class list {
 public:
  list() = default;
  list(const list&) = delete;
  list& operator=(const list&) = delete;
  ~list() { delete[] storage_; }

  int Size() const { return count_; }

  T* operator[](int index) const {
    if (index < 0 || index >= count_) return nullptr;
    return storage_[frontReserve_ + index];
  }

  // Appends at the end; the standard allocation exception leaves the list as
  // it was.
  void Append(T* element) {
    if (freeSlots_ == 0) Grow();
    storage_[frontReserve_ + count_] = element;
    ++count_;
    --freeSlots_;
  }

  // Forgets every element and releases the storage.
  void RemoveAll() {
    delete[] storage_;
    storage_ = nullptr;
    count_ = frontReserve_ = freeSlots_ = 0;
  }

  // Slots held: the front reserve, the elements and the free slots after them.
  int Capacity() const { return frontReserve_ + count_ + freeSlots_; }

 private:
  void Grow() {
    const int added = std::max(count_, 1);
    T** grown = new T*[static_cast<std::size_t>(Capacity() + added)];
    std::copy(storage_, storage_ + frontReserve_ + count_, grown);
    delete[] storage_;
    storage_ = grown;
    freeSlots_ += added;
  }

  int count_ = 0;
  int frontReserve_ = 0;
  int freeSlots_ = 0;
  T** storage_ = nullptr;
  [[maybe_unused]] int reserved_ = 0;  // kept 0, never read
};
