#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "KorVisUnwrapExport.h"
#include "unwrap/KorVisChartPacker.h"

class KorVisChartCollection;

// A packer that nests charts by their shapes rather than their rectangles,
// at the resolution of the atlas picture the texture will be.
//
// Each chart is rasterised from its own triangles (through
// KorVisChartTriangles; a chart without them by its rectangle) on a grid of
// GetResolution() texels across the square, conservatively (every texel a
// triangle touches), at the angle of its smallest enclosing rectangle and
// that angle's quarter turns, never a reflection; a chart of at least 2% of
// the charts' area at two more angles, 30° and 60° on (with their quarter
// turns), and any other chart that fits at none of its turns also at the
// diagonal, 45° on. With up to 500 charts, a square that none of the orders
// below fits is tried again with those large charts at four turns, 22.5°
// apart, instead of three. Largest first (by area; when that does not fit the
// square, and the charts are not many, by longest side, by perimeter, by
// shortest side, by rectangle area, or by the side of its area's square
// plus its longest side), each chart goes where its raster, dilated by the
// gap, is lowest without meeting a taken texel: resting on the skyline of
// the charts placed (an L in an L, a comb in a comb), inside the free room
// of a placed chart's rectangle (a ring's hole) or, with up to 500 charts,
// in the room a chart shuts in under its overhang; of equally low places,
// the leftmost. Lowest is by the raster's top and, with up to 500 charts, for
// an order that does not fit so, by its middle. So two charts keep at least
// the gap in texels between their texels, and every chart keeps half the
// gap from the square's edges.
//
// The gap is the larger of the padding (texels) and the spacing (model
// units, converted at the square's texel size). The square's side starts at
// sqrt(the charts' own area) × ratio; when the charts do not all fit, the
// side grows until they do. A square that fits is shrunk to what its
// placement uses, while the charts still fit the smaller one.
class KORVISUNWRAP_EXPORT KorVisShapeChartPacker : public KorVisChartPacker {
 public:
  static constexpr int kDefaultResolution = 1024;
  static constexpr int kMinResolution = 16;
  static constexpr int kMaxResolution = 16384;

  // No collection; side, square ratio, spacing and padding 0; resolution
  // kDefaultResolution.
  KorVisShapeChartPacker();
  // `collection` may be null; it is not owned.
  explicit KorVisShapeChartPacker(KorVisChartCollection* collection);
  // Leaves the collection and its charts alone.
  ~KorVisShapeChartPacker() override;
  KorVisShapeChartPacker(const KorVisShapeChartPacker&) = delete;
  KorVisShapeChartPacker& operator=(const KorVisShapeChartPacker&) = delete;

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
  // current ratio (or a smaller one found before for the same charts and
  // settings), S_FALSE when the side had to grow; the placement is then
  // complete. The collection's order is left alone. Errors change neither
  // the side nor any placement: E_UNEXPECTED without a collection, with a
  // ratio below 1 or a spacing below 0, or for a null chart; E_FAIL for an
  // empty collection, a chart whose size or local coordinates are not
  // finite, charts that have no area at all, and charts that fit no square
  // at this resolution and gap.
  HRESULT Pack() override;
  // Total area / side², 0 without a collection or while the side is 0, as
  // every packer gives it (the unwrapper only traces it). The total area is
  // the collection's, of the charts' rectangles, so nested charts can give
  // more than 1; the share of the square the charts' own triangles cover is
  // the coverage the tool reports from the written coordinates.
  float GetPackingEfficiency() const override;
  // Hands every chart 3 floats per vertex, (u, v, 0), in the collection's
  // order: its local coordinates turned and moved as the last Pack placed
  // them, divided by the side, inside [0, 1]. E_UNEXPECTED without a
  // collection or a placement of this collection, and at a null or empty
  // chart (earlier charts written); a chart's failing GetUV or
  // SetTextureCoordinates result ends the call, and so does E_FAIL for local
  // coordinates that are not finite. Otherwise the last chart's
  // SetTextureCoordinates result.
  HRESULT SetGlobalTextureCoordinatesOnCharts() override;

  // Texels across the square, from kMinResolution to kMaxResolution;
  // E_INVALIDARG (nothing stored) otherwise. Takes effect at the next Pack.
  HRESULT SetResolution(int texels);
  int GetResolution() const;
  // The least gap between charts, in texels: finite and not negative, else
  // E_INVALIDARG (nothing stored). Takes effect at the next Pack.
  HRESULT SetPadding(float texels);
  float GetPadding() const;

 private:
  struct State;

  // Reads the charts anew unless they are the ones read before.
  HRESULT Gather();
  bool TryPack(float trialSide, double* unplacedArea);
  bool TryOrder(float trialSide, const std::vector<std::size_t>& order, bool byMiddle, int turnSet,
                double* unplacedArea);
  // After a fit at `fitSide`, tries the side its used texels ask for, while
  // that fits; the smallest side that fitted, its placement the trial's.
  float Shrink(float fitSide);
  // Keeps the placement of the last attempt, or the remembered fitting one.
  void Commit(float finalSide, bool fromFitting);

  KorVisChartCollection* collection;
  float side;
  float squareRatio;
  float spacing;
  float padding;
  int resolution;
  std::unique_ptr<State> state;
};
