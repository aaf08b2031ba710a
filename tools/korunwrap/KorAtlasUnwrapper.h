#pragma once

#include <vector>

#include "tools/io/KorModel.h"
#include "tools/korunwrap/KorUnwrapOptions.h"

// How one atlas is unwrapped.
struct KorAtlasSettings {
  // Padding is turned into model units with this factor over the estimate
  // sqrt(total surface area): the square's side is about sqrt(chart area)
  // times the square ratio, and the charts' rectangles are larger than the
  // surface they hold.
  static constexpr double kSideEstimateFactor = 1.2;
  // A padding within this fraction of the one asked for is kept; otherwise
  // the unwrap runs once more with the spacing taken from the first side.
  static constexpr double kPaddingSlack = 0.1;
  // The module measures charts in the units of the vertices it is given and
  // has fixed thresholds in those units (chart heights within 1.0 sort as
  // equal). The faces are handed over scaled so that their surface area is
  // this value squared, which makes the result the same at any model scale.
  static constexpr double kNormalizedSurfaceRoot = 1024.0;

  // Model units; negative: from paddingPixels.
  float spacing = -1.0f;
  double paddingPixels = KorUnwrapOptions::kDefaultPaddingPixels;
  int size = KorAtlasPaintOptions::kDefaultSize;
  float tolerance = KorUnwrapOptions::kDefaultTolerance;
  KorUnwrapOptions::Packer packer = KorUnwrapOptions::Packer::Dense;
  // Threads the module builds the charts on (0: one per core); the result
  // does not depend on it.
  int threads = 0;
};

// What the unwrap of one atlas found.
struct KorAtlasOutcome {
  float spacing = 0.0f;      // model units
  double side = 0.0;         // the unit square's side in model units
  float ratio = 0.0f;        // the square ratio the search ended at
  float efficiency = 0.0f;   // the packer's: chart rectangles' area / its square's area
  double coverage = 0.0;     // the charts' own (triangle) area in the unit square
  float chartArea = 0.0f;    // the charts' total area as the packer counts it
  double surfaceArea = 0.0;  // the faces' total triangle area
  int chartCount = 0;
  int packCount = 0;  // packings over all passes
  int passes = 0;     // unwraps run (2 when the padding was refined)
  double seconds = 0.0;
};

// Unwraps the faces of several models into one shared square with the
// module's KorVisRepUnwrapper and copies the coordinates back into the
// faces' uvs.
class KorAtlasUnwrapper {
 public:
  explicit KorAtlasUnwrapper(KorAtlasSettings settings);

  // Throws KorUsageError when the spacing leaves the charts no room, and
  // std::runtime_error when the models have no surface, when the
  // unwrap fails, or when a face received no coordinates.
  KorAtlasOutcome Run(const std::vector<KorModel*>& models) const;

 private:
  KorAtlasSettings settings_;
};
