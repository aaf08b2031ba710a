#include "packing/KorVisMaxRectsChartPacker.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"
#include "packing/KorVisChartWriting_internal.h"

namespace {

// Attempts before Pack gives up. The growth speeds up with every attempt
// (the side has grown more than a thousandfold by the 40th), so a square that
// holds every chart is reached long before.
constexpr int kMaxAttempts = 64;

// Longest side first (it decides where a chart can go at all), then the
// larger area; the collection index keeps the order deterministic.
template <class Item>
bool PacksBefore(const Item& a, const Item& b) {
  const float longA = std::max(a.width, a.height);
  const float longB = std::max(b.width, b.height);
  if (longA != longB) return longA > longB;
  const float areaA = a.width * a.height;
  const float areaB = b.width * b.height;
  if (areaA != areaB) return areaA > areaB;
  return a.index < b.index;
}

// The side to try after a failed attempt: at least a percent more, more when
// much area was left over, faster with every further attempt, and never
// below `lowerBound`.
float NextSide(float side, int attempt, double unplacedArea, double lowerBound) {
  const double current = side;
  const double byArea = current > 0.0 ? std::sqrt(1.0 + unplacedArea / (current * current)) : 1.0;
  const double stepUp = 1.0 + 0.01 * std::pow(2.0, attempt / 4.0);
  float next = static_cast<float>(std::max(current * std::max(byArea, stepUp), lowerBound));
  if (!(next > side)) next = std::nextafter(side, INFINITY);
  return next;
}

// For the rows: tallest first, then wider.
template <class Item>
bool RowsBefore(const Item& a, const Item& b) {
  if (a.height != b.height) return a.height > b.height;
  if (a.width != b.width) return a.width > b.width;
  return a.index < b.index;
}

// The cell area of items [first, end), for the growth estimate.
template <class Item>
double CellArea(const std::vector<Item>& items, std::size_t first, double pad) {
  double area = 0.0;
  for (std::size_t k = first; k < items.size(); ++k)
    area += (static_cast<double>(items[k].width) + pad) * (static_cast<double>(items[k].height) + pad);
  return area;
}

}  // namespace

KorVisMaxRectsChartPacker::KorVisMaxRectsChartPacker() : KorVisMaxRectsChartPacker(nullptr) {}

KorVisMaxRectsChartPacker::KorVisMaxRectsChartPacker(KorVisChartCollection* collection)
    : KorVisChartPacker(collection),
      collection(collection),
      side(0.0f),
      squareRatio(0.0f),
      spacing(0.0f),
      allowRotation(true),
      fittingSide(0.0f) {}

KorVisMaxRectsChartPacker::~KorVisMaxRectsChartPacker() = default;

void KorVisMaxRectsChartPacker::ForgetFitting() {
  fitting.clear();
  fittingSide = 0.0f;
}

HRESULT KorVisMaxRectsChartPacker::SetChartCollection(KorVisChartCollection* newCollection) {
  collection = newCollection;
  items.clear();
  itemOfChart.clear();
  ForgetFitting();
  return S_OK;
}

HRESULT KorVisMaxRectsChartPacker::SetSpacing(float newSpacing) {
  if (0.0f > newSpacing) return E_INVALIDARG;
  if (newSpacing != spacing) ForgetFitting();
  spacing = newSpacing;
  return S_OK;
}

HRESULT KorVisMaxRectsChartPacker::SetSquareRatio(float ratio) {
  if (1.0f > ratio) return E_INVALIDARG;
  squareRatio = ratio;
  return S_OK;
}

float KorVisMaxRectsChartPacker::GetSquareRatio() const { return squareRatio; }

HRESULT KorVisMaxRectsChartPacker::SetAllowRotation(bool allow) {
  if (allow != allowRotation) ForgetFitting();
  allowRotation = allow;
  return S_OK;
}

bool KorVisMaxRectsChartPacker::GetAllowRotation() const { return allowRotation; }

HRESULT KorVisMaxRectsChartPacker::GatherItems() {
  work.clear();
  const int n = collection->Size();
  for (int i = 0; i < n; ++i) {
    KorVisChart* chart = (*collection)[i];
    if (chart == nullptr) return E_UNEXPECTED;
    if (chart->GetVertexCount() == 0) continue;
    const float width = chart->GetWidth();
    const float height = chart->GetHeight();
    if (!std::isfinite(width) || !std::isfinite(height) || 0.0f > width || 0.0f > height) return E_FAIL;
    work.push_back({chart, i, width, height, 0.0, 0.0, false});
  }
  std::sort(work.begin(), work.end(), PacksBefore<Item>);
  if (work.size() > static_cast<std::size_t>(kLargeSingles))
    std::sort(work.begin() + kLargeSingles, work.end(), RowsBefore<Item>);

  // Free rectangles narrower than every cell still to come only slow the
  // scans down; they are dropped now and then.
  const double pad = spacing;
  narrowest.resize(work.size() + 1);
  narrowest[work.size()] = INFINITY;
  for (std::size_t k = work.size(); k-- > 0;)
    narrowest[k] = std::min(narrowest[k + 1], static_cast<double>(std::min(work[k].width, work[k].height)) + pad);
  return S_OK;
}

bool KorVisMaxRectsChartPacker::TryPack(float trialSide, double* unplacedArea) {
  bin.Reset(trialSide);
  if (work.size() <= static_cast<std::size_t>(kLargeSingles)) return PlaceSingles(work.size(), unplacedArea);
  return PlaceSingles(kLargeSingles, unplacedArea) && FillWithRows(kLargeSingles, unplacedArea);
}

bool KorVisMaxRectsChartPacker::PlaceSingles(std::size_t count, double* unplacedArea) {
  const double pad = spacing;
  for (std::size_t k = 0; k < count; ++k) {
    if (k % 8 == 0) bin.DropNarrowerThan(narrowest[k]);
    Item& item = work[k];
    const double w = static_cast<double>(item.width) + pad;
    const double h = static_cast<double>(item.height) + pad;
    KorVisMaxRectsBin::Position position{};
    if (!bin.FindPosition(w, h, allowRotation, &position)) {
      *unplacedArea = CellArea(work, k, pad);
      return false;
    }
    item.x = position.x;
    item.y = position.y;
    item.rotated = position.rotated;
    bin.Place({position.x, position.y, position.x + (item.rotated ? h : w), position.y + (item.rotated ? w : h)});
  }
  return true;
}

// Every row of a filled rectangle is at least as tall as the charts that join
// it later, the charts coming tallest first; so a chart fits a row exactly
// when its width does.
bool KorVisMaxRectsChartPacker::FillWithRows(std::size_t first, double* unplacedArea) {
  const double pad = spacing;
  const std::size_t n = work.size();
  std::size_t k = first;
  for (int fills = 0; k < n; ++fills) {
    if (fills % 8 == 0) bin.DropNarrowerThan(narrowest[k]);
    Item& item = work[k];
    const double w = static_cast<double>(item.width) + pad;
    const double h = static_cast<double>(item.height) + pad;
    KorVisMaxRectsBin::Position position{};
    if (!bin.FindLargest(w, h, &position) && !bin.FindPosition(w, h, allowRotation, &position)) {
      *unplacedArea = CellArea(work, k, pad);
      return false;
    }
    if (position.rotated) {
      // Only turned does it fit anywhere: it goes there alone.
      item.x = position.x;
      item.y = position.y;
      item.rotated = true;
      bin.Place({position.x, position.y, position.x + h, position.y + w});
      ++k;
      continue;
    }
    const KorVisMaxRectsBin::Rect space = position.space;
    rows.clear();
    double top = space.y0;
    double right = space.x0;
    for (; k < n; ++k) {
      Item& next = work[k];
      const double nw = static_cast<double>(next.width) + pad;
      const double nh = static_cast<double>(next.height) + pad;
      std::size_t row = 0;
      while (row < rows.size() && rows[row].cursor + nw > space.x1) ++row;
      if (row == rows.size()) {
        if (top + nh > space.y1 || space.x0 + nw > space.x1) break;
        rows.push_back({top, space.x0});
        top += nh;
      }
      next.x = rows[row].cursor;
      next.y = rows[row].base;
      next.rotated = false;
      rows[row].cursor += nw;
      right = std::max(right, rows[row].cursor);
    }
    bin.Place({space.x0, space.y0, right, top});
  }
  return true;
}

// The remembered placement is only good for exactly the same charts, read the
// same, in the same collection positions.
bool KorVisMaxRectsChartPacker::SameItemsAsFitting() const {
  if (fittingSide == 0.0f || fitting.size() != work.size()) return false;
  for (std::size_t k = 0; k < work.size(); ++k) {
    const Item& a = work[k];
    const Item& b = fitting[k];
    if (a.chart != b.chart || a.index != b.index || a.width != b.width || a.height != b.height) return false;
  }
  return true;
}

void KorVisMaxRectsChartPacker::CommitPlacement(float finalSide, const std::vector<Item>& placement) {
  side = finalSide;
  for (const Item& item : placement) item.chart->SetOffset(static_cast<float>(item.x), static_cast<float>(item.y));
  items = placement;
  itemOfChart.assign(static_cast<std::size_t>(collection->Size()), -1);
  for (std::size_t k = 0; k < items.size(); ++k)
    itemOfChart[static_cast<std::size_t>(items[k].index)] = static_cast<int>(k);
}

HRESULT KorVisMaxRectsChartPacker::Pack() {
  if (collection == nullptr) return E_UNEXPECTED;
  if (1.0f > squareRatio) return E_UNEXPECTED;
  if (0.0f > spacing) return E_UNEXPECTED;
  if (collection->Size() == 0) return E_FAIL;

  const HRESULT gathered = GatherItems();
  if (gathered < 0) return gathered;
  const float startSide = std::sqrt(collection->GetTotalArea()) * squareRatio;
  if (!std::isfinite(startSide)) return E_FAIL;
  if (work.empty()) {
    CommitPlacement(startSide, work);
    return S_OK;
  }

  // No square smaller than the cells' total area, or narrower than the
  // longest cell side, holds them all.
  const double pad = spacing;
  double cellArea = 0.0;
  double longestCell = 0.0;
  for (const Item& item : work) {
    const double w = static_cast<double>(item.width) + pad;
    const double h = static_cast<double>(item.height) + pad;
    cellArea += w * h;
    longestCell = std::max({longestCell, w, h});
  }
  const double lowerBound = std::max(std::sqrt(cellArea), longestCell);
  // Charts that all have no extent, without spacing, give no square to place
  // them in.
  if (!std::isfinite(lowerBound) || lowerBound == 0.0) return E_FAIL;

  const bool knownFit = SameItemsAsFitting();
  double unplacedArea = 0.0;
  if (static_cast<double>(startSide) >= lowerBound && TryPack(startSide, &unplacedArea)) {
    if (!knownFit || startSide < fittingSide) {
      fitting = work;
      fittingSide = startSide;
    }
    CommitPlacement(startSide, work);
    return S_OK;
  }
  if (knownFit) {
    // The heuristic is not monotone: a square can fail where a smaller one
    // held the charts. That placement then fits this square as well.
    if (fittingSide <= startSide) {
      CommitPlacement(startSide, fitting);
      return S_OK;
    }
    CommitPlacement(fittingSide, fitting);
    return S_FALSE;
  }

  float trialSide = NextSide(startSide, 0, unplacedArea, lowerBound);
  for (int attempt = 1; attempt < kMaxAttempts && std::isfinite(trialSide); ++attempt) {
    if (TryPack(trialSide, &unplacedArea)) {
      fitting = work;
      fittingSide = trialSide;
      CommitPlacement(trialSide, work);
      return S_FALSE;
    }
    trialSide = NextSide(trialSide, attempt, unplacedArea, lowerBound);
  }
  return E_FAIL;
}

float KorVisMaxRectsChartPacker::GetPackingEfficiency() const {
  return korvis_packing::PackingEfficiency(collection, side);
}

HRESULT KorVisMaxRectsChartPacker::SetGlobalTextureCoordinatesOnCharts() {
  if (collection == nullptr || side == 0.0f) return E_UNEXPECTED;
  const int n = collection->Size();
  if (n == 0) return S_OK;
  if (itemOfChart.size() != static_cast<std::size_t>(n)) return E_UNEXPECTED;
  const double halfSpacing = static_cast<double>(spacing) * 0.5;
  return korvis_packing::WriteAllChartCoordinates(
      *collection, side, true, [&](int i, KorVisChart& chart, korvis_packing::ChartPlacement* placement) {
        const int itemIndex = itemOfChart[static_cast<std::size_t>(i)];
        if (itemIndex < 0) return E_UNEXPECTED;
        const Item& item = items[static_cast<std::size_t>(itemIndex)];
        if (item.chart != &chart) return E_UNEXPECTED;
        placement->x = item.x + halfSpacing;
        placement->y = item.y + halfSpacing;
        if (item.rotated) {
          // Counter-clockwise: a turn, not a mirror, so the texture keeps
          // its handedness; the chart's left edge becomes the cell's bottom.
          placement->cos = 0.0;
          placement->sin = 1.0;
          placement->x += static_cast<double>(item.height);
        }
        return S_OK;
      });
}
