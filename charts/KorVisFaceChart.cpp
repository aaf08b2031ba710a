/*
 * Flattens one face GP into a chart during construction; afterwards only the offset changes.
 * Flatten runs the param operator over the face's topology and falls back to a planar projection
 * where that run fails, then measures the result from its lower-left corner and stores it as
 * floats in uvs. MendRounding corrects those floats against the unrounded doubles. The getters
 * serve what was stored, and SetTextureCoordinates hands the placed coordinates to the same GP, on
 * which the chart holds a reference until it is destroyed.
 */
#include "charts/KorVisFaceChart.h"

#include <climits>
#include <cstddef>
#include <memory>
#include <vector>

#include "charts/KorVisMeshTopology.h"
#include "charts/KorVisOverlapRepair.h"
#include "charts/KorVisPlanarProjection.h"
#include "charts/KorVisRoundingRepair.h"
#include "platform/param/KorParamOperator.h"
#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/KorVisMeshServices.h"

namespace {

// Releases the reference taken on the GP unless the construction completes.
class ReferenceGuard {
 public:
  explicit ReferenceGuard(Kor3DFaceGP* gp) : gp_(gp) { gp_->AddRef(); }
  ~ReferenceGuard() {
    if (gp_ != nullptr) gp_->Release();
  }
  ReferenceGuard(const ReferenceGuard&) = delete;
  ReferenceGuard& operator=(const ReferenceGuard&) = delete;
  // From here on the reference belongs to the chart, whose destructor releases it.
  void Keep() { gp_ = nullptr; }

 private:
  Kor3DFaceGP* gp_;
};

// Points `field` at an object the constructor owns only while it runs, and
// clears it again however the scope is left.
template <class T>
class Borrowed {
 public:
  explicit Borrowed(T*& field) : field_(field) {}
  ~Borrowed() { field_ = nullptr; }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
  void Set(std::unique_ptr<T>& owner) { field_ = owner.get(); }

 private:
  T*& field_;
};

}  // namespace

KorVisFaceChart::KorVisFaceChart(Kor3DGP* gp)
    : faceGP(nullptr),
      paramOperator(nullptr),
      projection(nullptr),
      uvs(nullptr),
      xOrigin(0.0f),
      yOrigin(0.0f),
      vertexCount(0),
      width(0.0f),
      height(0.0f),
      area(0.0f),
      swapped(0),
      projected(0),
      offset(0.0f, 0.0f, 0.0f) {
  // A null GP or one of another class leaves an empty chart: no face, 0 vertices, all sizes 0.
  if (gp == nullptr || gp->GetClassMeta()->IsAKindOf(Kor3DFaceGP::MetaObject()) == 0) return;
  auto* face = static_cast<Kor3DFaceGP*>(gp);
  ReferenceGuard reference(face);
  faceGP = face;
  try {
    Flatten();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so it is the guard that
    // gives the reference back.
    faceGP = nullptr;
    throw;
  }
  reference.Keep();
}

void KorVisFaceChart::Flatten() {
  const float* vertices = nullptr;
  int floatCount = 0;
  faceGP->GetVertices(nullptr, &vertices, &floatCount);
  vertexCount = floatCount / 3;
  if (vertexCount <= 0) {
    vertexCount = 0;
    return;
  }

  std::unique_ptr<KorVisMeshTopology> topology(new KorVisMeshTopology(faceGP));
  std::unique_ptr<KorParamOperator> flattener;
  // Declared after the owner and so destroyed before it: the member is null again by the time the
  // operator is deleted.
  Borrowed<KorParamOperator> operatorField(paramOperator);
  {
    int* indices = nullptr;
    int* neighbours = nullptr;
    topology->GetTriangleIndices(&indices);
    std::unique_ptr<int[]> ownedIndices(indices);
    topology->GetTriangleNeighbours(&neighbours);
    std::unique_ptr<int[]> ownedNeighbours(neighbours);
    const int triangleCount = topology->GetTriangleCount();

    std::unique_ptr<double[]> coords(new double[static_cast<std::size_t>(floatCount)]);
    for (int k = 0; k < floatCount; ++k) coords[k] = static_cast<double>(vertices[k]);

    flattener.reset(KorParamOperator::Create(indices, neighbours, coords.get(), triangleCount, vertexCount, 1));
    operatorField.Set(flattener);
    if (flattener->Run(nullptr) == 0) {
      double limits[4] = {0.0, 0.0, 0.0, 0.0};
      flattener->GetUVLimits(limits);
      const double du = limits[2] - limits[0];
      const double dv = limits[3] - limits[1];
      // The longer side must end up as the height. With u from 0 to 4 and v from 1 to 3 the chart
      // is turned: width 2, height 4, origin (1, -4). The vertex (4, 1) becomes (1, -4) and lands
      // at (0, 0); (0, 3) becomes (3, 0) and lands at (2, 4).
      if (du > dv) {
        // A quarter turn, (u, v) to (v, -u): an exchange alone would mirror
        // the chart. So the raw y is -u, measured from -(largest u).
        swapped = 1;
        width = static_cast<float>(dv);
        height = static_cast<float>(du);
        xOrigin = static_cast<float>(limits[1]);
        yOrigin = static_cast<float>(-limits[2]);
      } else {
        swapped = 0;
        width = static_cast<float>(du);
        height = static_cast<float>(dv);
        xOrigin = static_cast<float>(limits[0]);
        yOrigin = static_cast<float>(limits[1]);
      }
      // The area of the bounding rectangle, not the sum of the triangles; a turn leaves it the
      // same.
      area = static_cast<float>(du * dv);
    } else {
      // An empty flattener is what selects the projection below, both for the sizes and for each
      // vertex.
      flattener.reset();
      operatorField.Set(flattener);
    }
  }

  std::unique_ptr<KorVisPlanarProjection> projector;
  Borrowed<KorVisPlanarProjection> projectionField(projection);
  if (!flattener) {
    projected = 1;
    projector.reset(new KorVisPlanarProjection(faceGP));
    projectionField.Set(projector);
    // The projection's own count replaces the one taken from the GP; the arrays and the loop below
    // are sized by it.
    vertexCount = projector->GetVertexCount();
    height = projector->GetHeight();
    width = projector->GetWidth();
    xOrigin = projector->GetXOrigin();
    yOrigin = projector->GetYOrigin();
    area = projector->GetArea();
  }
  topology.reset();

  std::unique_ptr<float[]> local(new float[2 * static_cast<std::size_t>(vertexCount)]);
  // The coordinates before the translation and the rounding, kept for MendRounding to judge the
  // floats by.
  std::vector<double> exact(2 * static_cast<std::size_t>(vertexCount));
  double a = 0.0;
  double b = 0.0;
  double u = 0.0;
  double v = 0.0;
  for (int i = 0; i < vertexCount; ++i) {
    if (flattener) {
      flattener->GetUVforVertex(i, u, v);
      // The same quarter turn that chose the origin above; the two must agree or the chart leaves
      // its rectangle.
      a = swapped == 0 ? u : v;
      b = swapped == 0 ? v : -u;
    } else {
      projector->GetUV(i, &a, &b);
    }
    exact[2 * static_cast<std::size_t>(i)] = a;
    exact[2 * static_cast<std::size_t>(i) + 1] = b;
    // Subtracted in double and rounded once. The origin is itself a rounded float, so the lowest
    // coordinate can miss 0 by a rounding.
    local[2 * static_cast<std::size_t>(i)] = static_cast<float>(a - static_cast<double>(xOrigin));
    local[2 * static_cast<std::size_t>(i) + 1] = static_cast<float>(b - static_cast<double>(yOrigin));
  }
  // The chart's triangles are read through uvs; `local` keeps the array
  // until the repair can no longer throw.
  uvs = local.get();
  MendRounding(exact);
  uvs = local.release();
}

// Needs uvs set, because GetChartTriangles reports no triangles without it. Works on uvs in place:
// turned triangles first, then overlaps, since turning a sliver back can push it into a neighbour.
void KorVisFaceChart::MendRounding(const std::vector<double>& exact) {
  int* triangles = nullptr;
  int count = 0;
  if (GetChartTriangles(&triangles, &count) < 0 || count == 0) return;
  const std::unique_ptr<int[]> owned(triangles);
  std::vector<bool> wound(static_cast<std::size_t>(count), false);
  for (int t = 0; t < count; ++t) {
    const double* p[3];
    for (int k = 0; k < 3; ++k) p[k] = &exact[2 * static_cast<std::size_t>(triangles[3 * t + k])];
    // The translation to the local origin is left out: it changes no area,
    // and in double it would round the sliver it is meant to judge.
    const double twiceArea = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
    // Corners (0, 0), (1, 0), (0, 1) give 1, counter-clockwise. Zero or negative stays false, so a
    // fold or collapse already present in the doubles is not blamed on rounding.
    wound[static_cast<std::size_t>(t)] = twiceArea > 0.0;
  }
  KorVisRoundingRepair(triangles, count, vertexCount, wound).Repair(uvs, 2);
  const KorVisOverlapRepair overlaps(triangles, count, vertexCount);
  const std::vector<KorVisOverlapRepair::Pair> pairs = overlaps.Overlapping(uvs, 2);
  // Scale 1 because the floats and their reference differ only by the translation and rounding,
  // not in size.
  overlaps.Repair(uvs, 2, exact.data(), 1.0, wound, pairs);
}

KorVisFaceChart::~KorVisFaceChart() {
  if (faceGP != nullptr) faceGP->Release();
  delete[] uvs;
}

float KorVisFaceChart::GetWidth() { return width; }

float KorVisFaceChart::GetHeight() { return height; }

float KorVisFaceChart::GetArea() { return area; }

int KorVisFaceChart::GetVertexCount() { return vertexCount; }

HRESULT KorVisFaceChart::GetUV(int index, double* u, double* v) {
  // An empty chart has no array and answers this for any index; on either failure the outputs stay
  // untouched.
  if (uvs == nullptr) return E_UNEXPECTED;
  if (index < 0 || index >= vertexCount) return E_INVALIDARG;
  *u = static_cast<double>(uvs[2 * static_cast<std::size_t>(index)]);
  *v = static_cast<double>(uvs[2 * static_cast<std::size_t>(index) + 1]);
  return S_OK;
}

HRESULT KorVisFaceChart::SetOffset(float u, float v) {
  // Both values are tested before either is stored, so a refused offset leaves the old pair whole.
  // Zero is accepted.
  if (0.0f > u) return E_INVALIDARG;
  if (0.0f > v) return E_INVALIDARG;
  offset.x = u;
  offset.y = v;
  return S_OK;
}

HRESULT KorVisFaceChart::GetOffset(float* u, float* v) {
  *u = offset.x;
  *v = offset.y;
  return S_OK;
}

HRESULT KorVisFaceChart::SetTextureCoordinates(const float* coords) {
  return SetFaceTextureCoordinates(faceGP, coords);
}

// Goes over the host's triangles twice with the same test, first to count those it keeps, then to
// fill an array of exactly that size.
HRESULT KorVisFaceChart::GetChartTriangles(int** out, int* count) {
  if (out == nullptr || count == nullptr || *out != nullptr) return E_INVALIDARG;
  *count = 0;
  if (faceGP == nullptr || uvs == nullptr || vertexCount == 0) return S_OK;
  unsigned int total = 0;
  unsigned int* raw = nullptr;
  // A face the host cannot triangulate counts as a chart without triangles, not as a failure.
  if (KorVisMeshServices::TransformFaceIntoSimpleTriangles(faceGP, total, &raw) < 0) return S_OK;
  const std::unique_ptr<unsigned int[]> positions(raw);
  // Corner numbers count floats, three per vertex: with 4 vertices the limit is 12, so corner 9 is
  // vertex 3 and a triangle with corner 12 is dropped.
  const std::size_t limit = 3 * static_cast<std::size_t>(vertexCount);
  std::size_t kept = 0;
  for (std::size_t t = 0; t < total; ++t) {
    const unsigned int* corner = raw + 3 * t;
    if (corner[0] < limit && corner[1] < limit && corner[2] < limit) ++kept;
  }
  if (kept == 0) return S_OK;
  // The array holds three ints per triangle, and that total has to fit an int as well.
  if (kept > static_cast<std::size_t>(INT_MAX) / 3) return E_FAIL;
  std::unique_ptr<int[]> triangles(new int[3 * kept]);
  std::size_t k = 0;
  for (std::size_t t = 0; t < total; ++t) {
    const unsigned int* corner = raw + 3 * t;
    if (corner[0] >= limit || corner[1] >= limit || corner[2] >= limit) continue;
    for (int c = 0; c < 3; ++c) triangles[k++] = static_cast<int>(corner[c] / 3);
  }
  *count = static_cast<int>(kept);
  *out = triangles.release();
  return S_OK;
}
