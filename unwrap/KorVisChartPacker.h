#pragma once

#include "KorVisUnwrapExport.h"
#include "platform/system/KorResult.h"

class KorVisChartCollection;

// Arranges the charts of a collection in one square and writes their final
// texture coordinates. The unwrapper calls, in this order: SetChartCollection,
// SetSpacing, then per bisection step SetSquareRatio, Pack and
// GetPackingEfficiency, and at the end GetSquareRatio, GetPackingEfficiency
// and SetGlobalTextureCoordinatesOnCharts.
class KORVISUNWRAP_EXPORT KorVisChartPacker {
 public:
  KorVisChartPacker();
  // The interface keeps nothing: an implementation that wants the collection
  // stores it itself.
  explicit KorVisChartPacker(KorVisChartCollection* collection);
  virtual ~KorVisChartPacker();

  virtual HRESULT SetChartCollection(KorVisChartCollection* collection) = 0;
  // The gap between charts, in the charts' units.
  virtual HRESULT SetSpacing(float spacing) = 0;
  // Sets the size of the square for the next Pack: the larger the ratio, the
  // larger the square.
  virtual HRESULT SetSquareRatio(float ratio) = 0;
  virtual float GetSquareRatio() const = 0;
  // S_FALSE (exactly 1): the charts did not fit the square of this ratio; any
  // other non-negative value: they did; negative: failure. The placement of
  // the last Pack is the one that stays.
  virtual HRESULT Pack() = 0;
  virtual float GetPackingEfficiency() const = 0;
  // Hands every chart its final texture coordinates from the last placement.
  virtual HRESULT SetGlobalTextureCoordinatesOnCharts() = 0;
};
