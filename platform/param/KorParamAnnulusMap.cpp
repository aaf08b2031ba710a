#include "platform/param/KorParamAnnulusMap_internal.h"

#include <Eigen/Geometry>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>

#include "platform/param/KorParamEmbedding_internal.h"

// Why the ring is valid where it is (the operator checks it all the same):
// lifted to the strip's universal cover, the embedding is a convex
// combination map of an infinite strip whose two boundary lines are mapped
// monotonically, period by period; by Tutte's theorem in its periodic form
// (Gortler, Gotsman and Thurston's discrete one-forms) such a map embeds
// every triangle counter-clockwise (or every one clockwise) without overlap.
// The wrap (x, y) -> exp(logRatio * y) * e^(-2 pi i x) is a local
// diffeomorphism that is one-to-one on a period, so the curved images of the
// triangles tile the ring; the straight triangles keep that order as long
// as each one is small against the ring's curvature, which the operator's
// exact test settles.

namespace {

using Component = KorParamMesh::Component;
using Point = Eigen::Vector3d;

double LoopLength(const Component& part, const std::vector<int>& loop) {
  double length = 0.0;
  for (std::size_t k = 0; k < loop.size(); ++k) {
    const Point a(&part.coords[3 * static_cast<std::size_t>(loop[k])]);
    const Point b(&part.coords[3 * static_cast<std::size_t>(loop[(k + 1) % loop.size()])]);
    length += (b - a).norm();
  }
  return length;
}

// Where each loop vertex lies along its loop, from 0 at `first` onward in the
// loop's order, in [0, 1): half by arc length and half evenly, so that no two
// vertices can meet even on zero-length edges.
std::vector<double> LoopFractions(const Component& part, const std::vector<int>& loop, int first) {
  const std::size_t m = loop.size();
  const std::size_t start = static_cast<std::size_t>(std::find(loop.begin(), loop.end(), first) - loop.begin());
  const double length = LoopLength(part, loop);
  std::vector<double> fractions(m);
  double arc = 0.0;
  for (std::size_t step = 0; step < m; ++step) {
    const std::size_t k = (start + step) % m;
    const double share = length > 0.0 ? arc / length : 0.0;
    fractions[k] = 0.5 * share + 0.5 * static_cast<double>(step) / static_cast<double>(m);
    const Point a(&part.coords[3 * static_cast<std::size_t>(loop[k])]);
    const Point b(&part.coords[3 * static_cast<std::size_t>(loop[(k + 1) % m])]);
    arc += (b - a).norm();
  }
  return fractions;
}

// The vertices' neighbours along edges, each list ascending, so that the
// search below does not depend on the order of the triangles.
std::vector<std::vector<int>> VertexNeighbours(const Component& part) {
  std::vector<std::vector<int>> around(part.vertices.size());
  for (std::size_t c = 0; c < part.triangles.size(); ++c) {
    const int a = part.triangles[c], b = part.triangles[3 * (c / 3) + (c % 3 + 1) % 3];
    around[a].push_back(b);
    around[b].push_back(a);
  }
  for (auto& list : around) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return around;
}

// A path of fewest edges from a vertex of `from` to one of `to`: the cut.
// Fewest edges make it chordless (no edge joins two of its vertices but
// consecutive ones), and only its ends lie on a loop. Empty when `to` cannot
// be reached.
std::vector<int> CutPath(const Component& part, const std::vector<int>& from, const std::vector<char>& onTo) {
  const std::vector<std::vector<int>> around = VertexNeighbours(part);
  std::vector<int> parent(part.vertices.size(), -2);
  std::deque<int> queue;
  for (int v : from) {
    parent[v] = -1;
    queue.push_back(v);
  }
  while (!queue.empty()) {
    const int v = queue.front();
    queue.pop_front();
    if (onTo[v]) {
      std::vector<int> path;
      for (int u = v; u >= 0; u = parent[u]) path.push_back(u);
      std::reverse(path.begin(), path.end());
      return path;
    }
    for (int w : around[v])
      if (parent[w] == -2) {
        parent[w] = v;
        queue.push_back(w);
      }
  }
  return {};
}

// Walks the triangles round one vertex counter-clockwise: from the corner
// (v, a, b) to the triangle across the edge (b, v).
class Fan {
 public:
  explicit Fan(const Component& part) : part_(part) {}

  // The corner of vertex v in triangle t.
  std::size_t CornerOf(int t, int v) const {
    const std::size_t base = 3 * static_cast<std::size_t>(t);
    for (std::size_t k = 0; k < 3; ++k)
      if (part_.triangles[base + k] == v) return base + k;
    return base;
  }
  // The corner of the same vertex in the next triangle, or none (-1) at the boundary.
  long long Next(std::size_t corner) const {
    const std::size_t base = 3 * (corner / 3);
    const int across = part_.neighbours[base + (corner % 3 + 2) % 3];
    if (across < 0) return -1;
    return static_cast<long long>(CornerOf(across, part_.triangles[corner]));
  }
  // The corners' vertices after and after-next in counter-clockwise order.
  int After(std::size_t corner) const { return part_.triangles[3 * (corner / 3) + (corner % 3 + 1) % 3]; }
  int AfterNext(std::size_t corner) const { return part_.triangles[3 * (corner / 3) + (corner % 3 + 2) % 3]; }

 private:
  const Component& part_;
};

// Per corner 1 where the corner's vertex lies on the cut and its triangle
// on the cut's left (seen along the path, the triangles turn
// counter-clockwise): there the vertex is taken one period on. Round a
// path vertex the left side runs counter-clockwise from the edge forward to
// the edge back; at the path's ends a loop takes the place of the missing edge.
std::vector<char> LeftCorners(const Component& part, const std::vector<int>& path) {
  std::vector<std::vector<std::size_t>> corners(part.vertices.size());
  std::vector<char> onPath(part.vertices.size(), 0);
  for (int v : path) onPath[v] = 1;
  for (std::size_t c = 0; c < part.triangles.size(); ++c)
    if (onPath[part.triangles[c]]) corners[part.triangles[c]].push_back(c);

  const Fan fan(part);
  std::vector<char> left(part.triangles.size(), 0);
  const std::size_t last = path.size() - 1;
  for (std::size_t i = 0; i <= last; ++i) {
    const int v = path[i];
    // The first corner on the left, and the vertex that ends the left side
    // as the after-next corner (none at the path's start: the fan's end).
    long long corner = -1;
    for (std::size_t c : corners[v]) {
      const bool starts = i < last ? fan.After(c) == path[i + 1] : part.neighbours[c] < 0;
      if (starts) corner = static_cast<long long>(c);
    }
    const int stop = i > 0 ? path[i - 1] : -1;
    for (std::size_t steps = 0; corner >= 0 && steps <= corners[v].size(); ++steps) {
      left[static_cast<std::size_t>(corner)] = 1;
      if (fan.AfterNext(static_cast<std::size_t>(corner)) == stop) break;
      corner = fan.Next(static_cast<std::size_t>(corner));
    }
  }
  return left;
}

}  // namespace

KorParamAnnulusMap::KorParamAnnulusMap(const KorParamMesh::Component& part, KorParamLinearSolver::Method method) {
  succeeded_ = Compute(part, method);
  if (!succeeded_) strip_.clear();
}

bool KorParamAnnulusMap::Compute(const KorParamMesh::Component& part, KorParamLinearSolver::Method method) {
  if (part.boundaryLoops.size() != 2 || !part.IsFlattenable()) return false;
  const double lengths[2] = {LoopLength(part, part.boundaryLoops[0]), LoopLength(part, part.boundaryLoops[1])};
  const std::vector<int>& inner = part.boundaryLoops[lengths[1] < lengths[0] ? 1 : 0];
  const std::vector<int>& outer = part.boundaryLoops[lengths[1] < lengths[0] ? 0 : 1];
  const std::size_t n = part.vertices.size();
  std::vector<char> onOuter(n, 0);
  for (int v : outer) onOuter[v] = 1;
  const std::vector<int> path = CutPath(part, inner, onOuter);
  if (path.size() < 2) return false;
  const std::vector<char> left = LeftCorners(part, path);

  // The loops fixed: the inner one on y = 0 with x growing in its order
  // (the triangle that closes it lies left of the cut), the outer one on
  // y = 1 with x falling in its order (the triangle that opens it does).
  std::vector<double> fixed(2 * n, 0.0);
  std::vector<int> unknown(n, 0);
  const std::vector<double> innerAt = LoopFractions(part, inner, path.front());
  const std::vector<double> outerAt = LoopFractions(part, outer, path.back());
  for (std::size_t k = 0; k < inner.size(); ++k) {
    fixed[2 * static_cast<std::size_t>(inner[k])] = innerAt[k];
    unknown[inner[k]] = -1;
  }
  for (std::size_t k = 0; k < outer.size(); ++k) {
    fixed[2 * static_cast<std::size_t>(outer[k])] = outerAt[k] > 0.0 ? 1.0 - outerAt[k] : 0.0;
    fixed[2 * static_cast<std::size_t>(outer[k]) + 1] = 1.0;
    unknown[outer[k]] = -1;
  }
  int unknownCount = 0;
  for (int& u : unknown) u = u < 0 ? -1 : unknownCount++;

  std::vector<Point> points;
  points.reserve(n);
  for (std::size_t v = 0; v < n; ++v) points.emplace_back(&part.coords[3 * v]);
  double meanEdge = 0.0;
  for (std::size_t c = 0; c < part.triangles.size(); ++c)
    meanEdge += (points[part.triangles[3 * (c / 3) + (c % 3 + 1) % 3]] - points[part.triangles[c]]).norm();
  meanEdge /= static_cast<double>(std::max<std::size_t>(part.triangles.size(), 1));
  const double evenShare = meanEdge > 0.0 ? 1e-6 / meanEdge : 1e-6;

  // Each edge's energy w ((x_i + s_i) - (x_j + s_j))^2 + w (y_i - y_j)^2,
  // s the corner's period in its triangle.
  std::vector<Eigen::Triplet<double>> entries;
  entries.reserve(4 * part.triangles.size());
  Eigen::MatrixXd rhs = Eigen::MatrixXd::Zero(std::max(unknownCount, 1), 2);
  const auto addEdge = [&](std::size_t ci, std::size_t cj, double w) {
    const int i = part.triangles[ci], j = part.triangles[cj];
    const int ui = unknown[i], uj = unknown[j];
    const double jump = static_cast<double>(left[ci]) - static_cast<double>(left[cj]);
    if (ui >= 0) {
      entries.emplace_back(ui, ui, w);
      rhs(ui, 0) -= w * jump;
    }
    if (uj >= 0) {
      entries.emplace_back(uj, uj, w);
      rhs(uj, 0) += w * jump;
    }
    if (ui >= 0 && uj >= 0) {
      entries.emplace_back(std::max(ui, uj), std::min(ui, uj), -w);
    } else if (ui >= 0) {
      for (int d = 0; d < 2; ++d) rhs(ui, d) += w * fixed[2 * static_cast<std::size_t>(j) + d];
    } else if (uj >= 0) {
      for (int d = 0; d < 2; ++d) rhs(uj, d) += w * fixed[2 * static_cast<std::size_t>(i) + d];
    }
  };
  for (std::size_t base = 0; base < part.triangles.size(); base += 3)
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t a = base + k, b = base + (k + 1) % 3, c = base + (k + 2) % 3;
      const Point& pa = points[part.triangles[a]];
      const Point& pb = points[part.triangles[b]];
      const Point& pc = points[part.triangles[c]];
      addEdge(a, b, 0.5 * korparam::MeanValueWeight(pa, pb, pc) + 0.5 * evenShare);
      addEdge(a, c, 0.5 * korparam::MeanValueWeight(pa, pc, pb) + 0.5 * evenShare);
    }

  strip_ = fixed;
  return unknownCount == 0 || korparam::SolveConvexCombinations(entries, rhs, unknown, method, strip_);
}

// A round ring of about the same shape has log(r_out / r_in) = 2 pi height /
// girth; the height taken as the area over the mean girth.
double KorParamAnnulusMap::ConformalLogRatio(const KorParamMesh::Component& part) {
  if (part.boundaryLoops.size() != 2) return 0.0;
  double area = 0.0;
  for (std::size_t t = 0; t < part.triangles.size(); t += 3) {
    const Point a(&part.coords[3 * static_cast<std::size_t>(part.triangles[t])]);
    const Point b(&part.coords[3 * static_cast<std::size_t>(part.triangles[t + 1])]);
    const Point c(&part.coords[3 * static_cast<std::size_t>(part.triangles[t + 2])]);
    area += 0.5 * (b - a).cross(c - a).norm();
  }
  const double girths = LoopLength(part, part.boundaryLoops[0]) * LoopLength(part, part.boundaryLoops[1]);
  const double ratio = girths > 0.0 ? 2.0 * M_PI * area / girths : 0.0;
  return std::isfinite(ratio) ? ratio : 0.0;
}

std::vector<double> KorParamAnnulusMap::Ring(double logRatio) const {
  std::vector<double> uv(strip_.size());
  for (std::size_t i = 0; i + 1 < strip_.size(); i += 2) {
    const double radius = std::exp(logRatio * strip_[i + 1]);
    // Clockwise in x: with the radius growing in y, that keeps the strip's
    // counter-clockwise triangles counter-clockwise.
    const double angle = -2.0 * M_PI * strip_[i];
    uv[i] = radius * std::cos(angle);
    uv[i + 1] = radius * std::sin(angle);
  }
  return uv;
}
