#include "charts/KorVisOverlapRepair.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "charts/KorVisFloatSteps_internal.h"
#include "platform/param/KorParamPredicates_internal.h"

namespace {

using Pair = KorVisOverlapRepair::Pair;

struct Box {
  double low[2];
  double high[2];
};

// Whether two boxes share more than their border: only then can the
// interiors of what they hold overlap.
bool BoxesCross(const Box& p, const Box& q) {
  return std::max(p.low[0], q.low[0]) < std::min(p.high[0], q.high[0]) &&
         std::max(p.low[1], q.low[1]) < std::min(p.high[1], q.high[1]);
}

// True when some edge line of triangle `a` (counter-clockwise when signA is
// +1) leaves all of `b` on its outer side or on it; `orient(p, q, r)` is the
// exact orientation sign of three vertices.
template <class Orient>
bool EdgeSeparates(const int* a, int signA, const int* b, const Orient& orient) {
  // An edge the two share is the likeliest to separate them: tried first.
  int first = 0;
  for (int k = 0; k < 3; ++k)
    if (std::find(b, b + 3, a[k]) != b + 3 && std::find(b, b + 3, a[(k + 1) % 3]) != b + 3) first = k;
  for (int step = 0; step < 3; ++step) {
    const int k = (first + step) % 3;
    const int p = a[k], q = a[(k + 1) % 3];
    bool separated = true;
    for (int j = 0; j < 3 && separated; ++j) {
      const int r = b[j];
      if (r == p || r == q) continue;  // a shared corner lies on the line
      separated = signA * orient(p, q, r) <= 0;
    }
    if (separated) return true;
  }
  return false;
}

// Whether the interiors of triangles a and b, of orientation signs signA
// and signB, overlap: both have area and no edge line of either separates
// them.
template <class Orient>
bool Overlap(const int* a, int signA, const int* b, int signB, const Orient& orient) {
  if (signA == 0 || signB == 0) return false;
  return !EdgeSeparates(a, signA, b, orient) && !EdgeSeparates(b, signB, a, orient);
}

template <class Orient>
bool Overlap(const int* a, const int* b, const Orient& orient) {
  return Overlap(a, orient(a[0], a[1], a[2]), b, orient(b[0], b[1], b[2]), orient);
}

// The triangles over float coordinates, read in place.
class FloatMesh {
 public:
  FloatMesh(const int* triangles, const float* coords, std::size_t stride)
      : triangles_(triangles), coords_(coords), stride_(stride) {}

  const int* Corners(int t) const { return triangles_ + 3 * static_cast<std::size_t>(t); }
  const float* Point(int v) const { return coords_ + stride_ * static_cast<std::size_t>(v); }
  // Floats are doubles exactly, so the filtered double predicate decides.
  int Orient(int p, int q, int r) const {
    const float* a = Point(p);
    const float* b = Point(q);
    const float* c = Point(r);
    return korparam::Orient2dSign(a[0], a[1], b[0], b[1], c[0], c[1]);
  }
  int Sign(int t) const { return Orient(Corners(t)[0], Corners(t)[1], Corners(t)[2]); }
  bool Overlap(int a, int b) const { return BoxesCross(BoxOf(a), BoxOf(b)) && Overlap(a, Sign(a), b, Sign(b)); }
  // The same for triangles whose boxes cross and whose signs are known.
  bool Overlap(int a, int signA, int b, int signB) const {
    return ::Overlap(Corners(a), signA, Corners(b), signB, [this](int p, int q, int r) { return Orient(p, q, r); });
  }
  Box BoxOf(int t) const {
    Box box{};
    for (int d = 0; d < 2; ++d) {
      box.low[d] = std::numeric_limits<double>::infinity();
      box.high[d] = -std::numeric_limits<double>::infinity();
      for (int k = 0; k < 3; ++k) {
        const double x = Point(Corners(t)[k])[d];
        box.low[d] = std::min(box.low[d], x);
        box.high[d] = std::max(box.high[d], x);
      }
    }
    return box;
  }

 private:
  const int* triangles_;
  const float* coords_;
  std::size_t stride_;
};

// The chart before rounding: 2 doubles per vertex.
class Reference {
 public:
  explicit Reference(const double* coords) : coords_(coords) {}
  const double* Point(int v) const { return coords_ + 2 * static_cast<std::size_t>(v); }
  int Orient(int p, int q, int r) const {
    return korparam::Orient2dSign(Point(p)[0], Point(p)[1], Point(q)[0], Point(q)[1], Point(r)[0], Point(r)[1]);
  }

 private:
  const double* coords_;
};

// Distance of r from the line through p and q (not all the same point).
double LineDistance(const double* p, const double* q, const double* r) {
  const double dx = q[0] - p[0], dy = q[1] - p[1];
  const double length = std::hypot(dx, dy);
  if (!(length > 0.0)) return std::hypot(r[0] - p[0], r[1] - p[1]);
  return std::fabs(dx * (r[1] - p[1]) - dy * (r[0] - p[0])) / length;
}

// Whether rounding alone accounts for the overlap of `pair` in `mesh`: an
// edge line of one triangle keeps the other out in the reference, and each
// corner of the other that the written floats carry inside it lay within a
// few float steps of it in the reference (at `scale`, written over
// reference lengths) and lies within a few inside it now. Anything deeper
// was handed over so.
bool RoundingExplains(const FloatMesh& mesh, const Reference& reference, double scale, const Pair& pair) {
  double magnitude = 0.0;
  for (int t : {pair.first, pair.second})
    for (int k = 0; k < 3; ++k)
      for (int d = 0; d < 2; ++d)
        magnitude = std::max(magnitude, std::fabs(static_cast<double>(mesh.Point(mesh.Corners(t)[k])[d])));
  const double reach = 8.0 * FLT_EPSILON * magnitude;
  for (const auto& [self, other] : {pair, Pair(pair.second, pair.first)}) {
    const int* a = mesh.Corners(self);
    const int* b = mesh.Corners(other);
    const int signReference = reference.Orient(a[0], a[1], a[2]);
    const int signWritten = mesh.Sign(self);
    if (signReference == 0) continue;
    for (int k = 0; k < 3; ++k) {
      const int p = a[k], q = a[(k + 1) % 3];
      bool separates = true;
      bool shallow = true;
      for (int j = 0; j < 3; ++j) {
        const int r = b[j];
        if (r == p || r == q) continue;
        separates = separates && signReference * reference.Orient(p, q, r) <= 0;
        if (signWritten * mesh.Orient(p, q, r) <= 0) continue;
        const double written[3][2] = {{mesh.Point(p)[0], mesh.Point(p)[1]},
                                      {mesh.Point(q)[0], mesh.Point(q)[1]},
                                      {mesh.Point(r)[0], mesh.Point(r)[1]}};
        shallow = shallow &&
                  scale * LineDistance(reference.Point(p), reference.Point(q), reference.Point(r)) <= reach &&
                  LineDistance(written[0], written[1], written[2]) <= reach;
      }
      if (separates && shallow) return true;
    }
  }
  return false;
}

// A uniform grid over boxes: about two per cell for an even mesh, coarser
// where big boxes would be entered into too many cells. Each box is entered
// into every cell it touches.
class Cells {
 public:
  Cells(const std::vector<Box>& boxes, const std::vector<int>& members) {
    Box all{};
    all.low[0] = all.low[1] = std::numeric_limits<double>::infinity();
    all.high[0] = all.high[1] = -std::numeric_limits<double>::infinity();
    for (int t : members)
      for (int d = 0; d < 2; ++d) {
        all.low[d] = std::min(all.low[d], boxes[static_cast<std::size_t>(t)].low[d]);
        all.high[d] = std::max(all.high[d], boxes[static_cast<std::size_t>(t)].high[d]);
      }
    if (members.empty()) {
      start_.assign(2, 0);
      return;
    }
    origin_[0] = all.low[0];
    origin_[1] = all.low[1];
    const double width = all.high[0] - all.low[0], height = all.high[1] - all.low[1];
    const double count = static_cast<double>(members.size());
    size_ = std::sqrt(width * height / count) * 1.5;
    if (!(size_ > 0.0) || !std::isfinite(size_)) size_ = std::max(width, height) / count;
    if (!(size_ > 0.0) || !std::isfinite(size_)) size_ = 1.0;
    const double cellLimit = 4.0 * count + 16.0;
    const double entryLimit = 16.0 * count + 1024.0;
    for (;;) {
      columns_ = static_cast<int>(std::min(width / size_ + 1.0, cellLimit));
      rows_ = static_cast<int>(std::min(height / size_ + 1.0, cellLimit));
      if (static_cast<double>(columns_) * rows_ > cellLimit) {
        size_ *= 2.0;
        continue;
      }
      double entries = 0.0;
      for (int t : members) {
        const Box& box = boxes[static_cast<std::size_t>(t)];
        entries += static_cast<double>(Column(box.high[0]) - Column(box.low[0]) + 1) *
                   static_cast<double>(Row(box.high[1]) - Row(box.low[1]) + 1);
      }
      if (entries <= entryLimit || (columns_ == 1 && rows_ == 1)) break;
      size_ *= 2.0;
    }
    start_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_) + 1, 0);
    for (int t : members)
      ForEachCell(boxes[static_cast<std::size_t>(t)], [&](std::size_t cell) { ++start_[cell + 1]; });
    for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    entries_.resize(start_.back());
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    for (int t : members)
      ForEachCell(boxes[static_cast<std::size_t>(t)], [&](std::size_t cell) { entries_[fill[cell]++] = t; });
  }

  std::size_t CellCount() const { return start_.size() - 1; }
  const int* Begin(std::size_t cell) const { return entries_.data() + start_[cell]; }
  const int* End(std::size_t cell) const { return entries_.data() + start_[cell + 1]; }
  // The cell that holds the low corner of `box`.
  std::size_t LowCell(const Box& box) const { return Index(Column(box.low[0]), Row(box.low[1])); }

  template <class Visit>
  void ForEachCell(const Box& box, Visit visit) const {
    const int x0 = Column(box.low[0]), x1 = Column(box.high[0]);
    const int y0 = Row(box.low[1]), y1 = Row(box.high[1]);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) visit(Index(x, y));
  }

 private:
  int Column(double x) const {
    return static_cast<int>(std::clamp((x - origin_[0]) / size_, 0.0, static_cast<double>(columns_ - 1)));
  }
  int Row(double y) const {
    return static_cast<int>(std::clamp((y - origin_[1]) / size_, 0.0, static_cast<double>(rows_ - 1)));
  }
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x);
  }

  double origin_[2] = {0.0, 0.0};
  double size_ = 1.0;
  int columns_ = 1;
  int rows_ = 1;
  std::vector<std::size_t> start_;
  std::vector<int> entries_;
};

bool AllFinite(const float* coords, std::size_t stride, int vertexCount) {
  for (int i = 0; i < vertexCount; ++i)
    for (std::size_t d = 0; d < 2; ++d)
      if (!std::isfinite(coords[stride * static_cast<std::size_t>(i) + d])) return false;
  return true;
}

// The state of one repair: the grid over every triangle as the repair
// found them, and the cells that moved triangles have reached since.
class Mender {
 public:
  Mender(const int* triangles, int triangleCount, int vertexCount, float* coords, std::size_t stride,
         const std::vector<bool>& wound)
      : mesh_(triangles, coords, stride),
        coords_(coords),
        stride_(stride),
        wound_(wound),
        boxes_(static_cast<std::size_t>(triangleCount)),
        all_(static_cast<std::size_t>(triangleCount)),
        incident_(static_cast<std::size_t>(vertexCount)),
        seen_(static_cast<std::size_t>(triangleCount), -1) {
    for (int t = 0; t < triangleCount; ++t) {
      boxes_[static_cast<std::size_t>(t)] = mesh_.BoxOf(t);
      all_[static_cast<std::size_t>(t)] = t;
      for (int k = 0; k < 3; ++k) incident_[static_cast<std::size_t>(mesh_.Corners(t)[k])].push_back(t);
    }
    cells_.reset(new Cells(boxes_, all_));
    korvis_rounding::SpannedRectangle(coords, stride, vertexCount, low_, high_);
  }

  bool Overlap(int a, int b) const { return mesh_.Overlap(a, b); }
  const FloatMesh& Mesh() const { return mesh_; }

  // Moves one corner of the pair (a, b) so that it no longer overlaps; the
  // corners that lie inside the other triangle first, as rounding carried
  // them there, then the others, each group in corner order.
  bool Mend(const Pair& pair) {
    std::vector<int> order;
    std::vector<int> rest;
    for (const auto& [self, other] : {pair, Pair(pair.second, pair.first)})
      for (int k = 0; k < 3; ++k) {
        const int v = mesh_.Corners(self)[k];
        if (std::find(order.begin(), order.end(), v) != order.end() ||
            std::find(rest.begin(), rest.end(), v) != rest.end())
          continue;
        (Inside(v, other) ? order : rest).push_back(v);
      }
    order.insert(order.end(), rest.begin(), rest.end());
    for (int v : order)
      if (Move(v, pair)) return true;
    return false;
  }

 private:
  // Whether vertex v lies strictly inside triangle t (which has area).
  bool Inside(int v, int t) const {
    const int* c = mesh_.Corners(t);
    const int sign = mesh_.Sign(t);
    if (sign == 0) return false;
    for (int k = 0; k < 3; ++k)
      if (c[k] == v || sign * mesh_.Orient(c[k], c[(k + 1) % 3], v) <= 0) return false;
    return true;
  }

  // The overlapping pairs that involve a triangle of `triangles`, sorted.
  std::vector<Pair> PairsOf(const std::vector<int>& triangles) {
    std::vector<Pair> found;
    for (int t : triangles) {
      ++round_;
      const auto consider = [&](int other) {
        if (other == t || seen_[static_cast<std::size_t>(other)] == round_) return;
        seen_[static_cast<std::size_t>(other)] = round_;
        if (mesh_.Overlap(t, other)) found.emplace_back(std::min(t, other), std::max(t, other));
      };
      cells_->ForEachCell(mesh_.BoxOf(t), [&](std::size_t cell) {
        for (const int* e = cells_->Begin(cell); e != cells_->End(cell); ++e) consider(*e);
        const auto reached = reached_.find(cell);
        if (reached != reached_.end())
          for (int other : reached->second) consider(other);
      });
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  }

  // Moves vertex v where no triangle around it is turned that was not, and
  // the pairs its triangles overlap are fewer, none new, `pair` not among them.
  bool Move(int v, const Pair& pair) {
    const std::vector<int>& around = incident_[static_cast<std::size_t>(v)];
    const std::vector<Pair> before = PairsOf(around);
    std::vector<bool> positive;
    for (int t : around) positive.push_back(mesh_.Sign(t) > 0);
    float* p = coords_ + stride_ * static_cast<std::size_t>(v);
    const bool moved = korvis_rounding::MoveWithinReach(p, low_, high_, [&] {
      for (std::size_t k = 0; k < around.size(); ++k)
        if (wound_[static_cast<std::size_t>(around[k])] && positive[k] && mesh_.Sign(around[k]) <= 0) return false;
      const std::vector<Pair> after = PairsOf(around);
      return after.size() < before.size() && std::includes(before.begin(), before.end(), after.begin(), after.end()) &&
             !std::binary_search(after.begin(), after.end(), pair);
    });
    if (!moved) return false;
    // The grid keeps the cells the triangles were entered into; the cells
    // they reach now are added, so that later searches still find them.
    for (int t : around) {
      boxes_[static_cast<std::size_t>(t)] = mesh_.BoxOf(t);
      cells_->ForEachCell(boxes_[static_cast<std::size_t>(t)], [&](std::size_t cell) {
        std::vector<int>& list = reached_[cell];
        if (std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
      });
    }
    return true;
  }

  FloatMesh mesh_;
  float* coords_;
  std::size_t stride_;
  const std::vector<bool>& wound_;
  std::vector<Box> boxes_;
  std::vector<int> all_;
  std::vector<std::vector<int>> incident_;
  std::unique_ptr<Cells> cells_;
  std::map<std::size_t, std::vector<int>> reached_;
  std::vector<int> seen_;
  int round_ = 0;
  float low_[2];
  float high_[2];
};

}  // namespace

KorVisOverlapRepair::KorVisOverlapRepair(const int* triangles, int triangleCount, int vertexCount)
    : triangles_(triangles), triangleCount_(triangleCount), vertexCount_(vertexCount) {}

std::vector<KorVisOverlapRepair::Pair> KorVisOverlapRepair::Overlapping(const float* coords, std::size_t stride) const {
  std::vector<Pair> pairs;
  if (triangleCount_ < 2 || !AllFinite(coords, stride, vertexCount_)) return pairs;
  const FloatMesh mesh(triangles_, coords, stride);
  std::vector<Box> boxes(static_cast<std::size_t>(triangleCount_));
  std::vector<int> signs(static_cast<std::size_t>(triangleCount_));
  std::vector<int> members;
  for (int t = 0; t < triangleCount_; ++t) {
    boxes[static_cast<std::size_t>(t)] = mesh.BoxOf(t);
    signs[static_cast<std::size_t>(t)] = mesh.Sign(t);
    if (signs[static_cast<std::size_t>(t)] != 0) members.push_back(t);
  }
  const Cells cells(boxes, members);
  const std::size_t most = static_cast<std::size_t>(triangleCount_) + 64;
  for (std::size_t cell = 0; cell < cells.CellCount(); ++cell)
    for (const int* i = cells.Begin(cell); i != cells.End(cell); ++i)
      for (const int* j = i + 1; j != cells.End(cell); ++j) {
        const Box& p = boxes[static_cast<std::size_t>(*i)];
        const Box& q = boxes[static_cast<std::size_t>(*j)];
        if (!BoxesCross(p, q)) continue;
        // Each pair is decided in the one cell that holds the low corner of
        // the boxes' intersection.
        Box common{};
        common.low[0] = std::max(p.low[0], q.low[0]);
        common.low[1] = std::max(p.low[1], q.low[1]);
        if (cells.LowCell(common) != cell) continue;
        if (!mesh.Overlap(*i, signs[static_cast<std::size_t>(*i)], *j, signs[static_cast<std::size_t>(*j)])) continue;
        if (pairs.size() >= most) return {};
        pairs.emplace_back(std::min(*i, *j), std::max(*i, *j));
      }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

int KorVisOverlapRepair::Repair(float* coords, std::size_t stride, const double* reference, double scale,
                                const std::vector<bool>& wound, const std::vector<Pair>& pairs) const {
  if (pairs.empty()) return 0;
  const Reference chart(reference);
  Mender mender(triangles_, triangleCount_, vertexCount_, coords, stride, wound);
  int left = 0;
  for (const Pair& pair : pairs) {
    // Mended on the way, or the chart's own overlap, or coordinates that
    // are no rounding of the chart: no few-ulp move is meant to hide those.
    if (!mender.Overlap(pair.first, pair.second)) continue;
    if (!RoundingExplains(mender.Mesh(), chart, scale, pair)) continue;
    if (!mender.Mend(pair)) ++left;
  }
  return left;
}
