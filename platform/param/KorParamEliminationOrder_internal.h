#pragma once

#include <vector>

namespace korparam {

// A fill-reducing elimination order for a symmetric pattern given as its
// lower triangle in compressed columns: `n` columns, `outer` of n + 1 column
// starts, `inner` the row of each entry. order[k] is the k-th node to
// eliminate; empty when the ordering failed.
std::vector<int> EliminationOrder(int n, const int* outer, const int* inner);

}  // namespace korparam
