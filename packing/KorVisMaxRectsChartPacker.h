#pragma once

#include <vector>

#include "KorVisUnwrapExport.h"
#include "packing/KorVisMaxRectsBin.h"
#include "unwrap/KorVisChartPacker.h"

class KorVisChart;
class KorVisChartCollection;

// A denser packer for charts of very different sizes: places the charts'
// rectangles, longest side first, into the maximal free rectangles of one
// square (best short side fit), turning one by 90° where that fits better.
// The square's side starts at sqrt(total area) × ratio; when the charts do
// not all fit, the side grows until they do.
//
// The free rectangles grow with the number of pieces placed, and every
// placement scans them all. So only the kLargeSingles largest charts are
// placed one by one; the smaller ones, tallest first, fill free rectangles
// in rows: the next chart opens the largest free rectangle that holds it,
// and the charts after it join it there, each in the first row with room
// for its width, else on a new row above, until that rectangle is full. A
// chart that fits nowhere upright goes, turned, where it fits best.
//
// Each chart takes a cell of (width + spacing) × (height + spacing) inside
// [0, side]²; the chart sits in the middle of its cell, so charts stay a
// spacing apart and half a spacing from the square's edges. The chart's
// offset is its cell's lower-left corner. A chart is never changed but for
// its offset: a turned chart stays portrait, and only its texture
// coordinates are turned.
class KORVISUNWRAP_EXPORT KorVisMaxRectsChartPacker : public KorVisChartPacker {
 public:
  // The number of largest charts placed on their own; the others fill free
  // rectangles in rows.
  static constexpr int kLargeSingles = 120;

  // No collection; side, square ratio and spacing 0; rotation allowed.
  KorVisMaxRectsChartPacker();
  // `collection` may be null; it is not owned.
  explicit KorVisMaxRectsChartPacker(KorVisChartCollection* collection);
  // Leaves the collection and its charts alone.
  ~KorVisMaxRectsChartPacker() override;
  KorVisMaxRectsChartPacker(const KorVisMaxRectsChartPacker&) = delete;
  KorVisMaxRectsChartPacker& operator=(const KorVisMaxRectsChartPacker&) = delete;

  // Stores the pointer, null included, and forgets the last placement;
  // always S_OK.
  HRESULT SetChartCollection(KorVisChartCollection* collection) override;
  // E_INVALIDARG (nothing stored) below 0.
  HRESULT SetSpacing(float spacing) override;
  // E_INVALIDARG (nothing stored) below 1.0.
  HRESULT SetSquareRatio(float ratio) override;
  // The last ratio stored, 0 before any.
  float GetSquareRatio() const override;
  // Places every chart with vertices: S_OK when all fit the square of the
  // current ratio, S_FALSE when the side had to grow; the placement is then
  // complete and overlap-free. The collection's order is left alone. Errors
  // change neither the side nor any offset: E_UNEXPECTED without a
  // collection, with a ratio below 1 or a spacing below 0, or for a null
  // chart; E_FAIL for an empty collection, a chart whose width or height is
  // negative or not finite, a total area or spacing that gives no finite
  // square, and charts that all have zero extent without spacing.
  HRESULT Pack() override;
  // Total area / side², 0 without a collection or while the side is 0.
  float GetPackingEfficiency() const override;
  // Hands every chart 3 floats per vertex, (u, v, 0), in the collection's
  // order: its local coordinates, turned by 90° counter-clockwise for a chart
  // the last Pack turned, moved to the middle of its cell, divided by the
  // side and clamped to [0, 1]. E_UNEXPECTED without a collection or a
  // placement of this collection, and at a null or empty chart (earlier
  // charts written); a chart's failing GetUV or SetTextureCoordinates result
  // ends the call, and so does E_FAIL for local coordinates that are not
  // finite. Otherwise the last chart's SetTextureCoordinates result.
  HRESULT SetGlobalTextureCoordinatesOnCharts() override;

  // Whether Pack may turn charts by 90° (the default); takes effect at the
  // next Pack. Always S_OK.
  HRESULT SetAllowRotation(bool allow);
  bool GetAllowRotation() const;

 private:
  // One chart with vertices, as Pack read it, and where its cell went.
  struct Item {
    KorVisChart* chart;
    int index;  // in the collection
    float width;
    float height;
    double x;  // the cell's lower-left corner in the square
    double y;
    bool rotated;
  };

  // A row of charts inside one free rectangle being filled.
  struct Row {
    double base;
    double cursor;
  };

  HRESULT GatherItems();
  bool TryPack(float trialSide, double* unplacedArea);
  bool PlaceSingles(std::size_t count, double* unplacedArea);
  bool FillWithRows(std::size_t first, double* unplacedArea);
  bool SameItemsAsFitting() const;
  void CommitPlacement(float finalSide, const std::vector<Item>& placement);
  void ForgetFitting();

  KorVisChartCollection* collection;
  float side;
  float squareRatio;
  float spacing;
  bool allowRotation;
  // The placement of the last successful Pack, in packing order, and per
  // collection index its position in it (-1 for a chart without vertices);
  // both empty when there is none.
  std::vector<Item> items;
  std::vector<int> itemOfChart;
  // The smallest square found to hold these same charts with the current
  // settings, and its placement: a Pack whose own square is too small takes
  // it instead of searching again. Side 0 when there is none.
  float fittingSide;
  std::vector<Item> fitting;
  // Working storage of Pack, kept between calls to spare allocations.
  std::vector<Item> work;
  std::vector<Row> rows;
  std::vector<double> narrowest;  // per item: the shortest cell side from it on
  KorVisMaxRectsBin bin;
};
