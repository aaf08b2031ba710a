#pragma once

#include "KorVisUnwrapExport.h"
#include "unwrap/KorVisChartPacker.h"

class KorVisChartCollection;

// The default packer: places the charts' bounding rectangles, tallest first,
// in rows of alternating direction inside one square whose side starts at
// sqrt(total area) × ratio and grows when the rows pass its top.
class KORVISUNWRAP_EXPORT KorVisBBoxChartPacker : public KorVisChartPacker {
 public:
  // No collection; side, square ratio and spacing 0.
  KorVisBBoxChartPacker();
  // `collection` may be null; it is not owned.
  explicit KorVisBBoxChartPacker(KorVisChartCollection* collection);
  // Leaves the collection and its charts alone.
  ~KorVisBBoxChartPacker() override;

  // Stores the pointer, null included; always S_OK.
  HRESULT SetChartCollection(KorVisChartCollection* collection) override;
  // E_INVALIDARG (nothing stored) below 0.
  HRESULT SetSpacing(float spacing) override;
  // E_INVALIDARG (nothing stored) below 1.0.
  HRESULT SetSquareRatio(float ratio) override;
  // The last ratio stored, 0 before any.
  float GetSquareRatio() const override;
  // Places every chart with vertices: S_OK when the starting square held all
  // rows, S_FALSE when it had to grow. E_UNEXPECTED without a collection,
  // with a ratio below 1 or a spacing below 0 (nothing changed) and at a null
  // chart (earlier charts placed); E_FAIL for an empty collection (nothing
  // changed) and for input on which no placement can be reached: a starting
  // side that is not finite, a chart whose width or height is not finite, a
  // shelf top that overflows or turns NaN, a chart that neither fits nor
  // raises the shelf top on a fresh row (earlier charts placed).
  HRESULT Pack() override;
  // Total area / side², 0 without a collection or while the side is 0.
  float GetPackingEfficiency() const override;
  // Hands every chart 3 floats per vertex, (local + offset + spacing / 2) /
  // side for u and v, formed in double and rounded once to float, and 0, in
  // the collection's order. E_UNEXPECTED without
  // a collection, while the side is 0, and at a null or empty chart; a
  // chart's failing GetUV or SetTextureCoordinates result ends the call, and
  // so does E_FAIL for a coordinate that comes out not finite (the chart's
  // SetTextureCoordinates is then not called).
  // Otherwise the last chart's SetTextureCoordinates result.
  HRESULT SetGlobalTextureCoordinatesOnCharts() override;

 private:
  KorVisChartCollection* collection;
  float side;
  float squareRatio;
  float spacing;
};
