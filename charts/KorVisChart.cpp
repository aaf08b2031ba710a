#include "charts/KorVisChart.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "charts/KorVisFloatSteps_internal.h"
#include "charts/KorVisOverlapRepair.h"
#include "charts/KorVisRoundingRepair.h"
#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/KorVisMeshServices.h"

namespace {

// The face's triangles whose corners all lie below `vertexCount`: 3 vertex
// numbers each, counted from 0.
std::vector<int> FaceTriangles(Kor3DFaceGP* face, int vertexCount) {
  unsigned int total = 0;
  unsigned int* raw = nullptr;
  std::vector<int> triangles;
  if (KorVisMeshServices::TransformFaceIntoSimpleTriangles(face, total, &raw) < 0) return triangles;
  const std::unique_ptr<unsigned int[]> owned(raw);
  // The host numbers corners by their first float, 3 per vertex.
  const std::size_t limit = 3 * static_cast<std::size_t>(vertexCount);
  for (std::size_t t = 0; t < total; ++t) {
    const unsigned int* corner = raw + 3 * t;
    if (corner[0] >= limit || corner[1] >= limit || corner[2] >= limit) continue;
    for (int k = 0; k < 3; ++k) triangles.push_back(static_cast<int>(corner[k] / 3));
  }
  return triangles;
}

// The larger side of the rectangle that `count` points, `stride` floats
// apart, span.
double Extent(const float* points, int count, std::size_t stride) {
  float low[2];
  float high[2];
  korvis_rounding::SpannedRectangle(points, stride, count, low, high);
  return std::max(static_cast<double>(high[0]) - low[0], static_cast<double>(high[1]) - low[1]);
}

// How much longer the written coordinates (3 floats per vertex) are than the
// local ones (2 per vertex), from the rectangles they span; 0 where the
// local ones span none.
double WrittenScale(const std::vector<float>& local, const float* coords, int vertexCount) {
  const double localExtent = Extent(local.data(), vertexCount, 2);
  if (!(localExtent > 0.0)) return 0.0;
  return Extent(coords, vertexCount, 3) / localExtent;
}

// Whether rounding alone accounts for a written triangle without area: the
// area the chart gives it (local, 2 floats per corner), at the `scale` it is
// written at, is no more than a few float steps across its longest written
// edge (written, 3 floats per corner). Anything larger was handed over so.
bool IsRoundingCasualty(const float* const local[3], const float* const written[3], double scale) {
  const double twiceLocal =
      (static_cast<double>(local[1][0]) - local[0][0]) * (static_cast<double>(local[2][1]) - local[0][1]) -
      (static_cast<double>(local[2][0]) - local[0][0]) * (static_cast<double>(local[1][1]) - local[0][1]);
  double longest = 0.0;
  double magnitude = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double du = static_cast<double>(written[(k + 1) % 3][0]) - written[k][0];
    const double dv = static_cast<double>(written[(k + 1) % 3][1]) - written[k][1];
    longest = std::max(longest, std::sqrt(du * du + dv * dv));
    magnitude = std::max(
        {magnitude, std::fabs(static_cast<double>(written[k][0])), std::fabs(static_cast<double>(written[k][1]))});
  }
  return scale * scale * twiceLocal <= 8.0 * FLT_EPSILON * magnitude * longest;
}

// The chart's local coordinates (GetUV) taken as floats, 2 per vertex, and
// one flag per triangle of `triangles`: whether they give it positive area.
// False where the chart gives no coordinates.
bool ReadLocal(KorVisChart& chart, int vertexCount, const std::vector<int>& triangles, std::vector<float>& local,
               std::vector<bool>& wound) {
  local.resize(2 * static_cast<std::size_t>(vertexCount));
  double x = 0.0;
  double y = 0.0;
  for (int i = 0; i < vertexCount; ++i) {
    if (chart.GetUV(i, &x, &y) < 0) return false;
    local[2 * static_cast<std::size_t>(i)] = static_cast<float>(x);
    local[2 * static_cast<std::size_t>(i) + 1] = static_cast<float>(y);
  }
  const std::size_t count = triangles.size() / 3;
  wound.assign(count, false);
  for (std::size_t t = 0; t < count; ++t) {
    const int* corner = &triangles[3 * t];
    wound[t] = KorVisRoundingRepair::OrientationSign(&local[2 * static_cast<std::size_t>(corner[0])],
                                                     &local[2 * static_cast<std::size_t>(corner[1])],
                                                     &local[2 * static_cast<std::size_t>(corner[2])]) > 0;
  }
  return true;
}

// Whether a triangle that `coords` turns or flattens has lost, to rounding
// alone, the positive area the chart (`local`, `wound`) gives it.
// `scale`: written over local lengths.
bool RoundingTurned(const std::vector<int>& triangles, const std::vector<float>& local, const std::vector<bool>& wound,
                    double scale, const float* coords, const std::vector<int>& turned) {
  if (!(scale > 0.0)) return false;
  for (int t : turned) {
    if (!wound[static_cast<std::size_t>(t)]) continue;
    const int* corner = &triangles[3 * static_cast<std::size_t>(t)];
    const float* const localCorners[3] = {&local[2 * static_cast<std::size_t>(corner[0])],
                                          &local[2 * static_cast<std::size_t>(corner[1])],
                                          &local[2 * static_cast<std::size_t>(corner[2])]};
    const float* const writtenCorners[3] = {coords + 3 * static_cast<std::size_t>(corner[0]),
                                            coords + 3 * static_cast<std::size_t>(corner[1]),
                                            coords + 3 * static_cast<std::size_t>(corner[2])};
    if (IsRoundingCasualty(localCorners, writtenCorners, scale)) return true;
  }
  return false;
}

// Fills `mended` with the face's coordinates (3 floats per vertex of the
// face) repaired where rounding turned a triangle that `chart` holds valid,
// or made two overlap that it keeps apart; false, `mended` untouched, where
// no triangle is turned and none overlap.
bool Mend(KorVisChart& chart, Kor3DFaceGP* face, const float* coords, std::vector<float>& mended) {
  const int faceVertices = face->GetVertexCount();
  const int vertexCount = std::min(chart.GetVertexCount(), faceVertices);
  if (vertexCount <= 0) return false;
  const std::vector<int> triangles = FaceTriangles(face, vertexCount);
  const int count = static_cast<int>(triangles.size() / 3);
  std::vector<int> turned;
  for (int t = 0; t < count; ++t) {
    const int* corner = &triangles[3 * static_cast<std::size_t>(t)];
    if (KorVisRoundingRepair::OrientationSign(coords + 3 * static_cast<std::size_t>(corner[0]),
                                              coords + 3 * static_cast<std::size_t>(corner[1]),
                                              coords + 3 * static_cast<std::size_t>(corner[2])) <= 0)
      turned.push_back(t);
  }

  // The chart's own coordinates say which triangles have an area to keep
  // and which pairs lie apart; a fold or a collapse it holds already is not
  // the rounding's doing.
  std::vector<float> local;
  std::vector<bool> wound;
  bool copied = false;
  if (!turned.empty()) {
    if (!ReadLocal(chart, vertexCount, triangles, local, wound)) return false;
    if (RoundingTurned(triangles, local, wound, WrittenScale(local, coords, vertexCount), coords, turned)) {
      mended.assign(coords, coords + 3 * static_cast<std::size_t>(faceVertices));
      KorVisRoundingRepair(triangles.data(), count, vertexCount, wound).Repair(mended.data(), 3);
      copied = true;
    }
  }

  // Turning a sliver back can push it into a neighbour as well, so the
  // overlaps are looked for once the turns are mended.
  const KorVisOverlapRepair overlaps(triangles.data(), count, vertexCount);
  const std::vector<KorVisOverlapRepair::Pair> pairs = overlaps.Overlapping(copied ? mended.data() : coords, 3);
  if (pairs.empty()) return copied;
  if (local.empty() && !ReadLocal(chart, vertexCount, triangles, local, wound)) return copied;
  const double scale = WrittenScale(local, coords, vertexCount);
  if (!(scale > 0.0)) return copied;
  if (!copied) mended.assign(coords, coords + 3 * static_cast<std::size_t>(faceVertices));
  const std::vector<double> reference(local.begin(), local.end());
  overlaps.Repair(mended.data(), 3, reference.data(), scale, wound, pairs);
  return true;
}

}  // namespace

KorVisChart::KorVisChart() = default;

KorVisChart::~KorVisChart() = default;

HRESULT KorVisChart::SetFaceTextureCoordinates(Kor3DFaceGP* face, const float* coords) {
  if (face == nullptr) return E_UNEXPECTED;
  if (coords == nullptr) return E_INVALIDARG;
  std::vector<float> mended;
  const float* handed = Mend(*this, face, coords, mended) ? mended.data() : coords;
  const HRESULT result = face->SetTextureCoordinates(handed, 3, 16);
  return result < 0 ? result : S_OK;
}
