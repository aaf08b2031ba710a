#include "platform/system/KorRawCollPV.h"

#include <utility>

namespace {

using Compare = KorRawCollPV::Compare;

bool Before(Compare compare, void* first, void* second) { return compare(first, second) < 0; }

void InsertionSort(void** begin, void** end, Compare compare) {
  for (void** item = begin + 1; item < end; ++item) {
    void* moving = *item;
    void** hole = item;
    // Guarded by `hole > begin`: an inconsistent comparison cannot walk off.
    for (; hole > begin && Before(compare, moving, *(hole - 1)); --hole) *hole = *(hole - 1);
    *hole = moving;
  }
}

void SiftDown(void** heap, long root, long count, Compare compare) {
  for (long child = 2 * root + 1; child < count; child = 2 * root + 1) {
    if (child + 1 < count && Before(compare, heap[child], heap[child + 1])) ++child;
    if (!Before(compare, heap[root], heap[child])) return;
    std::swap(heap[root], heap[child]);
    root = child;
  }
}

void HeapSort(void** begin, void** end, Compare compare) {
  const long count = end - begin;
  for (long root = count / 2 - 1; root >= 0; --root) SiftDown(begin, root, count, compare);
  for (long last = count - 1; last > 0; --last) {
    std::swap(begin[0], begin[last]);
    SiftDown(begin, 0, last, compare);
  }
}

// Hoare partition around the middle element; returns the first position of
// the right part. The scans are bounded, so an inconsistent comparison still
// splits the range into two non-empty parts.
void** Partition(void** begin, void** end, Compare compare) {
  const long last = end - begin - 1;
  void* pivot = begin[last / 2];
  long left = -1;
  long right = last + 1;
  for (;;) {
    do ++left;
    while (left < last && Before(compare, begin[left], pivot));
    do --right;
    while (right > 0 && Before(compare, pivot, begin[right]));
    if (left >= right) break;
    std::swap(begin[left], begin[right]);
  }
  if (right >= last) right = last - 1;
  return begin + right + 1;
}

void IntroSort(void** begin, void** end, Compare compare, int depthBudget) {
  while (end - begin > 16) {
    if (depthBudget-- == 0) {
      HeapSort(begin, end, compare);
      return;
    }
    void** split = Partition(begin, end, compare);
    // Recurse into the smaller side so the stack stays logarithmic.
    if (split - begin < end - split) {
      IntroSort(begin, split, compare, depthBudget);
      begin = split;
    } else {
      IntroSort(split, end, compare, depthBudget);
      end = split;
    }
  }
  InsertionSort(begin, end, compare);
}

}  // namespace

void KorRawCollPV::QuickSort(Compare compare) {
  if (compare == nullptr || elements_.size() < 2) return;
  int depthBudget = 2;
  for (std::size_t n = elements_.size(); n > 1; n >>= 1) depthBudget += 2;
  void** begin = elements_.data();
  IntroSort(begin, begin + elements_.size(), compare, depthBudget);
}
