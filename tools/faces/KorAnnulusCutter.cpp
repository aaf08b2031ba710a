/*
 * Splits a triangulated face with several boundary loops into strips by cutting it along two seams
 * between two of the loops. Cut() drives the work: Number() gives the face local vertex numbers,
 * an arc graph and its loops, Shortest() finds the seams on that graph, and Pieces() flood-fills
 * the triangles between them. The steps share the member arrays, so their order matters, and each
 * search overwrites the distances of the one before. Clear() undoes the marks kept per mesh vertex
 * and edge when the cut ends, so one cutter can serve many faces in turn.
 */
#include "tools/faces/KorAnnulusCutter.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <tuple>

#include "platform/param/KorParamDisjointSets_internal.h"
#include "tools/faces/KorFaceMesh.h"
#include "tools/faces/KorFaceVector_internal.h"

namespace {

// (distance, mesh vertex number, local vertex): the vertex number breaks
// ties, so that the paths do not depend on the heap's internals.
using PathEntry = std::tuple<double, int, int>;

constexpr int kAnyOtherLoop = -1;
// Distinct from kAnyOtherLoop, and negative so that neither can equal a loop number, which is 0 or
// more.
constexpr int kNoTarget = -2;

// Clears the cutter's per-mesh scratch when a cut ends, also when it ends
// early.
template <class Clear>
class ClearOnExit {
 public:
  explicit ClearOnExit(Clear clear) : clear_(clear) {}
  ~ClearOnExit() { clear_(); }
  ClearOnExit(const ClearOnExit&) = delete;
  ClearOnExit& operator=(const ClearOnExit&) = delete;

 private:
  Clear clear_;
};

}  // namespace

// The arrays sized by the mesh are allocated once here; later cuts reset just the entries their
// face touched, so a small face in a large mesh stays cheap.
KorAnnulusCutter::KorAnnulusCutter(const KorFaceMesh& mesh)
    : mesh_(mesh),
      localOf_(static_cast<std::size_t>(mesh.VertexCount()), -1),
      edgeUses_(static_cast<std::size_t>(mesh.EdgeCount()), 0),
      edgeCut_(edgeUses_.size(), 0) {}

std::vector<std::vector<int>> KorAnnulusCutter::Cut(const std::vector<int>& face) {
  if (face.size() < 2) return {};
  Number(face);
  const ClearOnExit clear([&] { Clear(face); });

  // The first loop: that of the lowest boundary vertex number.
  int firstLoop = -1, lowest = std::numeric_limits<int>::max();
  // Loop numbers come from the disjoint sets and mean nothing by themselves, so the loop is picked
  // by mesh vertex number instead.
  for (std::size_t v = 0; v < vertices_.size(); ++v) {
    if (loopOf_[v] >= 0 && vertices_[v] < lowest) {
      lowest = vertices_[v];
      firstLoop = loopOf_[v];
    }
  }
  if (std::none_of(loopOf_.begin(), loopOf_.end(), [&](int loop) { return loop >= 0 && loop != firstLoop; })) return {};

  std::vector<int> sources;
  for (std::size_t v = 0; v < vertices_.size(); ++v)
    if (loopOf_[v] == firstLoop) sources.push_back(static_cast<int>(v));
  blocked_.assign(vertices_.size(), 0);
  const Path first = Shortest(sources, firstLoop, kAnyOtherLoop);
  if (first.vertices.empty()) return {};
  // Paths run from the end back to the start, so the front vertex is the one on the loop that was
  // reached.
  const int otherLoop = loopOf_[static_cast<std::size_t>(first.vertices.front())];

  // The second seam starts where the first loop lies farthest from the first
  // seam, so the strips come out of similar width.
  Shortest(first.vertices, firstLoop, kNoTarget);
  int start = -1;
  for (int v : sources) {
    const double d = distance_[static_cast<std::size_t>(v)];
    // Vertices the search did not reach keep an infinite distance and cannot start a seam.
    if (!(d < std::numeric_limits<double>::infinity())) continue;
    if (start < 0 || d > distance_[static_cast<std::size_t>(start)] ||
        (d == distance_[static_cast<std::size_t>(start)] &&
         vertices_[static_cast<std::size_t>(v)] < vertices_[static_cast<std::size_t>(start)]))
      start = v;
  }
  // The first seam's own vertices have distance 0, so a farthest distance of 0 leaves no place for
  // a second seam to start.
  if (start < 0 || !(distance_[static_cast<std::size_t>(start)] > 0.0)) return {};
  // Blocking the first seam's vertices keeps the second from touching or crossing it. The start
  // itself is not blocked, as its distance is above 0.
  for (int v : first.vertices) blocked_[static_cast<std::size_t>(v)] = 1;
  const Path second = Shortest({start}, firstLoop, otherLoop);
  if (second.vertices.empty()) return {};
  return Pieces(face, first, second);
}

// Local numbers follow the order in which the corners are first met. The first pass must finish
// counting edge uses before the second can tell boundary edges, used once, from inner ones.
void KorAnnulusCutter::Number(const std::vector<int>& face) {
  vertices_.clear();
  for (int t : face) {
    for (int k = 0; k < 3; ++k) {
      int& local = localOf_[static_cast<std::size_t>(mesh_.Corner(t, k))];
      if (local < 0) {
        local = static_cast<int>(vertices_.size());
        vertices_.push_back(mesh_.Corner(t, k));
      }
      ++edgeUses_[static_cast<std::size_t>(mesh_.EdgeOf(t, k))];
    }
  }
  // Each inner edge is an arc both ways, one from each of its triangles; a
  // boundary edge has one triangle and gives both arcs itself.
  arcs_.clear();
  KorParamDisjointSets loops(static_cast<int>(vertices_.size()));
  std::vector<char> onBoundary(vertices_.size(), 0);
  for (int t : face) {
    for (int k = 0; k < 3; ++k) {
      const int a = localOf_[static_cast<std::size_t>(mesh_.Corner(t, k))];
      const int b = localOf_[static_cast<std::size_t>(mesh_.Corner(t, (k + 1) % 3))];
      const int edge = mesh_.EdgeOf(t, k);
      arcs_.push_back({a, b, edge});
      if (edgeUses_[static_cast<std::size_t>(edge)] != 1) continue;
      arcs_.push_back({b, a, edge});
      // Joining the ends of the boundary edges makes each connected run of them one set, that is,
      // one loop. Loops that touch at a vertex therefore count as one.
      loops.Unite(a, b);
      onBoundary[static_cast<std::size_t>(a)] = onBoundary[static_cast<std::size_t>(b)] = 1;
    }
  }
  std::sort(arcs_.begin(), arcs_.end(),
            [](const Arc& x, const Arc& y) { return std::tie(x.from, x.to, x.edge) < std::tie(y.from, y.to, y.edge); });
  // Counts are stored one place up and then summed: vertices with 2, 4 and 3 arcs give 0, 2, 4, 3
  // and then 0, 2, 6, 9, so vertex 1 owns arcs 2 to 5. This needs the arcs sorted by `from`.
  arcStart_.assign(vertices_.size() + 1, 0);
  for (const Arc& arc : arcs_) ++arcStart_[static_cast<std::size_t>(arc.from) + 1];
  for (std::size_t v = 0; v < vertices_.size(); ++v) arcStart_[v + 1] += arcStart_[v];
  loopOf_.assign(vertices_.size(), -1);
  for (std::size_t v = 0; v < vertices_.size(); ++v)
    if (onBoundary[v] != 0) loopOf_[v] = loops.Find(static_cast<int>(v));
}

// Without this the next face would find old local numbers, wrong edge counts and seams that are
// not its own.
void KorAnnulusCutter::Clear(const std::vector<int>& face) {
  for (int t : face) {
    for (int k = 0; k < 3; ++k) {
      localOf_[static_cast<std::size_t>(mesh_.Corner(t, k))] = -1;
      edgeUses_[static_cast<std::size_t>(mesh_.EdgeOf(t, k))] = 0;
      edgeCut_[static_cast<std::size_t>(mesh_.EdgeOf(t, k))] = 0;
    }
  }
}

KorAnnulusCutter::Path KorAnnulusCutter::Shortest(const std::vector<int>& sources, int sourceLoop, int target) {
  const std::size_t count = vertices_.size();
  distance_.assign(count, std::numeric_limits<double>::infinity());
  previous_.assign(count, -1);
  std::vector<char> settled(count, 0);
  std::priority_queue<PathEntry, std::vector<PathEntry>, std::greater<PathEntry>> queue;
  for (int v : sources) {
    distance_[static_cast<std::size_t>(v)] = 0.0;
    queue.emplace(0.0, vertices_[static_cast<std::size_t>(v)], v);
  }
  while (!queue.empty()) {
    const auto [d, number, v] = queue.top();
    queue.pop();
    const auto at = static_cast<std::size_t>(v);
    // A vertex is queued again whenever a shorter way to it turns up; the shortest entry comes out
    // first and the later ones are dropped here.
    if (settled[at] != 0) continue;
    settled[at] = 1;
    const int loop = loopOf_[at];
    // Inner vertices have loop -1, so both cases ask for a number of 0 or more before a vertex
    // counts as reached.
    const bool reached = target == kAnyOtherLoop ? (loop >= 0 && loop != sourceLoop) : (target >= 0 && loop == target);
    if (reached) {
      Path path;
      // Follows the arcs back until a source, which has none, so a path holds one edge fewer than
      // vertices.
      for (int w = v;;) {
        path.vertices.push_back(w);
        const int arc = previous_[static_cast<std::size_t>(w)];
        if (arc < 0) break;
        path.edges.push_back(arcs_[static_cast<std::size_t>(arc)].edge);
        w = arcs_[static_cast<std::size_t>(arc)].from;
      }
      return path;
    }
    for (int arc = arcStart_[at]; arc < arcStart_[at + 1]; ++arc) {
      const auto to = static_cast<std::size_t>(arcs_[static_cast<std::size_t>(arc)].to);
      if (settled[to] != 0 || blocked_[to] != 0) continue;
      const double next = d + korfaces::Distance(mesh_.Position(number), mesh_.Position(vertices_[to]));
      // Being strict, this keeps the arc found first when two ways are equally long.
      if (next < distance_[to]) {
        distance_[to] = next;
        previous_[to] = arc;
        queue.emplace(next, vertices_[to], static_cast<int>(to));
      }
    }
  }
  // Also the normal end of a kNoTarget search, whose result is what it leaves in distance_.
  return {};
}

// Spreads from triangle to triangle across edges that are not on a seam; whatever cannot be
// reached that way starts another piece.
std::vector<std::vector<int>> KorAnnulusCutter::Pieces(const std::vector<int>& face, const Path& first,
                                                       const Path& second) {
  for (const Path* path : {&first, &second})
    for (int edge : path->edges) edgeCut_[static_cast<std::size_t>(edge)] = 1;
  std::vector<int> pieceOf(face.size(), -1);
  std::vector<std::vector<int>> pieces;
  std::vector<std::size_t> stack;
  for (std::size_t seed = 0; seed < face.size(); ++seed) {
    if (pieceOf[seed] >= 0) continue;
    const int piece = static_cast<int>(pieces.size());
    pieces.emplace_back();
    pieceOf[seed] = piece;
    stack.push_back(seed);
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      const int t = face[i];
      for (int k = 0; k < 3; ++k) {
        const int n = mesh_.Neighbour(t, k);
        if (n < 0 || edgeCut_[static_cast<std::size_t>(mesh_.EdgeOf(t, k))] != 0) continue;
        // The neighbour may belong to another part of the mesh. The binary search needs `face`
        // sorted.
        const auto found = std::lower_bound(face.begin(), face.end(), n);
        if (found == face.end() || *found != n) continue;
        const auto j = static_cast<std::size_t>(found - face.begin());
        if (pieceOf[j] >= 0) continue;
        // Marked when pushed, not when popped, so no triangle is stacked twice.
        pieceOf[j] = piece;
        stack.push_back(j);
      }
    }
  }
  // A single piece means the seams did not part the face, which the caller learns from the empty
  // answer.
  if (pieces.size() < 2) return {};
  // Going through the face in order keeps the pieces sorted: triangles 3, 5, 8, 9 in pieces 0, 1,
  // 0, 1 give {3, 8} and {5, 9}.
  for (std::size_t i = 0; i < face.size(); ++i) pieces[static_cast<std::size_t>(pieceOf[i])].push_back(face[i]);
  return pieces;
}
