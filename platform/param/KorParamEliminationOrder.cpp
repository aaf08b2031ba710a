#include "platform/param/KorParamEliminationOrder_internal.h"

#include <amd.h>

#include <algorithm>
#include <cstddef>

namespace korparam {

// First an independent set of nodes with at most four neighbours, then minimum degree (AMD) on the graph
// they leave, in which each such node's neighbours are joined. On meshes of
// grid-like rows half the vertices are of this kind; AMD left to itself
// interleaves them with the others and ends with about twice the flops.
std::vector<int> EliminationOrder(int n, const int* outer, const int* inner) {
  std::vector<int> start(static_cast<std::size_t>(n) + 1, 0);
  for (int j = 0; j < n; ++j)
    for (int e = outer[j]; e < outer[j + 1]; ++e)
      if (inner[e] != j) {
        ++start[inner[e] + 1];
        ++start[j + 1];
      }
  for (int v = 0; v < n; ++v) start[v + 1] += start[v];
  std::vector<int> next(static_cast<std::size_t>(start.back()));
  {
    std::vector<int> at(start.begin(), start.end() - 1);
    for (int j = 0; j < n; ++j)
      for (int e = outer[j]; e < outer[j + 1]; ++e)
        if (inner[e] != j) {
          next[at[inner[e]]++] = j;
          next[at[j]++] = inner[e];
        }
  }
  constexpr int kFirstDegree = 4;
  std::vector<char> blocked(static_cast<std::size_t>(n), 0);
  std::vector<int> order, kept(static_cast<std::size_t>(n), -1);
  int keptCount = 0;
  for (int v = 0; v < n; ++v) {
    if (!blocked[v] && start[v + 1] - start[v] <= kFirstDegree) {
      order.push_back(v);
      for (int e = start[v]; e < start[v + 1]; ++e) blocked[next[e]] = 1;
    } else {
      kept[v] = keptCount++;
    }
  }
  if (keptCount == 0) return order;
  const std::size_t firstCount = order.size();

  // The remaining graph's lower triangle: the edges between kept nodes and
  // the pairs of neighbours of each node eliminated first (never one of them).
  std::vector<int> columnStart(static_cast<std::size_t>(keptCount) + 1, 0);
  const auto forEachEdge = [&](auto&& edge) {
    for (int v = 0; v < n; ++v) {
      if (kept[v] >= 0) {
        for (int e = start[v]; e < start[v + 1]; ++e)
          if (kept[next[e]] > kept[v]) edge(kept[v], kept[next[e]]);
      } else {
        for (int a = start[v]; a < start[v + 1]; ++a)
          for (int b = start[v]; b < start[v + 1]; ++b)
            if (kept[next[a]] < kept[next[b]]) edge(kept[next[a]], kept[next[b]]);
      }
    }
  };
  forEachEdge([&](int column, int) { ++columnStart[column + 1]; });
  for (int c = 0; c < keptCount; ++c) columnStart[c + 1] += columnStart[c];
  std::vector<int> rows(static_cast<std::size_t>(columnStart.back()));
  {
    std::vector<int> at(columnStart.begin(), columnStart.end() - 1);
    forEachEdge([&](int column, int row) { rows[at[column]++] = row; });
  }
  int packed = 0;
  for (int c = 0; c < keptCount; ++c) {
    int* first = rows.data() + columnStart[c];
    int* last = rows.data() + columnStart[c + 1];
    std::sort(first, last);
    last = std::unique(first, last);
    columnStart[c] = packed;
    for (int* r = first; r != last; ++r) rows[packed++] = *r;
  }
  columnStart[keptCount] = packed;

  // AMD orders the pattern of A + A', so the lower triangle is enough.
  std::vector<int> keptOrder(static_cast<std::size_t>(keptCount));
  double control[AMD_CONTROL];
  amd_defaults(control);
  if (amd_order(keptCount, columnStart.data(), rows.data(), keptOrder.data(), control, nullptr) < AMD_OK) return {};
  std::vector<int> node(static_cast<std::size_t>(keptCount));
  for (int v = 0; v < n; ++v)
    if (kept[v] >= 0) node[kept[v]] = v;
  order.resize(static_cast<std::size_t>(n));
  for (int k = 0; k < keptCount; ++k) order[firstCount + k] = node[keptOrder[k]];
  return order;
}

}  // namespace korparam
