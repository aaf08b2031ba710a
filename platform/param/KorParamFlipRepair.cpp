#include "platform/param/KorParamFlipRepair_internal.h"

#include <cstddef>

#include "platform/param/KorParamEmbedding_internal.h"
#include "platform/param/KorParamPredicates_internal.h"
#include "platform/param/KorParamValidity_internal.h"

namespace {

bool IsFlipped(const std::vector<double>& uv, const int* t) {
  return korparam::Orient2dSign(uv[2 * t[0]], uv[2 * t[0] + 1], uv[2 * t[1]], uv[2 * t[1] + 1], uv[2 * t[2]],
                                uv[2 * t[2] + 1]) <= 0;
}

// Marks the vertices of flipped triangles; returns how many triangles are flipped.
std::size_t MarkFlipped(const KorParamMesh::Component& part, const std::vector<double>& uv, std::vector<char>& mark) {
  std::size_t flipped = 0;
  for (std::size_t t = 0; t < part.triangles.size(); t += 3) {
    if (!IsFlipped(uv, &part.triangles[t])) continue;
    ++flipped;
    for (int k = 0; k < 3; ++k) mark[part.triangles[t + k]] = 1;
  }
  return flipped;
}

// Adds one ring: every vertex of a triangle that touches the region.
void Grow(const KorParamMesh::Component& part, std::vector<char>& region) {
  std::vector<char> grown = region;
  for (std::size_t t = 0; t < part.triangles.size(); t += 3) {
    const int* c = &part.triangles[t];
    if (region[c[0]] || region[c[1]] || region[c[2]]) grown[c[0]] = grown[c[1]] = grown[c[2]] = 1;
  }
  region.swap(grown);
}

}  // namespace

KorParamFlipRepair::KorParamFlipRepair(const KorParamMesh::Component& part, const std::vector<double>& uv) {
  const std::size_t n = part.vertices.size();
  if (uv.size() != 2 * n) return;
  std::vector<char> region(n, 0);
  const std::size_t flipped = MarkFlipped(part, uv, region);
  // Folds over more than a tenth of the triangles are no local fault.
  if (flipped == 0 || 10 * flipped > part.triangles.size() / 3) return;
  int rings = 0;
  for (int target : {1, 2, 4, 8, 16, 32}) {
    while (rings < target) {
      Grow(part, region);
      ++rings;
    }
    std::size_t size = 0;
    for (char r : region) size += r != 0;
    if (4 * size > n) return;  // no longer a repair
    const KorParamEmbedding placed(part, uv, region);
    if (!placed.Succeeded()) return;
    if (KorParamValidity(placed.UV(), part.triangles, &part.boundaryLoops).IsValid()) {
      uv_ = placed.UV();
      rings_ = rings;
      succeeded_ = true;
      return;
    }
  }
}
