#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/KorFuzzCheck.h"
#include "fuzz/KorFuzzInput.h"
#include "fuzz/KorFuzzTargets.h"
#include "platform/param/KorParamOperator.h"

namespace {

constexpr const char* kTarget = "param_operator";

// A vertex number: mostly one of the mesh's vertices, sometimes just
// outside the range or far from it.
int VertexOf(KorFuzzInput& input, int vertexCount) {
  const std::uint8_t b = input.Byte();
  if (b < 0xf8) return vertexCount > 0 ? b % vertexCount : b;
  switch (b) {
    case 0xf8:
      return -1;
    case 0xf9:
      return vertexCount;
    case 0xfa:
      return INT_MAX;
    case 0xfb:
      return INT_MIN;
    default:
      return static_cast<int>(input.Word());
  }
}

struct Mesh {
  int vertexCount = 0;
  int triangleCount = 0;
  int mode = 1;
  std::vector<double> coords;
  std::vector<int> triangles;
  std::vector<int> neighbours;
};

Mesh ReadMesh(KorFuzzInput& input) {
  Mesh mesh;
  const std::uint8_t flags = input.Byte();
  mesh.vertexCount = static_cast<int>(input.Below(24));
  for (int k = 0; k < 3 * mesh.vertexCount; ++k) mesh.coords.push_back(input.Coordinate());
  mesh.triangleCount = static_cast<int>(input.Below(40));
  for (int k = 0; k < 3 * mesh.triangleCount; ++k) mesh.triangles.push_back(VertexOf(input, mesh.vertexCount));
  // Kept for subclasses and never trusted: any numbers will do.
  for (int k = 0; k < 3 * mesh.triangleCount; ++k) mesh.neighbours.push_back(VertexOf(input, mesh.triangleCount));
  if ((flags & 1) != 0) mesh.mode = static_cast<int>(input.Byte()) - 1;
  // Negative counts, with arrays that hold nothing past what a count of 0
  // would read.
  if ((flags & 2) != 0) mesh.triangleCount = -mesh.triangleCount - 1;
  if ((flags & 4) != 0) mesh.vertexCount = -mesh.vertexCount - 1;
  return mesh;
}

template <class T>
T* DataOrNull(std::vector<T>& values) {
  return values.empty() ? nullptr : values.data();
}

double TriangleArea3D(const std::vector<double>& c, const int* t) {
  const double* p = &c[3 * static_cast<std::size_t>(t[0])];
  const double* q = &c[3 * static_cast<std::size_t>(t[1])];
  const double* r = &c[3 * static_cast<std::size_t>(t[2])];
  const double e[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  const double f[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
  const double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
  return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// Every coordinate of a vertex that a triangle uses lies on the grid of the
// usual inputs: a multiple of 1/8, at most 16 either way of the origin.
bool OnGrid(const Mesh& mesh) {
  for (int k = 0; k < 3 * mesh.triangleCount; ++k) {
    const double* p = &mesh.coords[3 * static_cast<std::size_t>(mesh.triangles[static_cast<std::size_t>(k)])];
    for (int d = 0; d < 3; ++d)
      if (!(std::fabs(p[d]) <= 16.0) || p[d] * 8.0 != std::round(p[d] * 8.0)) return false;
  }
  return true;
}

// After a successful Run: every vertex has finite coordinates inside the
// limits, no triangle is flipped, and the flattening keeps the surface area.
void CheckFlattening(const KorParamOperator& op, const Mesh& mesh) {
  double limits[4] = {NAN, NAN, NAN, NAN};
  op.GetUVLimits(limits);
  for (double limit : limits) KOR_FUZZ_EXPECT(std::isfinite(limit), kTarget, "a UV limit is not finite");
  KOR_FUZZ_EXPECT(limits[0] <= limits[2] && limits[1] <= limits[3], kTarget, "the UV limits are not ordered");

  std::vector<double> uv(2 * static_cast<std::size_t>(mesh.vertexCount));
  for (int v = 0; v < mesh.vertexCount; ++v) {
    double u = NAN;
    double w = NAN;
    KOR_FUZZ_EXPECT(op.GetUVforVertex(v, u, w) == 0, kTarget, "no coordinates for vertex " + std::to_string(v));
    KOR_FUZZ_EXPECT(std::isfinite(u) && std::isfinite(w), kTarget, "vertex " + std::to_string(v) + " is not finite");
    KOR_FUZZ_EXPECT(u >= limits[0] && u <= limits[2] && w >= limits[1] && w <= limits[3], kTarget,
                    "vertex " + std::to_string(v) + " lies outside the UV limits");
    uv[2 * static_cast<std::size_t>(v)] = u;
    uv[2 * static_cast<std::size_t>(v) + 1] = w;
  }
  double u = 0.0;
  double w = 0.0;
  KOR_FUZZ_EXPECT(op.GetUVforVertex(-1, u, w) == -1 && op.GetUVforVertex(mesh.vertexCount, u, w) == -1, kTarget,
                  "coordinates for a vertex outside the mesh");

  // The operator orients each component consistently, which may turn
  // triangles the input wound the other way. So compare neighbours: across
  // an edge they run in opposite directions, both images must turn alike;
  // where the input wound them inconsistently, opposite ways.
  std::vector<int> kept;
  std::vector<double> turn;
  double area3D = 0.0;
  double area2D = 0.0;
  bool degenerate = false;
  for (int t = 0; t < mesh.triangleCount; ++t) {
    const int* c = &mesh.triangles[3 * static_cast<std::size_t>(t)];
    // Triangles that repeat a vertex cover nothing and are left out.
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
    const double* a = &uv[2 * static_cast<std::size_t>(c[0])];
    const double* b = &uv[2 * static_cast<std::size_t>(c[1])];
    const double* d = &uv[2 * static_cast<std::size_t>(c[2])];
    const double e[2] = {b[0] - a[0], b[1] - a[1]};
    const double f[2] = {d[0] - a[0], d[1] - a[1]};
    const double cross = e[0] * f[1] - e[1] * f[0];
    const double scale = std::hypot(e[0], e[1]) * std::hypot(f[0], f[1]);
    kept.push_back(t);
    // Too thin to tell its turn without exact arithmetic: 0.
    turn.push_back(std::fabs(cross) > 1e-9 * scale ? cross : 0.0);
    area2D += 0.5 * std::fabs(cross);
    const double triangleArea = TriangleArea3D(mesh.coords, c);
    degenerate = degenerate || triangleArea == 0.0;
    area3D += triangleArea;
  }
  for (std::size_t i = 0; i < kept.size(); ++i)
    for (std::size_t j = i + 1; j < kept.size(); ++j) {
      if (turn[i] == 0.0 || turn[j] == 0.0) continue;
      const int* p = &mesh.triangles[3 * static_cast<std::size_t>(kept[i])];
      const int* q = &mesh.triangles[3 * static_cast<std::size_t>(kept[j])];
      for (int e = 0; e < 3; ++e)
        for (int f = 0; f < 3; ++f) {
          const int a = p[e], b = p[(e + 1) % 3], c = q[f], d = q[(f + 1) % 3];
          if (!((a == c && b == d) || (a == d && b == c))) continue;
          const bool alike = (turn[i] > 0.0) == (turn[j] > 0.0);
          KOR_FUZZ_EXPECT(alike == (a == d), kTarget,
                          "triangles " + std::to_string(kept[i]) + " and " + std::to_string(kept[j]) +
                              " fold over their shared edge");
        }
    }

  // Off the grid, a sliver many orders of magnitude longer than wide loses
  // its width to rounding, and with it the area; no double arithmetic can
  // keep that. A triangle of no area must still cover some in the plane,
  // which the other triangles then lend it, so the sum is only close.
  if (!OnGrid(mesh)) return;
  if (degenerate) {
    KOR_FUZZ_EXPECT(area2D <= 1.1 * area3D + 1e-9, kTarget,
                    "flattened area " + std::to_string(area2D) + " for a surface of " + std::to_string(area3D));
    return;
  }
  KOR_FUZZ_EXPECT(std::fabs(area2D - area3D) <= 1e-3 * area3D, kTarget,
                  "flattened area " + std::to_string(area2D) + " for a surface of " + std::to_string(area3D));
}

}  // namespace

int KorFuzzParamOperator(const std::uint8_t* data, std::size_t size) {
  KorFuzzInput input(data, size);
  Mesh mesh = ReadMesh(input);
  KorParamOperator op(DataOrNull(mesh.triangles), DataOrNull(mesh.neighbours), DataOrNull(mesh.coords),
                      mesh.triangleCount, mesh.vertexCount, mesh.mode);
  double u = 0.0;
  double v = 0.0;
  KOR_FUZZ_EXPECT(op.GetUVforVertex(0, u, v) == -1, kTarget, "coordinates before Run");

  const int result = op.Run(nullptr);
  if (result != 0) {
    KOR_FUZZ_EXPECT(op.GetUVforVertex(0, u, v) == -1, kTarget, "coordinates after a failed Run");
  } else {
    KOR_FUZZ_EXPECT(mesh.vertexCount > 0 && mesh.triangleCount > 0 && mesh.mode == 1, kTarget,
                    "Run succeeded on a mesh without vertices or triangles, or in an unknown mode");
    CheckFlattening(op, mesh);
  }

  // Run keeps no state between calls: a second one gives the same.
  std::vector<double> first;
  for (int k = 0; result == 0 && k < mesh.vertexCount; ++k) {
    op.GetUVforVertex(k, u, v);
    first.insert(first.end(), {u, v});
  }
  KOR_FUZZ_EXPECT(op.Run(nullptr) == result, kTarget, "a second Run gave another result");
  for (int k = 0; result == 0 && k < mesh.vertexCount; ++k) {
    op.GetUVforVertex(k, u, v);
    KOR_FUZZ_EXPECT(u == first[2 * static_cast<std::size_t>(k)] && v == first[2 * static_cast<std::size_t>(k) + 1],
                    kTarget, "a second Run moved vertex " + std::to_string(k));
  }
  return 0;
}
