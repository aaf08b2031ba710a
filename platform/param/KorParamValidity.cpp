#include "platform/param/KorParamValidity.h"

#include <cmath>
#include <cstddef>

#include "platform/param/KorParamOverlapGrid.h"
#include "platform/param/KorParamPredicates_internal.h"

KorParamValidity::KorParamValidity(const std::vector<double>& uv, const std::vector<int>& triangles) {
  for (int v : triangles)
    if (!std::isfinite(uv[2 * static_cast<std::size_t>(v)]) || !std::isfinite(uv[2 * static_cast<std::size_t>(v) + 1])) {
      verdict_ = Verdict::NotFinite;
      return;
    }
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const std::size_t a = 2 * static_cast<std::size_t>(triangles[t]), b = 2 * static_cast<std::size_t>(triangles[t + 1]),
                      c = 2 * static_cast<std::size_t>(triangles[t + 2]);
    if (korparam::Orient2dSign(uv[a], uv[a + 1], uv[b], uv[b + 1], uv[c], uv[c + 1]) <= 0) {
      verdict_ = Verdict::Flipped;
      return;
    }
  }
  if (KorParamOverlapGrid(uv, triangles).CountOverlaps(1) > 0) verdict_ = Verdict::Overlapping;
}
