/*
 * Keeps disjoint groups of integers as trees in a parent array: Find walks to the root that
 * identifies a group, and Unite links two such roots.
 */
#pragma once

#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

// Union-find over 0..count-1 with path halving and union by size.
class KorParamDisjointSets {
 public:
  explicit KorParamDisjointSets(int count) : parent_(static_cast<std::size_t>(count)), size_(parent_.size(), 1) {
    std::iota(parent_.begin(), parent_.end(), 0);
  }

  int Find(int element) {
    while (parent_[static_cast<std::size_t>(element)] != element) {
      int& parent = parent_[static_cast<std::size_t>(element)];
      // Even a lookup rewrites links, so threads sharing one object need a lock.
      parent = parent_[static_cast<std::size_t>(parent)];
      element = parent;
    }
    return element;
  }

  // True when the two were apart.
  bool Unite(int a, int b) {
    a = Find(a);
    b = Find(b);
    if (a == b) return false;
    if (size_[static_cast<std::size_t>(a)] < size_[static_cast<std::size_t>(b)]) std::swap(a, b);
    parent_[static_cast<std::size_t>(b)] = a;
    size_[static_cast<std::size_t>(a)] += size_[static_cast<std::size_t>(b)];
    return true;
  }

 private:
  // Must stay declared before size_, whose initializer reads parent_.size().
  std::vector<int> parent_;
  // Current only at roots; an absorbed root keeps its old count.
  std::vector<int> size_;
};
