#pragma once

#include "KorVisUnwrapExport.h"
#include "unwrap/KorVisChartPacker.h"

class KorVisChartCollection;

// The default packer: places the charts' bounding rectangles, tallest first,
// in rows of alternating direction inside one square whose side starts at
// sqrt(total area) × ratio and grows when the rows pass its top.
class KORVISUNWRAP_EXPORT KorVisBBoxChartPacker : public KorVisChartPacker {
 public:
  KorVisBBoxChartPacker();
  // `collection` may be null; it is not owned.
  explicit KorVisBBoxChartPacker(KorVisChartCollection* collection);
  ~KorVisBBoxChartPacker() override;

  HRESULT SetChartCollection(KorVisChartCollection* collection) override;
  HRESULT SetSpacing(float spacing) override;
  HRESULT SetSquareRatio(float ratio) override;
  float GetSquareRatio() const override;
  HRESULT Pack() override;
  float GetPackingEfficiency() const override;
  HRESULT SetGlobalTextureCoordinatesOnCharts() override;

 private:
  KorVisChartCollection* collection;
  float side;
  float squareRatio;
  float spacing;
};
