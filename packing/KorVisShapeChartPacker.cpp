#include "packing/KorVisShapeChartPacker.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"
#include "charts/KorVisChartTriangles.h"
#include "packing/KorVisChartRaster.h"
#include "packing/KorVisChartWriting_internal.h"
#include "packing/KorVisTexelAtlas.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Attempts before Pack gives up; the side has grown a hundredfold well
// before the last.
constexpr int kMaxAttempts = 40;

// Up to kFewCharts charts every order of placement is tried, each with both
// placement rules, and pockets under overhangs are searched; up to
// kSomeCharts two orders, past that one: each failed order costs a whole
// attempt.
constexpr std::size_t kFewCharts = 500;
constexpr std::size_t kSomeCharts = 5000;

// Charts of at least this share of the charts' area are tried at
// kLargeChartTurns turns a quarter apart (and their quarter turns), the
// first that of the smallest rectangle.
// With up to kFewCharts charts, an attempt none of whose orders fits is
// tried again with those charts at kLargeChartTurnsAgain turns: the two
// spreads nest different sets of shapes.
constexpr double kLargeShare = 0.02;
constexpr int kLargeChartTurns = 3;
constexpr int kLargeChartTurnsAgain = 4;
constexpr int kTurnSets = 2;

// Attempts to pack into the square that a fitting placement uses.
constexpr int kShrinkRounds = 3;

// Hull edges tried for the smallest rectangle; more, evenly spread, add
// little but time.
constexpr std::size_t kMaxHullEdges = 256;

double Cross(const std::pair<double, double>& o, const std::pair<double, double>& a,
             const std::pair<double, double>& b) {
  return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

// The convex hull, counter-clockwise, without collinear points.
std::vector<std::pair<double, double>> ConvexHull(const std::vector<double>& xy) {
  std::vector<std::pair<double, double>> points;
  points.reserve(xy.size() / 2);
  for (std::size_t i = 0; i + 1 < xy.size(); i += 2) points.emplace_back(xy[i], xy[i + 1]);
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) return points;
  std::vector<std::pair<double, double>> hull(2 * points.size());
  std::size_t k = 0;
  for (const auto& p : points) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0.0) --k;
    hull[k++] = p;
  }
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  return hull;
}

double BoxArea(const std::vector<std::pair<double, double>>& hull, double c, double s) {
  double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
  for (const auto& p : hull) {
    const double u = c * p.first - s * p.second, v = s * p.first + c * p.second;
    low[0] = std::min(low[0], u);
    high[0] = std::max(high[0], u);
    low[1] = std::min(low[1], v);
    high[1] = std::max(high[1], v);
  }
  return (high[0] - low[0]) * (high[1] - low[1]);
}

// The turn in [0, π/2) that lays the smallest rectangle around the points
// along the axes. The chart's own orientation wins unless another is
// clearly smaller, so an upright chart stays upright.
double SmallestRectangleTurn(const std::vector<double>& xy) {
  const auto hull = ConvexHull(xy);
  if (hull.size() < 3) return 0.0;
  double bestArea = BoxArea(hull, 1.0, 0.0);
  double bestTurn = 0.0;
  const std::size_t step = (hull.size() + kMaxHullEdges - 1) / kMaxHullEdges;
  for (std::size_t i = 0; i < hull.size(); i += step) {
    const auto& a = hull[i];
    const auto& b = hull[(i + 1) % hull.size()];
    double turn = -std::atan2(b.second - a.second, b.first - a.first);
    turn = std::fmod(turn, kPi / 2.0);
    if (turn < 0.0) turn += kPi / 2.0;
    const double area = BoxArea(hull, std::cos(turn), std::sin(turn));
    if (area < bestArea * (1.0 - 1e-9)) {
      bestArea = area;
      bestTurn = turn;
    }
  }
  return bestTurn;
}

double SignedArea(const std::vector<double>& xy, const int* t) {
  const double* a = &xy[2 * static_cast<std::size_t>(t[0])];
  const double* b = &xy[2 * static_cast<std::size_t>(t[1])];
  const double* c = &xy[2 * static_cast<std::size_t>(t[2])];
  return 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

}  // namespace

struct KorVisShapeChartPacker::State {
  // One chart with vertices, as Pack read it.
  struct Item {
    KorVisChart* chart;
    int index;  // in the collection
    float width;
    float height;
    int vertexCount;
    double area;  // its own, or its rectangle's without triangles
    // Turns to rasterise it at, each with its quarter turns: first that of
    // its smallest rectangle.
    std::vector<double> turns;
    // Per set of turns, those of `turns` always tried; `fallback` only
    // while none of them fits.
    std::vector<std::size_t> tried[kTurnSets];
    std::vector<std::size_t> fallback;
    KorVisChartRaster::Shape shape;
  };

  // Items in packing order, largest first, and per collection index the
  // position there (-1 for a chart without vertices).
  std::vector<Item> items;
  std::vector<int> itemOfChart;
  // Orders to place the items in, each tried until one fits.
  std::vector<std::vector<std::size_t>> orders;
  double ownArea = 0.0;
  // The placement committed by the last successful Pack, per item; empty
  // when there is none.
  std::vector<korvis_packing::ChartPlacement> placements;
  // The smallest square found for these items with the current settings,
  // and its placement. Side 0 when there is none.
  float fittingSide = 0.0f;
  std::vector<korvis_packing::ChartPlacement> fitting;
  // Per item, its rasters at the grid of the attempt under way, built when
  // first asked for: every order and rule of an attempt tries the same ones.
  struct Turned {
    std::vector<KorVisChartRaster> rasters;
    std::vector<signed char> usable;  // per raster: 0 not built yet, 1 usable, -1 too large or a repeat
  };
  std::vector<Turned> turned;
  // Working storage.
  KorVisTexelAtlas atlas;
  std::vector<korvis_packing::ChartPlacement> trial;
  // The share of the square's side that the last fitting attempt used,
  // its border included.
  double usedShare = 1.0;

  // Forgets the rasters built, keeping their storage.
  void ForgetRasters() {
    turned.resize(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
      turned[k].rasters.resize(4 * items[k].turns.size());
      turned[k].usable.assign(4 * items[k].turns.size(), 0);
    }
  }
  // Orientation o of item k (turn o / 4, then o % 4 quarter turns) at
  // `texel` model units per texel, or null when it passes `limit` or covers
  // the same texels as an orientation before it (a symmetric chart), which
  // could find no other place.
  const KorVisChartRaster* Raster(std::size_t k, int o, double texel, int gap, int limit) {
    Turned& t = turned[k];
    const std::size_t at = static_cast<std::size_t>(o);
    if (t.usable[at] == 0) {
      KorVisChartRaster& raster = t.rasters[at];
      bool built = false;
      if (o % 4 == 0) {
        const double turn = items[k].turns[at / 4];
        built = raster.Build(items[k].shape, turn == 0.0 ? 1.0 : std::cos(turn), turn == 0.0 ? 0.0 : std::sin(turn),
                             texel, gap, limit);
      } else {
        // The turn before is built first, by the caller's loop.
        built = raster.BuildQuarterTurn(t.rasters[at - 1], texel, limit);
      }
      bool repeated = false;
      for (std::size_t before = 0; built && before < at && !repeated; ++before)
        repeated = t.rasters[before].Width() > 0 && raster.SameTexels(t.rasters[before]);
      t.usable[at] = built && !repeated ? 1 : -1;
    }
    return t.usable[at] > 0 ? &t.rasters[at] : nullptr;
  }
  void ForgetFitting() {
    fittingSide = 0.0f;
    fitting.clear();
  }
  void ForgetAll() {
    items.clear();
    orders.clear();
    itemOfChart.clear();
    placements.clear();
    turned.clear();
    ownArea = 0.0;
    ForgetFitting();
  }
};

KorVisShapeChartPacker::KorVisShapeChartPacker() : KorVisShapeChartPacker(nullptr) {}

KorVisShapeChartPacker::KorVisShapeChartPacker(KorVisChartCollection* collection)
    : KorVisChartPacker(collection),
      collection(collection),
      side(0.0f),
      squareRatio(0.0f),
      spacing(0.0f),
      padding(0.0f),
      resolution(kDefaultResolution),
      state(new State) {}

KorVisShapeChartPacker::~KorVisShapeChartPacker() = default;

HRESULT KorVisShapeChartPacker::SetChartCollection(KorVisChartCollection* newCollection) {
  collection = newCollection;
  state->ForgetAll();
  return S_OK;
}

HRESULT KorVisShapeChartPacker::SetSpacing(float newSpacing) {
  if (0.0f > newSpacing) return E_INVALIDARG;
  if (newSpacing != spacing) state->ForgetFitting();
  spacing = newSpacing;
  return S_OK;
}

HRESULT KorVisShapeChartPacker::SetSquareRatio(float ratio) {
  if (1.0f > ratio) return E_INVALIDARG;
  squareRatio = ratio;
  return S_OK;
}

float KorVisShapeChartPacker::GetSquareRatio() const { return squareRatio; }

HRESULT KorVisShapeChartPacker::SetResolution(int texels) {
  if (texels < kMinResolution || texels > kMaxResolution) return E_INVALIDARG;
  if (texels != resolution) state->ForgetFitting();
  resolution = texels;
  return S_OK;
}

int KorVisShapeChartPacker::GetResolution() const { return resolution; }

HRESULT KorVisShapeChartPacker::SetPadding(float texels) {
  if (!std::isfinite(texels) || 0.0f > texels) return E_INVALIDARG;
  if (texels != padding) state->ForgetFitting();
  padding = texels;
  return S_OK;
}

float KorVisShapeChartPacker::GetPadding() const { return padding; }

namespace {

// Whether the items read before are still exactly the collection's charts.
template <class Items>
bool SameCharts(KorVisChartCollection& collection, const Items& items, const std::vector<int>& itemOfChart) {
  const int n = collection.Size();
  if (itemOfChart.size() != static_cast<std::size_t>(n)) return false;
  for (int i = 0; i < n; ++i) {
    KorVisChart* chart = collection[i];
    const int k = itemOfChart[static_cast<std::size_t>(i)];
    if (chart == nullptr) return false;
    const int count = chart->GetVertexCount();
    if (k < 0) {
      if (count != 0) return false;
      continue;
    }
    const auto& item = items[static_cast<std::size_t>(k)];
    if (item.chart != chart || item.vertexCount != count || item.width != chart->GetWidth() ||
        item.height != chart->GetHeight())
      return false;
  }
  return true;
}

// The chart's triangles, those naming no vertex of it dropped; none when the
// chart offers none.
std::vector<int> ReadTriangles(KorVisChart& chart, int vertexCount) {
  auto* source = dynamic_cast<KorVisChartTriangles*>(&chart);
  if (source == nullptr) return {};
  int* raw = nullptr;
  int count = 0;
  if (source->GetChartTriangles(&raw, &count) < 0 || raw == nullptr) {
    delete[] raw;
    return {};
  }
  const std::unique_ptr<int[]> owned(raw);
  std::vector<int> triangles;
  triangles.reserve(3 * static_cast<std::size_t>(std::max(count, 0)));
  for (int t = 0; t < count; ++t) {
    const int* corner = raw + 3 * static_cast<std::size_t>(t);
    const bool inside = corner[0] >= 0 && corner[0] < vertexCount && corner[1] >= 0 && corner[1] < vertexCount &&
                        corner[2] >= 0 && corner[2] < vertexCount;
    if (inside) triangles.insert(triangles.end(), corner, corner + 3);
  }
  return triangles;
}

}  // namespace

HRESULT KorVisShapeChartPacker::Gather() {
  if (SameCharts(*collection, state->items, state->itemOfChart)) return S_OK;
  std::vector<State::Item> items;
  const int n = collection->Size();
  std::vector<int> itemOfChart(static_cast<std::size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    KorVisChart* chart = (*collection)[i];
    if (chart == nullptr) return E_UNEXPECTED;
    const int count = chart->GetVertexCount();
    if (count <= 0) continue;
    State::Item item{chart, i, chart->GetWidth(), chart->GetHeight(), count, 0.0, {0.0}, {{0}, {0}}, {}, {}};
    if (!std::isfinite(item.width) || !std::isfinite(item.height) || 0.0f > item.width || 0.0f > item.height)
      return E_FAIL;
    item.shape.width = item.width;
    item.shape.height = item.height;
    item.shape.xy.resize(2 * static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j) {
      double x = 0.0, y = 0.0;
      const HRESULT result = chart->GetUV(j, &x, &y);
      if (result < 0) return result;
      if (!std::isfinite(x) || !std::isfinite(y)) return E_FAIL;
      item.shape.xy[2 * static_cast<std::size_t>(j)] = x;
      item.shape.xy[2 * static_cast<std::size_t>(j) + 1] = y;
    }
    item.shape.triangles = ReadTriangles(*chart, count);
    for (std::size_t t = 0; t < item.shape.triangles.size(); t += 3)
      item.area += std::fabs(SignedArea(item.shape.xy, &item.shape.triangles[t]));
    if (item.shape.triangles.empty()) {
      item.area = static_cast<double>(item.width) * item.height;
    } else {
      const double turn = SmallestRectangleTurn(item.shape.xy);
      item.turns = {turn};
    }
    items.push_back(std::move(item));
  }
  // Largest first; the collection index keeps the order the same every run.
  std::sort(items.begin(), items.end(), [](const State::Item& a, const State::Item& b) {
    if (a.area != b.area) return a.area > b.area;
    return a.index < b.index;
  });
  state->ForgetAll();
  for (std::size_t k = 0; k < items.size(); ++k) {
    itemOfChart[static_cast<std::size_t>(items[k].index)] = static_cast<int>(k);
    state->ownArea += items[k].area;
  }
  // The largest charts shape the placement most: they are tried at more
  // turns. Any other chart, should it fit at no quarter turn of its smallest
  // rectangle (a sliver longer than the square's side), is tried at the
  // diagonal as well.
  for (State::Item& item : items) {
    if (item.shape.triangles.empty()) continue;
    const double turn = item.turns[0];
    const bool large = item.area >= kLargeShare * state->ownArea;
    item.turns.clear();
    const int spreads[kTurnSets] = {large ? kLargeChartTurns : 1, large ? kLargeChartTurnsAgain : 1};
    for (int set = 0; set < kTurnSets; ++set) {
      item.tried[set].clear();
      for (int j = 0; j < spreads[set]; ++j) {
        const double angle = turn + j * (kPi / 2.0) / spreads[set];
        const auto known = std::find(item.turns.begin(), item.turns.end(), angle);
        item.tried[set].push_back(static_cast<std::size_t>(known - item.turns.begin()));
        if (known == item.turns.end()) item.turns.push_back(angle);
      }
    }
    if (!large) {
      item.fallback = {item.turns.size()};
      item.turns.push_back(turn + kPi / 4.0);
    }
  }
  state->items = std::move(items);
  state->itemOfChart = std::move(itemOfChart);
  // Largest first by six measures: by area, by longest side, by perimeter,
  // by shortest side, by rectangle area, and by the side of the area's
  // square and the longest side together. Each packs some sets better than
  // the others, and an attempt succeeds when any of them fits; with many
  // charts fewer, to keep the time bounded.
  const std::vector<State::Item>& placed = state->items;
  std::vector<std::size_t> byArea(placed.size());
  for (std::size_t k = 0; k < byArea.size(); ++k) byArea[k] = k;
  const auto sortedBy = [&](auto measure) {
    std::vector<std::size_t> order = byArea;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return measure(placed[a]) > measure(placed[b]); });
    return order;
  };
  state->orders.push_back(byArea);
  const std::size_t orderCount = placed.size() <= kFewCharts ? 6 : placed.size() <= kSomeCharts ? 2 : 1;
  const std::vector<std::size_t> others[5] = {
      sortedBy([](const State::Item& i) { return std::max(i.width, i.height); }),
      sortedBy([](const State::Item& i) { return i.width + i.height; }),
      sortedBy([](const State::Item& i) { return std::min(i.width, i.height); }),
      sortedBy([](const State::Item& i) { return static_cast<double>(i.width) * i.height; }),
      sortedBy([](const State::Item& i) { return std::sqrt(i.area) + std::max(i.width, i.height); })};
  for (std::size_t k = 0; k + 1 < orderCount; ++k)
    if (std::find(state->orders.begin(), state->orders.end(), others[k]) == state->orders.end())
      state->orders.push_back(others[k]);
  return S_OK;
}

// Places every item in a square of `trialSide`, or tells the area of those
// it could not place.
bool KorVisShapeChartPacker::TryPack(float trialSide, double* unplacedArea) {
  double leastUnplaced = HUGE_VAL;
  const bool few = state->items.size() <= kFewCharts;
  state->ForgetRasters();
  for (int set = 0; set < (few ? kTurnSets : 1); ++set)
    for (const std::vector<std::size_t>& order : state->orders)
      for (int rule = 0; rule < (few ? 2 : 1); ++rule) {
        double unplaced = 0.0;
        if (TryOrder(trialSide, order, rule == 1, set, &unplaced)) {
          *unplacedArea = 0.0;
          return true;
        }
        leastUnplaced = std::min(leastUnplaced, unplaced);
      }
  *unplacedArea = leastUnplaced;
  return false;
}

bool KorVisShapeChartPacker::TryOrder(float trialSide, const std::vector<std::size_t>& order, bool byMiddle,
                                      int turnSet, double* unplacedArea) {
  State& s = *state;
  const double texel = static_cast<double>(trialSide) / resolution;
  const double spacingTexels = std::ceil(static_cast<double>(spacing) / texel);
  const double gapTexels = std::max(std::ceil(static_cast<double>(padding)), spacingTexels);
  *unplacedArea = s.ownArea;
  // A gap of a quarter of the square leaves no room to speak of.
  if (!(gapTexels <= resolution / 4)) return false;
  const int gap = static_cast<int>(gapTexels);
  const int border = (gap + 1) / 2;
  const int limit = resolution - 2 * border;
  s.atlas.Reset(resolution + 2 * gap, s.items.size() <= kFewCharts);
  s.trial.assign(s.items.size(), korvis_packing::ChartPlacement{});
  double placedArea = 0.0;
  int used = 0;
  for (const std::size_t k : order) {
    const State::Item& item = s.items[k];
    KorVisTexelAtlas::Spot best;
    int bestTurn = -1;
    const auto tryTurns = [&](const std::vector<std::size_t>& turns) {
      for (const std::size_t turn : turns)
        for (int quarter = 0; quarter < 4; ++quarter) {
          const int o = 4 * static_cast<int>(turn) + quarter;
          const KorVisChartRaster* raster = s.Raster(k, o, texel, gap, limit);
          if (raster == nullptr) continue;
          const KorVisTexelAtlas::Spot previous = best;
          s.atlas.FindSpot(*raster, border, resolution - border - raster->Width(), border,
                           resolution - border - raster->Height(), byMiddle, &best);
          if (best.x != previous.x || best.y != previous.y || best.top != previous.top || best.waste != previous.waste)
            bestTurn = o;
        }
    };
    tryTurns(item.tried[turnSet]);
    // The other turns only for a chart that fits at none of those.
    if (bestTurn < 0) tryTurns(item.fallback);
    if (bestTurn < 0) {
      *unplacedArea = s.ownArea - placedArea;
      return false;
    }
    const KorVisChartRaster& raster = s.turned[k].rasters[static_cast<std::size_t>(bestTurn)];
    s.atlas.Place(raster, best.x, best.y);
    used = std::max({used, best.x + raster.Width(), best.y + raster.Height()});
    korvis_packing::ChartPlacement& placement = s.trial[k];
    placement.cos = raster.Cos();
    placement.sin = raster.Sin();
    placement.x = best.x * texel - raster.OriginX();
    placement.y = best.y * texel - raster.OriginY();
    placedArea += item.area;
  }
  *unplacedArea = 0.0;
  s.usedShare = static_cast<double>(used + border) / resolution;
  return true;
}

float KorVisShapeChartPacker::Shrink(float fitSide) {
  State& s = *state;
  for (int round = 0; round < kShrinkRounds; ++round) {
    const float smaller = static_cast<float>(static_cast<double>(fitSide) * s.usedShare);
    if (!(smaller < fitSide * 0.999f) || !(smaller > 0.0f)) break;
    std::vector<korvis_packing::ChartPlacement> kept = s.trial;
    const double keptShare = s.usedShare;
    double unplaced = 0.0;
    if (!TryPack(smaller, &unplaced)) {
      s.trial = std::move(kept);
      s.usedShare = keptShare;
      break;
    }
    fitSide = smaller;
  }
  return fitSide;
}

namespace {

// The side to try after a failed attempt: grown by the share of the area
// left over, at least a few percent, faster with every attempt.
float NextSide(float side, int attempt, double unplacedArea, double ownArea) {
  const double placed = std::max(ownArea - unplacedArea, 1e-3 * ownArea);
  const double byArea = std::min(2.0, std::sqrt(ownArea / placed));
  const double stepUp = 1.0 + 0.03 * std::pow(2.0, attempt / 4.0);
  float next = static_cast<float>(static_cast<double>(side) * std::max(byArea, stepUp));
  if (!(next > side)) next = std::nextafter(side, INFINITY);
  return next;
}

}  // namespace

void KorVisShapeChartPacker::Commit(float finalSide, bool fromFitting) {
  side = finalSide;
  state->placements = fromFitting ? state->fitting : state->trial;
  const std::vector<korvis_packing::ChartPlacement>& placement = state->placements;
  for (std::size_t k = 0; k < placement.size(); ++k) {
    // The offset a caller may read: where the turned chart's rectangle
    // would start, never below 0.
    const auto& p = placement[k];
    const State::Item& item = state->items[k];
    const double corners[4][2] = {{0, 0}, {item.width, 0}, {item.width, item.height}, {0, item.height}};
    double lowX = HUGE_VAL, lowY = HUGE_VAL;
    for (const auto& c : corners) {
      lowX = std::min(lowX, p.cos * c[0] - p.sin * c[1] + p.x);
      lowY = std::min(lowY, p.sin * c[0] + p.cos * c[1] + p.y);
    }
    item.chart->SetOffset(static_cast<float>(std::max(0.0, lowX)), static_cast<float>(std::max(0.0, lowY)));
  }
}

HRESULT KorVisShapeChartPacker::Pack() {
  if (collection == nullptr) return E_UNEXPECTED;
  if (1.0f > squareRatio) return E_UNEXPECTED;
  if (0.0f > spacing) return E_UNEXPECTED;
  if (collection->Size() == 0) return E_FAIL;

  const HRESULT gathered = Gather();
  if (gathered < 0) return gathered;
  State& s = *state;
  if (s.items.empty()) {
    const float startSide = std::sqrt(collection->GetTotalArea()) * squareRatio;
    if (!std::isfinite(startSide)) return E_FAIL;
    state->trial.clear();
    Commit(startSide, false);
    return S_OK;
  }
  // Charts without any area give no square to measure texels in.
  if (!(s.ownArea > 0.0) || !std::isfinite(s.ownArea)) return E_FAIL;
  const float startSide = static_cast<float>(std::sqrt(s.ownArea) * static_cast<double>(squareRatio));
  if (!std::isfinite(startSide) || !(startSide > 0.0f)) return E_FAIL;

  const bool knownFit = s.fittingSide > 0.0f;
  if (knownFit && s.fittingSide <= startSide) {
    // A smaller square holds them already: its placement fits this one.
    Commit(s.fittingSide, true);
    return S_OK;
  }
  double unplacedArea = 0.0;
  if (TryPack(startSide, &unplacedArea)) {
    const float fitSide = Shrink(startSide);
    s.fitting = s.trial;
    s.fittingSide = fitSide;
    Commit(fitSide, false);
    return S_OK;
  }
  if (knownFit) {
    Commit(s.fittingSide, true);
    return S_FALSE;
  }
  float trialSide = NextSide(startSide, 0, unplacedArea, s.ownArea);
  for (int attempt = 1; attempt < kMaxAttempts && std::isfinite(trialSide); ++attempt) {
    if (TryPack(trialSide, &unplacedArea)) {
      const float fitSide = Shrink(trialSide);
      s.fitting = s.trial;
      s.fittingSide = fitSide;
      Commit(fitSide, false);
      return fitSide <= startSide ? S_OK : S_FALSE;
    }
    trialSide = NextSide(trialSide, attempt, unplacedArea, s.ownArea);
  }
  return E_FAIL;
}

float KorVisShapeChartPacker::GetPackingEfficiency() const {
  return korvis_packing::PackingEfficiency(collection, side);
}

HRESULT KorVisShapeChartPacker::SetGlobalTextureCoordinatesOnCharts() {
  if (collection == nullptr || side == 0.0f) return E_UNEXPECTED;
  const int n = collection->Size();
  if (n == 0) return S_OK;
  const State& s = *state;
  if (s.itemOfChart.size() != static_cast<std::size_t>(n) || s.placements.size() != s.items.size()) return E_UNEXPECTED;
  return korvis_packing::WriteAllChartCoordinates(
      *collection, side, true, [&s](int i, KorVisChart& chart, korvis_packing::ChartPlacement* placement) {
        const int k = s.itemOfChart[static_cast<std::size_t>(i)];
        if (k < 0) return E_UNEXPECTED;
        if (s.items[static_cast<std::size_t>(k)].chart != &chart) return E_UNEXPECTED;
        *placement = s.placements[static_cast<std::size_t>(k)];
        return S_OK;
      });
}
