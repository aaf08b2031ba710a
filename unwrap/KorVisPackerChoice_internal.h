#pragma once

#include <algorithm>
#include <memory>

#include "packing/KorVisBBoxChartPacker.h"
#include "packing/KorVisMaxRectsChartPacker.h"
#include "packing/KorVisShapeChartPacker.h"
#include "unwrap/KorVisChartPacker.h"

// The packer a caller's choice names. The plain-array entry point and the
// tool each have their own options, but both name the same three packers
// (Shelf, Dense, Shape), so one template serves either enum.
// Header only: the tool sees no more of the module than its exported
// classes.

namespace korvis_unwrap {

// `size` is the texture's width in texels, at which the shape packer
// rasterises (clamped to the range it takes). With `texelPadding` the shape
// packer keeps `paddingTexels` texels between charts; otherwise the spacing
// set later in model units decides and the shape packer keeps its own.
template <class Packer>
std::unique_ptr<KorVisChartPacker> MakeChartPacker(Packer packer, int size, bool texelPadding, float paddingTexels) {
  if (packer == Packer::Dense) return std::make_unique<KorVisMaxRectsChartPacker>();
  if (packer == Packer::Shape) {
    auto shape = std::make_unique<KorVisShapeChartPacker>();
    shape->SetResolution(
        std::clamp(size, KorVisShapeChartPacker::kMinResolution, KorVisShapeChartPacker::kMaxResolution));
    if (texelPadding) shape->SetPadding(paddingTexels);
    return shape;
  }
  return std::make_unique<KorVisBBoxChartPacker>();
}

}  // namespace korvis_unwrap
