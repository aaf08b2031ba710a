#include "charts/KorVisPlanarProjection.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <memory>

#include "platform/math/KorMathAxis.h"
#include "platform/math/KorMathOIJK.h"
#include "platform/math/KorMathPlane.h"
#include "platform/math/KorMathPoint.h"
#include "platform/math/KorMathTransformation.h"
#include "platform/math/KorMathVector.h"
#include "platform/system/KorMetaClass.h"
#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/Kor3DPlanarFaceGP.h"
#include "platform/vis/KorVisMeshServices.h"

namespace {

struct FloatNormal {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// What the projection reads of the GP's geometry; the arrays stay the GP's.
struct FaceData {
  const float* vertices = nullptr;
  int vertexCount = 0;
  const float* normals = nullptr;
  int normalCount = 0;  // whole normals present, which may be fewer than vertices
};

FaceData ReadFace(const Kor3DFaceGP& gp) {
  FaceData face;
  int vertexFloats = 0;
  int normalFloats = 0;
  gp.GetGeometry(nullptr, &face.vertices, &vertexFloats, &face.normals, &normalFloats, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr);
  face.vertexCount = vertexFloats > 0 ? vertexFloats / 3 : 0;
  face.normalCount = face.normals != nullptr && normalFloats > 0 ? normalFloats / 3 : 0;
  return face;
}

FloatNormal NormalAt(const FaceData& face, int i) {
  const float* n = face.normals + 3 * static_cast<std::size_t>(i);
  return FloatNormal{n[0], n[1], n[2]};
}

// A missing normal (the GP holds fewer normals than vertices) adds nothing.
FloatNormal MeanNormal(const FaceData& face) {
  FloatNormal sum;
  const int present = face.normalCount < face.vertexCount ? face.normalCount : face.vertexCount;
  for (int i = 0; i < present; ++i) {
    const FloatNormal n = NormalAt(face, i);
    sum.x += n.x;
    sum.y += n.y;
    sum.z += n.z;
  }
  const float count = static_cast<float>(face.vertexCount);
  return FloatNormal{sum.x / count, sum.y / count, sum.z / count};
}

bool CanOrientPlane(const FloatNormal& n) {
  const bool finite = std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z);
  return finite && (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f);
}

KorMathVector Edge(const float* from, const float* to) {
  return KorMathVector(static_cast<double>(to[0]) - from[0], static_cast<double>(to[1]) - from[1],
                       static_cast<double>(to[2]) - from[2]);
}

// The sum of the triangles' area vectors: the side the face's winding turns
// counter-clockwise about. Zero without usable triangles.
KorMathVector WindingNormal(Kor3DFaceGP* gp, const FaceData& face) {
  unsigned int count = 0;
  unsigned int* raw = nullptr;
  if (KorVisMeshServices::TransformFaceIntoSimpleTriangles(gp, count, &raw) < 0) return KorMathVector();
  const std::unique_ptr<unsigned int[]> positions(raw);
  const std::size_t floats = 3 * static_cast<std::size_t>(face.vertexCount);
  KorMathVector sum;
  for (std::size_t t = 0; raw != nullptr && t < count; ++t) {
    const unsigned int* corner = raw + 3 * t;
    if (corner[0] + 2 >= floats || corner[1] + 2 >= floats || corner[2] + 2 >= floats) continue;
    const float* p0 = face.vertices + corner[0];
    const float* p1 = face.vertices + corner[1];
    const float* p2 = face.vertices + corner[2];
    const KorMathVector area = Edge(p0, p1).Cross(Edge(p0, p2));
    if (!std::isfinite(area.x) || !std::isfinite(area.y) || !std::isfinite(area.z)) continue;
    sum = KorMathVector(sum.x + area.x, sum.y + area.y, sum.z + area.z);
  }
  return sum;
}

// A zero or broken normal (normals that cancel, as on a closed face, or none
// at all) carries no plane; the vertices' own best-fit plane stands in. The
// fit has no side of its own: it takes the side of the triangles' winding,
// or the projection could come out mirrored.
FloatNormal FaceNormal(Kor3DFaceGP* gp, const FaceData& face, bool planar) {
  FloatNormal n;
  if (planar) {
    if (face.normalCount > 0) n = NormalAt(face, 0);
  } else {
    n = MeanNormal(face);
  }
  if (CanOrientPlane(n)) return n;
  KorMathVector fit = KorMathPlane(face.vertices, face.vertexCount).GetNormal();
  if (fit.Dot(WindingNormal(gp, face)) < 0.0) fit = fit.Scaled(-1.0);
  return FloatNormal{static_cast<float>(fit.x), static_cast<float>(fit.y), static_cast<float>(fit.z)};
}

// Components compared as signed values, the first rule that holds winning.
KorMathVector FirstInPlaneDirection(const FloatNormal& n) {
  if (n.x >= n.y && n.x >= n.z) return KorMathVector(n.y, -n.x, 0.0);
  if (n.y >= n.x && n.y >= n.z) return KorMathVector(-n.y, n.x, 0.0);
  return KorMathVector(0.0, -n.z, n.y);
}

// The face frame (V, U, N) at the first vertex. Where the rule leaves U zero,
// the frame completes itself with unit directions perpendicular to N.
KorMathAxis FaceFrame(const FaceData& face, const FloatNormal& n) {
  const KorMathVector normal(n.x, n.y, n.z);
  const KorMathVector u = FirstInPlaneDirection(n);
  const KorMathVector v = u.Cross(normal);
  const KorMathPoint origin(face.vertices[0], face.vertices[1], face.vertices[2]);
  return KorMathAxis(origin, v, u, normal);
}

// Extent of one projected axis. Values that compare with nothing (NaN) are
// passed over; with no comparable value at all the axis has no extent rather
// than the impossible one of the untouched bounds.
struct Range {
  float min = FLT_MAX;
  float max = -FLT_MAX;

  void Add(float value) {
    if (min > value) min = value;
    if (value > max) max = value;
  }
  void SettleEmpty() {
    if (min > max) min = max = 0.0f;
  }
  float Extent() const { return max - min; }
};

}  // namespace

KorVisPlanarProjection::KorVisPlanarProjection(Kor3DFaceGP* gp)
    : uvs(nullptr), minX(0.0f), maxX(0.0f), minY(0.0f), vertexCount(0), width(0.0f), height(0.0f), swapped(0) {
  if (gp == nullptr) return;
  const KorMetaClass* meta = gp->GetClassMeta();
  const bool face = meta->IsAKindOf(Kor3DFaceGP::MetaObject()) != 0;
  const bool planar = meta->IsAKindOf(Kor3DPlanarFaceGP::MetaObject()) != 0;
  if (!face && !planar) return;

  const FaceData data = ReadFace(*gp);
  if (data.vertexCount == 0 || data.vertices == nullptr) return;

  const KorMathTransformation toFrame(FaceFrame(data, FaceNormal(gp, data, planar)), KorMathOIJK());
  std::unique_ptr<float[]> projected(new float[2 * static_cast<std::size_t>(data.vertexCount)]);
  Range xs;
  Range ys;
  for (int i = 0; i < data.vertexCount; ++i) {
    const float* p = data.vertices + 3 * static_cast<std::size_t>(i);
    const KorMathPoint q = toFrame * KorMathPoint(p[0], p[1], p[2]);
    const float x = static_cast<float>(q.x);
    const float y = static_cast<float>(q.y);
    projected[2 * static_cast<std::size_t>(i)] = x;
    projected[2 * static_cast<std::size_t>(i) + 1] = y;
    xs.Add(x);
    ys.Add(y);
  }
  xs.SettleEmpty();
  ys.SettleEmpty();

  const float dx = xs.Extent();
  const float dy = ys.Extent();
  if (dy > dx) {
    width = dx;
    height = dy;
    swapped = 0;
  } else {
    width = dy;
    height = dx;
    swapped = 1;
  }
  minX = xs.min;
  maxX = xs.max;
  minY = ys.min;
  vertexCount = data.vertexCount;
  uvs = projected.release();
}

KorVisPlanarProjection::~KorVisPlanarProjection() { delete[] uvs; }

int KorVisPlanarProjection::GetVertexCount() const { return vertexCount; }

float KorVisPlanarProjection::GetWidth() const { return width; }

float KorVisPlanarProjection::GetHeight() const { return height; }

float KorVisPlanarProjection::GetArea() const { return height * width; }

float KorVisPlanarProjection::GetXOrigin() const { return swapped != 0 ? minY : minX; }

float KorVisPlanarProjection::GetYOrigin() const { return swapped != 0 ? -maxX : minY; }

// The exchanged chart is the projection turned by a quarter turn, (x, y) to
// (y, -x): exchanging the axes alone would mirror it.
void KorVisPlanarProjection::GetUV(int i, double* u, double* v) const {
  const float x = uvs[2 * static_cast<std::size_t>(i)];
  const float y = uvs[2 * static_cast<std::size_t>(i) + 1];
  *u = static_cast<double>(swapped != 0 ? y : x);
  *v = static_cast<double>(swapped != 0 ? -x : y);
}
