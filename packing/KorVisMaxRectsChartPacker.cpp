#include "packing/KorVisMaxRectsChartPacker.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"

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

// Tallest first, then wider; the packing order keeps ties deterministic.
template <class Item>
bool TileRowsBefore(const Item& a, const Item& b) {
  if (a.height != b.height) return a.height > b.height;
  return a.width > b.width;
}

double Clamp01(double value) { return std::min(1.0, std::max(0.0, value)); }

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
    work.push_back({chart, i, width, height, 0.0, 0.0, 0.0, 0.0, false});
  }
  std::sort(work.begin(), work.end(), PacksBefore<Item>);
  return S_OK;
}

// Charts beyond the first kMaxBlocks / 2 go into tiles of rows, tallest
// first: a tile is about as wide as the small charts' total cell area spread
// over the other kMaxBlocks / 2 blocks, and never narrower than the widest
// small cell.
void KorVisMaxRectsChartPacker::BuildBlocks() {
  blocks.clear();
  const double pad = spacing;
  const int n = static_cast<int>(work.size());
  const int single = n <= kMaxBlocks ? n : kMaxBlocks / 2;
  for (int k = 0; k < single; ++k) {
    const Item& item = work[static_cast<std::size_t>(k)];
    blocks.push_back({static_cast<double>(item.width) + pad, static_cast<double>(item.height) + pad, k, 1, 0.0, 0.0,
                      false});
  }
  if (single == n) return;

  std::sort(work.begin() + single, work.end(), TileRowsBefore<Item>);
  double smallArea = 0.0;
  double widest = 0.0;
  for (int k = single; k < n; ++k) {
    const Item& item = work[static_cast<std::size_t>(k)];
    smallArea += (static_cast<double>(item.width) + pad) * (static_cast<double>(item.height) + pad);
    widest = std::max(widest, static_cast<double>(item.width) + pad);
  }
  // Tiles of one size would pack like a grid of equal squares, which rarely
  // fills a square; so their sizes fall geometrically, the largest first, as
  // in the heavy-tailed sets the free rectangles serve best. The sizes are
  // chosen for the tile count to come out near kMaxBlocks - single.
  constexpr double kShrink = 0.98;
  const int tileCount = kMaxBlocks - single;
  const double firstTile =
      std::sqrt(smallArea * (1.0 - kShrink * kShrink) / (1.0 - std::pow(kShrink, 2.0 * tileCount)));
  double nextTile = firstTile;
  const auto tileSize = [&](double chartHeight) {
    const double size = std::max({nextTile, widest, chartHeight});
    nextTile *= kShrink;
    return size;
  };

  // First fit by decreasing height: each chart goes into the first row of the
  // open tile that still has room for its width (every such row is at least
  // as tall, the charts coming tallest first), else onto a new row on top,
  // else into a new tile.
  int first = single;
  double tileTop = 0.0;
  double tileWidth = 0.0;
  double tile = tileSize(static_cast<double>(work[static_cast<std::size_t>(single)].height) + pad);
  rows.clear();
  for (int k = single; k < n; ++k) {
    Item& item = work[static_cast<std::size_t>(k)];
    const double w = static_cast<double>(item.width) + pad;
    const double h = static_cast<double>(item.height) + pad;
    std::size_t row = 0;
    while (row < rows.size() && rows[row].cursor + w > tile) ++row;
    if (row == rows.size()) {
      if (tileTop + h > tile) {
        blocks.push_back({tileWidth, tileTop, first, k - first, 0.0, 0.0, false});
        first = k;
        tileTop = tileWidth = 0.0;
        rows.clear();
        tile = tileSize(h);
      }
      rows.push_back({tileTop, 0.0});
      tileTop += h;
      row = rows.size() - 1;
    }
    item.localX = rows[row].cursor;
    item.localY = rows[row].base;
    rows[row].cursor += w;
    tileWidth = std::max(tileWidth, rows[row].cursor);
  }
  blocks.push_back({tileWidth, tileTop, first, n - first, 0.0, 0.0, false});
}

bool KorVisMaxRectsChartPacker::TryPack(float trialSide, double* unplacedArea) {
  // Free rectangles narrower than every block still to come only slow the
  // scans down; they are dropped now and then.
  narrowest.resize(blocks.size() + 1);
  narrowest[blocks.size()] = INFINITY;
  for (std::size_t b = blocks.size(); b-- > 0;) narrowest[b] = std::min(narrowest[b + 1], std::min(blocks[b].w, blocks[b].h));
  bin.Reset(trialSide);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (b % 8 == 0) bin.DropNarrowerThan(narrowest[b]);
    Block& block = blocks[b];
    KorVisMaxRectsBin::Position position{};
    if (!bin.FindPosition(block.w, block.h, allowRotation, &position)) {
      double rest = 0.0;
      for (std::size_t r = b; r < blocks.size(); ++r) rest += blocks[r].w * blocks[r].h;
      *unplacedArea = rest;
      return false;
    }
    block.x = position.x;
    block.y = position.y;
    block.rotated = position.rotated;
    const double w = position.rotated ? block.h : block.w;
    const double h = position.rotated ? block.w : block.h;
    bin.Place({position.x, position.y, position.x + w, position.y + h});
  }
  PlaceItemsFromBlocks();
  return true;
}

// A turned block turns counter-clockwise about its lower-left corner and is
// moved back into its place: a cell at (cx, cy) of size cw x ch in a block of
// height H lands at (H - cy - ch, cx), and its chart is turned.
void KorVisMaxRectsChartPacker::PlaceItemsFromBlocks() {
  const double pad = spacing;
  for (const Block& block : blocks) {
    for (int k = block.first; k < block.first + block.count; ++k) {
      Item& item = work[static_cast<std::size_t>(k)];
      if (block.rotated) {
        const double cellH = static_cast<double>(item.height) + pad;
        item.x = block.x + (block.h - item.localY - cellH);
        item.y = block.y + item.localX;
      } else {
        item.x = block.x + item.localX;
        item.y = block.y + item.localY;
      }
      item.rotated = block.rotated;
    }
  }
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

  BuildBlocks();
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
  if (collection == nullptr || side == 0.0f) return 0.0f;
  return collection->GetTotalArea() / (side * side);
}

HRESULT KorVisMaxRectsChartPacker::SetGlobalTextureCoordinatesOnCharts() {
  if (collection == nullptr || side == 0.0f) return E_UNEXPECTED;
  const int n = collection->Size();
  if (n == 0) return S_OK;
  if (itemOfChart.size() != static_cast<std::size_t>(n)) return E_UNEXPECTED;
  const double halfSpacing = static_cast<double>(spacing) * 0.5;
  const double sideLength = side;
  HRESULT result = S_OK;
  for (int i = 0; i < n; ++i) {
    KorVisChart* chart = (*collection)[i];
    if (chart == nullptr) return E_UNEXPECTED;
    const int count = chart->GetVertexCount();
    const int itemIndex = itemOfChart[static_cast<std::size_t>(i)];
    if (count <= 0 || itemIndex < 0) return E_UNEXPECTED;
    const Item& item = items[static_cast<std::size_t>(itemIndex)];
    if (item.chart != chart) return E_UNEXPECTED;
    std::unique_ptr<float[]> coords(new float[static_cast<std::size_t>(count) * 3]);
    for (int j = 0; j < count; ++j) {
      double x = 0.0;
      double y = 0.0;
      result = chart->GetUV(j, &x, &y);
      if (result < 0) return result;
      // Counter-clockwise: a turn, not a mirror, so the texture keeps its
      // handedness; the chart's left edge becomes the cell's bottom.
      const double cellX = item.rotated ? static_cast<double>(item.height) - y : x;
      const double cellY = item.rotated ? x : y;
      float* vertex = coords.get() + static_cast<std::size_t>(j) * 3;
      vertex[0] = static_cast<float>(Clamp01((cellX + item.x + halfSpacing) / sideLength));
      vertex[1] = static_cast<float>(Clamp01((cellY + item.y + halfSpacing) / sideLength));
      vertex[2] = 0.0f;
    }
    result = chart->SetTextureCoordinates(coords.get());
    if (result < 0) return result;
  }
  return result;
}
