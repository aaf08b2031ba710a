/*
 * Splits a mesh's usable triangles into charts by flooding across Smooth edges from a priority
 * queue. A greedy pass floods one chart at a time from the lowest uncharted triangle. Each round
 * then condenses the charts into seed, axis and area, lets all seeds compete for triangles by
 * cost, and greedily charts what they did not reach. chartOf_ carries the partition between these
 * steps: -1 is uncharted, anything else indexes the charts vector, so a chart may run empty but
 * keeps its place until the end.
 */
#include "tools/faces/KorChartGrower.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "tools/faces/KorFaceMesh.h"
#include "tools/faces/KorFaceVector_internal.h"

namespace {

using korfaces::Distance;
using korfaces::kPi;
using korfaces::Vector;

double Dot(const double* a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Yields the zero vector when the length is zero, infinite or NaN; FitsCone reads zero as having
// no direction.
void Normalize(double* v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0.0 && std::isfinite(length)) {
    for (int axis = 0; axis < 3; ++axis) v[axis] /= length;
  } else {
    v[0] = v[1] = v[2] = 0.0;
  }
}

// A triangle offered to a chart: key is the distance from the seed for the
// greedy growth and the cost for the regrowth. Triangle and chart numbers
// break ties, so the order never depends on the heap's internals.
struct GrowEntry {
  double key;
  int triangle;
  int chart;
  double distance;
};

struct Later {
  // std::priority_queue keeps its greatest element on top, so the comparisons are reversed to
  // bring up the smallest key first.
  bool operator()(const GrowEntry& a, const GrowEntry& b) const {
    if (a.key != b.key) return a.key > b.key;
    if (a.triangle != b.triangle) return a.triangle > b.triangle;
    return a.chart > b.chart;
  }
};

using GrowQueue = std::priority_queue<GrowEntry, std::vector<GrowEntry>, Later>;

}  // namespace

struct KorChartGrower::Chart {
  int seed = -1;
  double axis[3] = {0.0, 0.0, 0.0};  // unit mean normal, or zero when no triangle has one
  Vector centroid{0.0, 0.0, 0.0};
  double area = 0.0;
  std::vector<int> triangles;
};

KorChartGrower::KorChartGrower(const KorFaceMesh& mesh, Settings settings)
    : mesh_(mesh),
      settings_(settings),
      // Below -1, so that rounding never refuses a triangle to a full cone.
      coneCosine_(settings.normalConeDegrees >= 180.0 ? -2.0 : std::cos(settings.normalConeDegrees * kPi / 180.0)),
      chartOf_(static_cast<std::size_t>(mesh.TriangleCount()), -1),
      triedBy_(chartOf_.size(), -1) {}

std::vector<std::vector<int>> KorChartGrower::Grow() {
  std::vector<Chart> charts;
  GrowGreedily(charts);
  for (int round = 0; round < settings_.rounds; ++round) {
    // The order matters: Summarize reads chartOf_ before Regrow clears it, and Regrow starts from
    // the seeds, axes and areas found here. The greedy pass comes last because fixed axes can
    // leave triangles that no seed reaches.
    Summarize(charts);
    Regrow(charts);
    GrowGreedily(charts);
  }
  std::vector<std::vector<int>> result(charts.size());
  for (int t = 0; t < mesh_.TriangleCount(); ++t) {
    const int chart = chartOf_[static_cast<std::size_t>(t)];
    if (chart >= 0) result[static_cast<std::size_t>(chart)].push_back(t);
  }
  // Dropping empty charts any earlier would shift the numbers held in chartOf_.
  result.erase(std::remove_if(result.begin(), result.end(), [](const std::vector<int>& c) { return c.empty(); }),
               result.end());
  return result;
}

bool KorChartGrower::FitsCone(int triangle, const double* axis) const {
  const Vector& normal = mesh_.Normal(triangle);
  const bool hasNormal = normal[0] != 0.0 || normal[1] != 0.0 || normal[2] != 0.0;
  const bool hasAxis = axis[0] != 0.0 || axis[1] != 0.0 || axis[2] != 0.0;
  // With a cone of 60 degrees coneCosine_ is 0.5: a normal 45 degrees off the axis gives 0.707 and
  // fits, one 75 degrees off gives 0.259 and does not.
  return !hasNormal || !hasAxis || Dot(axis, normal) >= coneCosine_;
}

void KorChartGrower::GrowGreedily(std::vector<Chart>& charts) {
  // Stamps name charts by number; charts of an earlier call may have held the
  // same numbers.
  std::fill(triedBy_.begin(), triedBy_.end(), -1);
  for (int t = 0; t < mesh_.TriangleCount(); ++t) {
    if (!mesh_.IsUsable(t) || chartOf_[static_cast<std::size_t>(t)] >= 0) continue;
    // The entry keeps its defaults for now, as GrowOne records membership only in chartOf_.
    charts.emplace_back();
    GrowOne(t, static_cast<int>(charts.size()) - 1);
  }
}

void KorChartGrower::GrowOne(int seed, int chart) {
  // The cone follows the chart's running mean normal, so a chart may bend
  // gradually but never fold back on itself.
  double sum[3] = {0.0, 0.0, 0.0};
  double axis[3] = {0.0, 0.0, 0.0};
  GrowQueue queue;
  queue.push({0.0, seed, chart, 0.0});
  triedBy_[static_cast<std::size_t>(seed)] = chart;
  while (!queue.empty()) {
    const GrowEntry entry = queue.top();
    queue.pop();
    const int t = entry.triangle;
    // Tested here and not when offered, because the axis has moved since. A refused triangle keeps
    // its stamp, so this chart does not offer it again, but a later chart may take it.
    if (t != seed && !FitsCone(t, axis)) continue;
    chartOf_[static_cast<std::size_t>(t)] = chart;
    const Vector& normal = mesh_.Normal(t);
    for (int a = 0; a < 3; ++a) {
      // The unnormalized sum is kept apart from the axis; normalizing it would lose the weight of
      // the area gathered so far.
      sum[a] += mesh_.Area(t) * normal[a];
      axis[a] = sum[a];
    }
    Normalize(axis);
    for (int k = 0; k < 3; ++k) {
      const int n = mesh_.Neighbour(t, k);
      if (n < 0 || mesh_.Kind(t, k) != KorFaceMesh::EdgeKind::Smooth) continue;
      if (chartOf_[static_cast<std::size_t>(n)] >= 0 || triedBy_[static_cast<std::size_t>(n)] == chart) continue;
      triedBy_[static_cast<std::size_t>(n)] = chart;
      // A path length from centroid to centroid, not a straight line; the first offer fixes it
      // even if a shorter path turns up later.
      const double next = entry.distance + Distance(mesh_.Centroid(t), mesh_.Centroid(n));
      queue.push({next, n, chart, next});
    }
  }
}

void KorChartGrower::Regrow(std::vector<Chart>& charts) {
  std::fill(chartOf_.begin(), chartOf_.end(), -1);
  // Scales the deviation to 0 along the axis and 1 at the cone's rim: at 60 degrees the scale is
  // 0.5, and (1 - 0.5) / 0.5 = 1.
  const double normalScale = 1.0 - coneCosine_;
  GrowQueue queue;
  // A radius left infinite marks a chart without area, whose distance term is then 0.
  std::vector<double> radius(charts.size(), std::numeric_limits<double>::infinity());
  // The cheapest offer queued for each triangle; dearer ones are not queued.
  std::vector<double> best(chartOf_.size(), std::numeric_limits<double>::infinity());
  for (std::size_t c = 0; c < charts.size(); ++c) {
    if (charts[c].seed < 0) continue;
    if (charts[c].area > 0.0) radius[c] = std::sqrt(charts[c].area / kPi);
    queue.push({0.0, charts[c].seed, static_cast<int>(c), 0.0});
    best[static_cast<std::size_t>(charts[c].seed)] = 0.0;
  }
  while (!queue.empty()) {
    const GrowEntry entry = queue.top();
    queue.pop();
    const int t = entry.triangle, c = entry.chart;
    const double d = entry.distance;
    // A cheaper offer does not withdraw dearer ones already queued, so a triangle can come up
    // again after it was taken.
    if (chartOf_[static_cast<std::size_t>(t)] >= 0) continue;
    const Chart& chart = charts[static_cast<std::size_t>(c)];
    if (t != chart.seed && !FitsCone(t, chart.axis)) continue;
    chartOf_[static_cast<std::size_t>(t)] = c;
    for (int k = 0; k < 3; ++k) {
      const int n = mesh_.Neighbour(t, k);
      if (n < 0 || mesh_.Kind(t, k) != KorFaceMesh::EdgeKind::Smooth) continue;
      if (chartOf_[static_cast<std::size_t>(n)] >= 0) continue;
      const double next = d + Distance(mesh_.Centroid(t), mesh_.Centroid(n));
      const double deviation = (1.0 - Dot(chart.axis, mesh_.Normal(n))) / normalScale;
      const double reach =
          std::isfinite(radius[static_cast<std::size_t>(c)]) ? next / radius[static_cast<std::size_t>(c)] : 0.0;
      // Only the distance accumulates along the path. For a chart of area 4 pi the radius is 2, so
      // a path of 3 gives a reach of 1.5, and a compactness of 0.5 adds 1.125.
      const double cost = deviation + settings_.compactness * reach * reach;
      // Offers the cone refuses, or dearer than one already queued, would
      // only be dropped when they come up.
      if (!FitsCone(n, chart.axis) || cost > best[static_cast<std::size_t>(n)]) continue;
      best[static_cast<std::size_t>(n)] = cost;
      queue.push({cost, n, c, next});
    }
  }
}

void KorChartGrower::Summarize(std::vector<Chart>& charts) const {
  for (Chart& chart : charts) {
    // Resetting in place keeps the numbering and leaves seed at -1 for a chart without triangles,
    // which Regrow skips.
    chart = Chart{};
  }
  for (int t = 0; t < mesh_.TriangleCount(); ++t) {
    const int c = chartOf_[static_cast<std::size_t>(t)];
    if (c < 0) continue;
    Chart& chart = charts[static_cast<std::size_t>(c)];
    const double area = mesh_.Area(t);
    const Vector& normal = mesh_.Normal(t);
    const Vector& centroid = mesh_.Centroid(t);
    for (int axis = 0; axis < 3; ++axis) {
      chart.axis[axis] += area * normal[axis];
      chart.centroid[axis] += area * centroid[axis];
    }
    chart.area += area;
    chart.triangles.push_back(t);
  }
  for (Chart& chart : charts) {
    if (chart.triangles.empty()) continue;
    Normalize(chart.axis);
    if (chart.area > 0.0) {
      for (int axis = 0; axis < 3; ++axis) chart.centroid[axis] /= chart.area;
    } else {
      // Without area the weighted mean would be 0 / 0.
      chart.centroid = mesh_.Centroid(chart.triangles.front());
    }
    // The new seed: the chart's triangle nearest its centre of area.
    double best = std::numeric_limits<double>::infinity();
    for (int t : chart.triangles) {
      const double d = Distance(mesh_.Centroid(t), chart.centroid);
      // Triangles are listed in ascending order, so the strict comparison gives ties to the lowest
      // number.
      if (d < best) {
        best = d;
        chart.seed = t;
      }
    }
  }
}
