/*
 * Factorizes a sparse Hermitian positive definite matrix, given by its lower triangle, as L * L^H
 * with dense kernels on small blocks, and solves with the factor. Analyse works on the pattern
 * alone: it orders the columns, groups them into supernodes and lays out each one's dense front
 * and the storage. Factorize repeats that only for a changed pattern, scatters the values and runs
 * FactorFront over the supernodes, children before parents, passing updates upwards on a stack.
 * Solve needs a successful Factorize first; it sweeps the same fronts forwards for L and backwards
 * for L^H. Both hold the BLAS lock while they call the kernels.
 */
#include "platform/param/KorParamFrontalCholesky_internal.h"

#include <algorithm>
#include <complex>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>

#include "platform/param/KorParamBlasLock_internal.h"
#include "platform/param/KorParamEliminationOrder_internal.h"

extern "C" {
// The Fortran interfaces, with the hidden lengths of their character arguments.
void dpotrf_(const char*, const int*, double*, const int*, int*, std::size_t);
void zpotrf_(const char*, const int*, std::complex<double>*, const int*, int*, std::size_t);
void dtrsm_(const char*, const char*, const char*, const char*, const int*, const int*, const double*, const double*,
            const int*, double*, const int*, std::size_t, std::size_t, std::size_t, std::size_t);
void ztrsm_(const char*, const char*, const char*, const char*, const int*, const int*, const std::complex<double>*,
            const std::complex<double>*, const int*, std::complex<double>*, const int*, std::size_t, std::size_t,
            std::size_t, std::size_t);
void dsyrk_(const char*, const char*, const int*, const int*, const double*, const double*, const int*, const double*,
            double*, const int*, std::size_t, std::size_t);
void zherk_(const char*, const char*, const int*, const int*, const double*, const std::complex<double>*, const int*,
            const double*, std::complex<double>*, const int*, std::size_t, std::size_t);
void dgemm_(const char*, const char*, const int*, const int*, const int*, const double*, const double*, const int*,
            const double*, const int*, const double*, double*, const int*, std::size_t, std::size_t);
void zgemm_(const char*, const char*, const int*, const int*, const int*, const std::complex<double>*,
            const std::complex<double>*, const int*, const std::complex<double>*, const int*,
            const std::complex<double>*, std::complex<double>*, const int*, std::size_t, std::size_t);
void dtrsv_(const char*, const char*, const char*, const int*, const double*, const int*, double*, const int*,
            std::size_t, std::size_t, std::size_t);
void ztrsv_(const char*, const char*, const char*, const int*, const std::complex<double>*, const int*,
            std::complex<double>*, const int*, std::size_t, std::size_t, std::size_t);
void dgemv_(const char*, const int*, const int*, const double*, const double*, const int*, const double*, const int*,
            const double*, double*, const int*, std::size_t);
void zgemv_(const char*, const int*, const int*, const std::complex<double>*, const std::complex<double>*, const int*,
            const std::complex<double>*, const int*, const std::complex<double>*, std::complex<double>*, const int*,
            std::size_t);
}

namespace {

// where_ of a stored entry above the diagonal, which the lower triangle leaves out.
constexpr int kUnused = std::numeric_limits<int>::min();

// The identity for real numbers, so that the shared template code can conjugate without asking for
// the scalar type.
double Conj(double v) { return v; }
std::complex<double> Conj(std::complex<double> v) { return std::conj(v); }

// The dense kernels, by arithmetic. Matrices column-major with a leading dimension.
void Potrf(int n, double* a, int lda, int& info) { dpotrf_("L", &n, a, &lda, &info, 1); }
void Potrf(int n, std::complex<double>* a, int lda, int& info) { zpotrf_("L", &n, a, &lda, &info, 1); }
// b := b * inverse(l)^H for the lower triangular l (the rows below a front's columns).
void SolveRight(int m, int n, const double* l, int ldl, double* b, int ldb) {
  // For real matrices "C" means the plain transpose, so the same operation letters serve both
  // arithmetics.
  const double one = 1.0;
  dtrsm_("R", "L", "C", "N", &m, &n, &one, l, &ldl, b, &ldb, 1, 1, 1, 1);
}
void SolveRight(int m, int n, const std::complex<double>* l, int ldl, std::complex<double>* b, int ldb) {
  const std::complex<double> one = 1.0;
  ztrsm_("R", "L", "C", "N", &m, &n, &one, l, &ldl, b, &ldb, 1, 1, 1, 1);
}
// b := inverse(l) * b, or inverse(l)^H * b. One right-hand side goes to the
// matrix-vector kernels, which read l where the matrix ones would copy it first.
void SolveLeft(const char* op, int m, int n, const double* l, int ldl, double* b, int ldb) {
  const double one = 1.0;
  const int step = 1;
  if (n == 1)
    dtrsv_("L", op, "N", &m, l, &ldl, b, &step, 1, 1, 1);
  else
    dtrsm_("L", "L", op, "N", &m, &n, &one, l, &ldl, b, &ldb, 1, 1, 1, 1);
}
void SolveLeft(const char* op, int m, int n, const std::complex<double>* l, int ldl, std::complex<double>* b, int ldb) {
  const std::complex<double> one = 1.0;
  const int step = 1;
  if (n == 1)
    ztrsv_("L", op, "N", &m, l, &ldl, b, &step, 1, 1, 1);
  else
    ztrsm_("L", "L", op, "N", &m, &n, &one, l, &ldl, b, &ldb, 1, 1, 1, 1);
}
// The lower triangle of c := c - a * a^H.
void SubtractGram(int n, int k, const double* a, int lda, double* c, int ldc) {
  const double minusOne = -1.0, one = 1.0;
  // Only the lower triangle of c is read or written; whatever lies above its diagonal must not be
  // used later.
  dsyrk_("L", "N", &n, &k, &minusOne, a, &lda, &one, c, &ldc, 1, 1);
}
void SubtractGram(int n, int k, const std::complex<double>* a, int lda, std::complex<double>* c, int ldc) {
  const double minusOne = -1.0, one = 1.0;
  zherk_("L", "N", &n, &k, &minusOne, a, &lda, &one, c, &ldc, 1, 1);
}
// c := op(a) * b with op "N" or "C", overwriting c (m x n, op(a) m x k).
void Product(const char* op, int m, int n, int k, const double* a, int lda, const double* b, int ldb, double* c,
             int ldc) {
  const double one = 1.0, zero = 0.0;
  const int step = 1;
  // The matrix-vector kernels want the stored shape of a, not that of op(a). With "N" it is m x k,
  // with "C" it is k x m, hence the swapped sizes below.
  const bool plain = op[0] == 'N';
  if (n == 1)
    dgemv_(op, plain ? &m : &k, plain ? &k : &m, &one, a, &lda, b, &step, &zero, c, &step, 1);
  else
    dgemm_(op, "N", &m, &n, &k, &one, a, &lda, b, &ldb, &zero, c, &ldc, 1, 1);
}
void Product(const char* op, int m, int n, int k, const std::complex<double>* a, int lda, const std::complex<double>* b,
             int ldb, std::complex<double>* c, int ldc) {
  const std::complex<double> one = 1.0, zero = 0.0;
  const int step = 1;
  const bool plain = op[0] == 'N';
  if (n == 1)
    zgemv_(op, plain ? &m : &k, plain ? &k : &m, &one, a, &lda, b, &step, &zero, c, &step, 1);
  else
    zgemm_(op, "N", &m, &n, &k, &one, a, &lda, b, &ldb, &zero, c, &ldc, 1, 1);
}

// The vertex graph of the lower pattern (outer, inner), both ways round,
// without the diagonal: adjacency lists from start[v].
void Adjacency(int n, const int* outer, const int* inner, std::vector<int>& start, std::vector<int>& next) {
  // Degrees are counted one slot late, so that the running sum turns start[v] into the first
  // position of v's list. Diagonal and upper entries are skipped here and in the filling loop
  // alike; the two conditions must agree.
  start.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int j = 0; j < n; ++j)
    for (int e = outer[j]; e < outer[j + 1]; ++e)
      if (inner[e] > j) {
        ++start[inner[e] + 1];
        ++start[j + 1];
      }
  for (int v = 0; v < n; ++v) start[v + 1] += start[v];
  next.resize(static_cast<std::size_t>(start.back()));
  // A moving write position per vertex, which leaves `start` itself intact.
  std::vector<int> at(start.begin(), start.end() - 1);
  for (int j = 0; j < n; ++j)
    for (int e = outer[j]; e < outer[j + 1]; ++e)
      if (inner[e] > j) {
        next[at[inner[e]]++] = j;
        next[at[j]++] = inner[e];
      }
}

// Calls visit(i, k) for every entry of row i left of the diagonal, rows in
// ascending order, in the numbering newOf of the graph's vertices (order its inverse).
template <class Visit>
void ForEachRowEntry(const std::vector<int>& start, const std::vector<int>& next, const std::vector<int>& order,
                     const std::vector<int>& newOf, Visit&& visit) {
  const int n = static_cast<int>(order.size());
  for (int i = 0; i < n; ++i) {
    const int v = order[i];
    // The neighbours come in the order of the lists, not sorted by column, so a visitor must not
    // rely on ascending k.
    for (int e = start[v]; e < start[v + 1]; ++e)
      if (newOf[next[e]] < i) visit(i, newOf[next[e]]);
  }
}

// Parents of the elimination tree, in that numbering.
std::vector<int> EliminationTree(const std::vector<int>& start, const std::vector<int>& next,
                                 const std::vector<int>& order, const std::vector<int>& newOf) {
  std::vector<int> parent(order.size(), -1), ancestor(order.size(), -1);
  ForEachRowEntry(start, next, order, newOf, [&](int i, int k) {
    // Climbs from k to the root of its subtree so far and hangs that root under i. Every node
    // passed gets i as its shortcut, which keeps later climbs short. With entries (1,0) and (2,0),
    // row 1 sets parent[0] = 1; row 2 starts at 0, jumps to 1 and sets parent[1] = 2.
    for (int r = k; r != -1 && r != i;) {
      const int up = ancestor[r];
      ancestor[r] = i;
      if (up == -1) parent[r] = i;
      r = up;
    }
  });
  return parent;
}

// The nodes of the forest `parent` in postorder, children in ascending order.
std::vector<int> Postorder(const std::vector<int>& parent) {
  const int n = static_cast<int>(parent.size());
  std::vector<int> head(static_cast<std::size_t>(n), -1), next(static_cast<std::size_t>(n), -1);
  // Going downwards while pushing to the front leaves each child list in ascending order.
  for (int j = n - 1; j >= 0; --j)
    if (parent[j] >= 0) {
      next[j] = head[parent[j]];
      head[parent[j]] = j;
    }
  std::vector<int> order, stack;
  order.reserve(static_cast<std::size_t>(n));
  for (int root = 0; root < n; ++root) {
    if (parent[root] >= 0) continue;
    stack.push_back(root);
    // An explicit stack, since a tree can be as deep as the matrix is large. A node is emitted
    // once its child list is used up: the parents {3, 4, 3, 4, -1} give the order 1, 0, 2, 3, 4.
    while (!stack.empty()) {
      const int j = stack.back();
      if (head[j] >= 0) {
        const int child = head[j];
        head[j] = next[child];
        stack.push_back(child);
      } else {
        stack.pop_back();
        order.push_back(j);
      }
    }
  }
  return order;
}

// Whether merging a child of `childColumns` into its parent of `columns`
// (supernodes with `rows` rows below) is worth the explicit zeros it adds,
// `zeros` of `entries` in all. Small fronts lose more to call overhead than
// to zeros.
bool WorthMerging(int columns, double zeros, double entries) {
  // `columns` is the width after the merge. With 30 percent zeros, 10 columns are accepted and 20
  // refused; beyond 48 columns the share has to stay below 5 percent.
  const double share = zeros / entries;
  return columns <= 4 || (columns <= 16 && share < 0.5) || (columns <= 48 && share < 0.1) || share < 0.05;
}

}  // namespace

template <class Scalar>
bool KorParamFrontalCholesky<Scalar>::SamePattern(const Matrix& lower) const {
  // The sizes are compared first, so that the element comparisons cannot run past the end of the
  // matrix's arrays.
  return static_cast<std::size_t>(lower.outerSize()) + 1 == outer_.size() &&
         static_cast<std::size_t>(lower.nonZeros()) == inner_.size() &&
         std::equal(outer_.begin(), outer_.end(), lower.outerIndexPtr()) &&
         std::equal(inner_.begin(), inner_.end(), lower.innerIndexPtr());
}

template <class Scalar>
void KorParamFrontalCholesky<Scalar>::PermutedPattern(const Matrix& lower, std::vector<int>& start,
                                                      std::vector<int>& rows) {
  const int n = n_;
  const int* outer = lower.outerIndexPtr();
  const int* inner = lower.innerIndexPtr();
  // Counting sort by column, then by row within each column through a
  // transpose: each entry lands below the diagonal of the new order.
  std::vector<int> rowStart(static_cast<std::size_t>(n) + 1, 0);
  // An entry's new row is the larger of its two new indices, as the new order may swap which end
  // comes later.
  for (int j = 0; j < n; ++j)
    for (int e = outer[j]; e < outer[j + 1]; ++e)
      if (inner[e] >= j) ++rowStart[std::max(newOf_[inner[e]], newOf_[j]) + 1];
  for (int i = 0; i < n; ++i) rowStart[i + 1] += rowStart[i];
  std::vector<int> byRow(static_cast<std::size_t>(rowStart.back())), byRowEntry(byRow.size());
  {
    std::vector<int> at(rowStart.begin(), rowStart.end() - 1);
    for (int j = 0; j < n; ++j)
      for (int e = outer[j]; e < outer[j + 1]; ++e)
        if (inner[e] >= j) {
          const int a = newOf_[inner[e]], b = newOf_[j];
          const int row = std::max(a, b);
          byRow[at[row]] = std::min(a, b);
          // The complement marks an entry whose ends changed sides and whose value must be
          // conjugated. For row 5 and column 2 with newOf_ 1 and 4, the entry moves to row 4,
          // column 1 and is kept as ~e.
          byRowEntry[at[row]++] = a >= b ? e : ~e;
        }
  }
  start.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int c : byRow) ++start[c + 1];
  for (int j = 0; j < n; ++j) start[j + 1] += start[j];
  rows.resize(byRow.size());
  where_.assign(static_cast<std::size_t>(lower.nonZeros()), kUnused);
  std::vector<int> at(start.begin(), start.end() - 1);
  // Walking the rows in ascending order leaves the rows within each column ascending too.
  for (int i = 0; i < n; ++i)
    for (int e = rowStart[i]; e < rowStart[i + 1]; ++e) {
      const int position = at[byRow[e]]++;
      rows[position] = i;
      const int entry = byRowEntry[e];
      // The mark passes on to the target position. A complement is negative even for position 0,
      // as ~0 is -1, so the sign alone tells the two cases apart.
      where_[entry >= 0 ? entry : ~entry] = entry >= 0 ? position : ~position;
    }
}

template <class Scalar>
void KorParamFrontalCholesky<Scalar>::Analyse(const Matrix& lower) {
  n_ = static_cast<int>(lower.cols());
  const int n = n_;
  outer_.assign(lower.outerIndexPtr(), lower.outerIndexPtr() + n + 1);
  inner_.assign(lower.innerIndexPtr(), lower.innerIndexPtr() + lower.nonZeros());

  std::vector<int> order = korparam::EliminationOrder(n, lower.outerIndexPtr(), lower.innerIndexPtr());
  // Without a usable ordering the columns keep their given order, which changes the fill but not
  // the solution sought.
  if (static_cast<int>(order.size()) != n) {
    order.resize(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
  }
  newOf_.assign(static_cast<std::size_t>(n), 0);
  for (int k = 0; k < n; ++k) newOf_[order[k]] = k;

  // The tree of the order, then the order in its postorder (the same fill),
  // in which every subtree is a range of columns.
  std::vector<int> adjacencyStart, adjacent;
  Adjacency(n, lower.outerIndexPtr(), lower.innerIndexPtr(), adjacencyStart, adjacent);
  std::vector<int> parent = EliminationTree(adjacencyStart, adjacent, order, newOf_);
  {
    // The postorder puts each child before its parent and each subtree into consecutive columns.
    // The supernode chains, the merging below and the stack discipline in FactorFront all depend
    // on it.
    const std::vector<int> post = Postorder(parent);
    std::vector<int> renumbered(static_cast<std::size_t>(n)), renumberedParent(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) renumbered[post[k]] = k;
    for (int j = 0; j < n; ++j) renumberedParent[renumbered[j]] = parent[j] < 0 ? -1 : renumbered[parent[j]];
    parent = std::move(renumberedParent);
    // newOf_ may change only now, because the tree above was built in the old numbering. `order`
    // is then rebuilt as its inverse, since ForEachRowEntry needs the two to agree.
    for (int& v : newOf_) v = renumbered[v];
    for (int v = 0; v < n; ++v) order[newOf_[v]] = v;
  }

  // Column counts of L (the diagonal included) from the row subtrees: row i
  // reaches every column on the tree paths from its entries up to i.
  std::vector<int> count(static_cast<std::size_t>(n), 1), mark(static_cast<std::size_t>(n), -1);
  // mark[j] == i says that column j is already counted for row i, and marking i itself ends the
  // climb there. If row 3 has entries in columns 0 and 1 and 1 is the parent of 0, the climb from
  // 0 counts both and the one from 1 stops at once.
  ForEachRowEntry(adjacencyStart, adjacent, order, newOf_, [&](int i, int k) {
    mark[i] = i;
    for (int j = k; mark[j] != i; j = parent[j]) {
      mark[j] = i;
      ++count[j];
    }
  });
  std::vector<int> start, rows;
  PermutedPattern(lower, start, rows);

  // Fundamental supernodes: chains of columns with nested rows below.
  std::vector<int> first{0};
  // Column j - 1 joins j when j is its parent and it has just one entry more, its own diagonal;
  // then the rows below are the same. A dense matrix of 4 columns has counts 4, 3, 2, 1 and forms
  // a single supernode.
  for (int j = 1; j < n; ++j)
    if (parent[j - 1] != j || count[j - 1] != count[j] + 1) first.push_back(j);
  first.push_back(n);
  const int fundamental = static_cast<int>(first.size()) - 1;

  // Relaxed: a child that ends just before its parent begins is merged into
  // it while the explicit zeros stay few.
  std::vector<int> columnsOf(static_cast<std::size_t>(fundamental)), below(columnsOf.size()),
      merged(columnsOf.size(), -1), endingAt(static_cast<std::size_t>(n), -1), superOf(static_cast<std::size_t>(n));
  std::vector<double> zeros(columnsOf.size(), 0.0), entries(columnsOf.size());
  std::vector<int> firstOf(columnsOf.size());
  for (int s = 0; s < fundamental; ++s) {
    firstOf[s] = first[s];
    columnsOf[s] = first[s + 1] - first[s];
    below[s] = count[first[s]] - columnsOf[s];
    // A triangle on the columns plus the full rows below: 2 columns with 3 rows below hold 3 + 6 =
    // 9 entries.
    entries[s] = 0.5 * columnsOf[s] * (columnsOf[s] + 1.0) + static_cast<double>(columnsOf[s]) * below[s];
    endingAt[first[s + 1] - 1] = s;
    for (int j = first[s]; j < first[s + 1]; ++j) superOf[j] = s;
  }
  // Follows the merges to the supernode that now holds s.
  const auto owner = [&](int s) {
    while (merged[s] >= 0) s = merged[s];
    return s;
  };
  for (int p = 0; p < fundamental; ++p)
    while (firstOf[p] > 0) {
      // In postorder, the supernode ending just before p begins is its last child, if it has one.
      // After a merge p begins further left, so the loop goes on to the next candidate.
      const int c = owner(endingAt[firstOf[p] - 1]);
      const int cParent = parent[firstOf[c] + columnsOf[c] - 1];
      if (cParent < 0 || owner(superOf[cParent]) != p) break;
      // Each column of c grows from below[c] rows to all the columns and rows of p. Take c with 2
      // columns and 3 rows below, p with 3 and 4: 2 * (3 + 4 - 3) = 8 zeros in 9 + 18 + 8 = 35
      // entries, a share of 0.23, which 5 columns accept.
      const double addedZeros = static_cast<double>(columnsOf[c]) * (columnsOf[p] + below[p] - below[c]);
      const double newZeros = zeros[c] + zeros[p] + addedZeros;
      const double newEntries = entries[c] + entries[p] + addedZeros;
      if (!WorthMerging(columnsOf[c] + columnsOf[p], newZeros, newEntries)) break;
      // below[p] stays as it is, since the rows below c already lie among p's columns and rows.
      merged[c] = p;
      firstOf[p] = firstOf[c];
      columnsOf[p] += columnsOf[c];
      zeros[p] = newZeros;
      entries[p] = newEntries;
    }

  // From here on supernodes are renumbered without the merged ones, and superOf is overwritten to
  // match.
  first_.clear();
  for (int s = 0; s < fundamental; ++s)
    if (merged[s] < 0) first_.push_back(firstOf[s]);
  const int supernodes = static_cast<int>(first_.size());
  first_.push_back(n);
  for (int s = 0; s < supernodes; ++s)
    for (int j = first_[s]; j < first_[s + 1]; ++j) superOf[j] = s;
  std::vector<int> superParent(static_cast<std::size_t>(supernodes), -1);
  for (int s = 0; s < supernodes; ++s) {
    // The parent of a supernode's last column decides the parent supernode, which has a higher
    // number. Ascending loops therefore meet children before parents.
    const int p = parent[first_[s + 1] - 1];
    superParent[s] = p < 0 ? -1 : superOf[p];
  }
  childStart_.assign(static_cast<std::size_t>(supernodes) + 1, 0);
  for (int s = 0; s < supernodes; ++s)
    if (superParent[s] >= 0) ++childStart_[superParent[s] + 1];
  for (int s = 0; s < supernodes; ++s) childStart_[s + 1] += childStart_[s];
  children_.resize(static_cast<std::size_t>(childStart_.back()));
  {
    std::vector<int> at(childStart_.begin(), childStart_.end() - 1);
    for (int s = 0; s < supernodes; ++s)
      if (superParent[s] >= 0) children_[at[superParent[s]]++] = s;
  }

  // Each front's rows: its columns, then those of its columns' entries and
  // of its children's fronts below them.
  rowStart_.assign(1, 0);
  frontRows_.clear();
  // The marks now hold supernode numbers; leftover row numbers could equal one and hide a row.
  std::fill(mark.begin(), mark.end(), -1);
  for (int s = 0; s < supernodes; ++s) {
    const int last = first_[s + 1];
    for (int j = first_[s]; j < last; ++j) frontRows_.push_back(j);
    const std::size_t belowFrom = frontRows_.size();
    // Drops the supernode's own columns, which are listed already, and takes each further row
    // once.
    const auto add = [&](int row) {
      if (row >= last && mark[row] != s) {
        mark[row] = s;
        frontRows_.push_back(row);
      }
    };
    for (int j = first_[s]; j < last; ++j)
      for (int e = start[j]; e < start[j + 1]; ++e) add(rows[e]);
    for (int c = childStart_[s]; c < childStart_[s + 1]; ++c) {
      const int child = children_[c];
      // `add` takes the row by value and the loop runs on indices, so frontRows_ may reallocate
      // while it is being read.
      for (int e = rowStart_[child] + (first_[child + 1] - first_[child]); e < rowStart_[child + 1]; ++e)
        add(frontRows_[e]);
    }
    // Ascending rows keep a child's lower triangle in the lower triangle of its parent when
    // FactorFront adds it there.
    std::sort(frontRows_.begin() + static_cast<std::ptrdiff_t>(belowFrom), frontRows_.end());
    rowStart_.push_back(static_cast<int>(frontRows_.size()));
  }

  // The factor's blocks, the update stack's peak and the flops.
  factorAt_.assign(static_cast<std::size_t>(supernodes) + 1, 0);
  flops_ = 0.0;
  std::size_t top = 0;
  stackSize_ = 0;
  std::vector<std::size_t> updateSize(static_cast<std::size_t>(supernodes));
  for (int s = 0; s < supernodes; ++s) {
    const std::size_t k = static_cast<std::size_t>(first_[s + 1] - first_[s]);
    const std::size_t m = static_cast<std::size_t>(rowStart_[s + 1] - rowStart_[s]);
    const std::size_t r = m - k;
    // Each block is stored as a full m x k rectangle, including the part above the diagonal.
    factorAt_[s + 1] = factorAt_[s] + m * k;
    updateSize[s] = r * r;
    // Replays the stack use of FactorFront: the new update is built above those of the children
    // before it replaces them. With children of 9 and 4 scalars and an own update of 16, the peak
    // is 13 + 16 = 29 and 16 remain.
    stackSize_ = std::max(stackSize_, top + updateSize[s]);
    for (int c = childStart_[s]; c < childStart_[s + 1]; ++c) top -= updateSize[children_[c]];
    top += updateSize[s];
    const double kd = static_cast<double>(k), rd = static_cast<double>(r);
    flops_ += kd * kd * kd / 3.0 + rd * kd * kd + rd * rd * kd / 2.0;
  }
  factorSize_ = factorAt_.back();
  permutedStart_ = std::move(start);
  permutedRows_ = std::move(rows);
}

template <class Scalar>
bool KorParamFrontalCholesky<Scalar>::FactorFront(int s, Scalar* stack, std::vector<std::size_t>& updateAt,
                                                  std::size_t& top, std::vector<int>& local) {
  // The front holds the k columns over all m rows; the r x r update for the ancestors is built at
  // the top of the stack. updateAt must already hold the places of all children.
  const int firstColumn = first_[s];
  const int k = first_[s + 1] - firstColumn;
  const int m = rowStart_[s + 1] - rowStart_[s];
  const int r = m - k;
  const int* frontRows = &frontRows_[rowStart_[s]];
  Scalar* front = reinterpret_cast<Scalar*>(factor_.get()) + factorAt_[s];
  Scalar* update = stack + top;
  std::fill(front, front + static_cast<std::size_t>(m) * k, Scalar(0));
  std::fill(update, update + static_cast<std::size_t>(r) * r, Scalar(0));
  // Maps a global row to its place in this front. Entries from earlier fronts stay behind, but
  // only rows of this front are looked up, and Analyse has listed all that can occur.
  for (int a = 0; a < m; ++a) local[frontRows[a]] = a;

  for (int j = 0; j < k; ++j) {
    Scalar* column = front + static_cast<std::size_t>(j) * m;
    for (int e = permutedStart_[firstColumn + j]; e < permutedStart_[firstColumn + j + 1]; ++e)
      column[local[permutedRows_[e]]] += permuted_[e];
  }
  // Each child's update, lower triangle, added at its rows' places.
  std::size_t lowest = top;
  for (int c = childStart_[s]; c < childStart_[s + 1]; ++c) {
    const int child = children_[c];
    const int childK = first_[child + 1] - first_[child];
    const int childR = rowStart_[child + 1] - rowStart_[child] - childK;
    const int* childRows = &frontRows_[rowStart_[child] + childK];
    const Scalar* childUpdate = stack + updateAt[child];
    lowest = std::min(lowest, updateAt[child]);
    for (int b = 0; b < childR; ++b) {
      const int to = local[childRows[b]];
      // A child column goes to the front if it is one of this supernode's columns, otherwise to
      // the update. Subtracting k lets both cases be indexed by the front's row: with k = 3 and r
      // = 4, column 5 and row 6 land at 2 * 4 - 3 + 6 = 11, which is column 2, row 3 of the
      // update.
      Scalar* column =
          to < k ? front + static_cast<std::size_t>(to) * m : update + static_cast<std::size_t>(to - k) * r - k;
      const Scalar* from = childUpdate + static_cast<std::size_t>(b) * childR;
      // Starts at the diagonal, because a child's update is valid in its lower triangle only.
      for (int a = b; a < childR; ++a) column[local[childRows[a]]] += from[a];
    }
  }

  int info = 0;
  Potrf(k, front, m, info);
  // A nonzero info means that the block is not positive definite, and the factorization ends here.
  if (info != 0) return false;
  if (r > 0) {
    // The order matters: the rows below need the finished diagonal block, and the update needs the
    // finished rows.
    SolveRight(r, k, front, m, front + k, m);
    SubtractGram(r, k, front + k, m, update, r);
  }
  // The children's updates are the top of the stack; this one takes their place.
  if (lowest != top && r > 0)
    std::memmove(static_cast<void*>(stack + lowest), update, sizeof(Scalar) * static_cast<std::size_t>(r) * r);
  // Source and target of the move can overlap, which memmove allows: with 13 scalars of children
  // below an update of 16, the last 3 of the target are the first 3 of the source.
  updateAt[s] = lowest;
  top = lowest + static_cast<std::size_t>(r) * r;
  return true;
}

template <class Scalar>
bool KorParamFrontalCholesky<Scalar>::Factorize(const Matrix& lower) {
  // Cleared first, so that Solve refuses to work after any failure on the way.
  factorized_ = false;
  if (lower.rows() != lower.cols()) return false;
  // The pattern comparison and where_ read the index arrays as gapless, which only the compressed
  // form provides.
  if (!lower.isCompressed()) {
    Matrix compressed = lower;
    compressed.makeCompressed();
    return Factorize(compressed);
  }
  if (lower.cols() == 0) {
    n_ = 0;
    first_.assign(1, 0);
    factorized_ = true;
    return true;
  }
  // A matrix with the same pattern and new values skips the costly ordering and layout.
  if (!SamePattern(lower)) Analyse(lower);
  permuted_.assign(permutedRows_.size(), Scalar(0));
  const Scalar* value = lower.valuePtr();
  // Each kept entry has a position of its own; those that changed sides in the new order are
  // conjugated.
  for (std::size_t e = 0; e < where_.size(); ++e) {
    const int to = where_[e];
    if (to == kUnused) continue;
    if (to >= 0)
      permuted_[to] += value[e];
    else
      permuted_[~to] += Conj(value[e]);
  }
  // Storage the fronts overwrite without reading: no need to clear it first.
  constexpr std::size_t kDoubles = sizeof(Scalar) / sizeof(double);
  factor_.reset(new double[factorSize_ * kDoubles]);
  // The stack size is 0 when no front has rows below its columns, as for a diagonal matrix. Sizes
  // are counted in doubles, two for a complex scalar.
  std::unique_ptr<double[]> stackStorage(new double[std::max<std::size_t>(stackSize_, 1) * kDoubles]);
  Scalar* stack = reinterpret_cast<Scalar*>(stackStorage.get());
  const int supernodes = static_cast<int>(first_.size()) - 1;
  std::vector<std::size_t> updateAt(static_cast<std::size_t>(supernodes), 0);
  std::vector<int> local(static_cast<std::size_t>(n_), 0);
  std::size_t top = 0;
  // Held across all fronts, but taken only after the analysis and the scattering, which call no
  // dense kernel.
  const std::lock_guard lock(korparam::BlasLock());
  for (int s = 0; s < supernodes; ++s)
    if (!FactorFront(s, stack, updateAt, top, local)) return false;
  factorized_ = true;
  return true;
}

template <class Scalar>
bool KorParamFrontalCholesky<Scalar>::Solve(const Dense& rhs, Dense& solution) {
  // Also refuses a right-hand side whose row count differs from the factorized matrix.
  if (!factorized_ || rhs.rows() != n_) return false;
  const int n = n_;
  const int nrhs = static_cast<int>(rhs.cols());
  Dense y(n, nrhs);
  // Moves the right-hand side into the elimination order; the last loop undoes this.
  for (int i = 0; i < n; ++i) y.row(newOf_[i]) = rhs.row(i);
  const int supernodes = static_cast<int>(first_.size()) - 1;
  Dense gathered;
  const Scalar* factor = reinterpret_cast<const Scalar*>(factor_.get());
  {
    const std::lock_guard lock(korparam::BlasLock());
    // Forward sweep: the supernode's own unknowns are solved first, then their effect is
    // subtracted from the rows below. Ascending order ensures that all of a supernode's
    // descendants have been subtracted before its turn.
    for (int s = 0; s < supernodes; ++s) {
      const int k = first_[s + 1] - first_[s];
      const int m = rowStart_[s + 1] - rowStart_[s];
      const int r = m - k;
      const Scalar* front = factor + factorAt_[s];
      SolveLeft("N", k, nrhs, front, m, y.data() + first_[s], n);
      if (r == 0) continue;
      // The rows below are scattered in y, so the product goes to a dense block first and is then
      // spread out row by row.
      gathered.resize(r, nrhs);
      Product("N", r, nrhs, k, front + k, m, y.data() + first_[s], n, gathered.data(), r);
      const int* rows = &frontRows_[rowStart_[s] + k];
      for (int a = 0; a < r; ++a) y.row(rows[a]) -= gathered.row(a);
    }
    Dense correction;
    // Backward sweep: the rows below belong to ancestors, which have to be final before they are
    // used, hence the descending order. Their contribution must be subtracted before the diagonal
    // block is solved.
    for (int s = supernodes - 1; s >= 0; --s) {
      const int k = first_[s + 1] - first_[s];
      const int m = rowStart_[s + 1] - rowStart_[s];
      const int r = m - k;
      const Scalar* front = factor + factorAt_[s];
      if (r > 0) {
        gathered.resize(r, nrhs);
        const int* rows = &frontRows_[rowStart_[s] + k];
        for (int a = 0; a < r; ++a) gathered.row(a) = y.row(rows[a]);
        correction.resize(k, nrhs);
        Product("C", k, nrhs, r, front + k, m, gathered.data(), r, correction.data(), k);
        y.middleRows(first_[s], k) -= correction;
      }
      SolveLeft("C", k, nrhs, front, m, y.data() + first_[s], n);
    }
  }
  solution.resize(n, nrhs);
  for (int i = 0; i < n; ++i) solution.row(i) = y.row(newOf_[i]);
  // Overflow or NaN counts as failure, though `solution` has been overwritten by then.
  return solution.allFinite();
}

// The member definitions live in this source file, so other scalar types cannot be used elsewhere
// without an instantiation here and matching kernel overloads.
template class KorParamFrontalCholesky<double>;
template class KorParamFrontalCholesky<std::complex<double>>;
