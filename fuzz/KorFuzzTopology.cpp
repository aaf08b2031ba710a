#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "charts/KorVisMeshTopology.h"
#include "fuzz/KorFuzzCheck.h"
#include "fuzz/KorFuzzInput.h"
#include "fuzz/KorFuzzTargets.h"
#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/KorRef.h"

namespace {

constexpr const char* kTarget = "topology";

// Above this count the quadratic reference scan would slow the fuzzer down.
constexpr std::size_t kReferenceLimit = 600;

// A face whose plain triangles, strips and fans come from the bytes:
// each record starts with a kind byte and a length byte. The plain triangle
// array may end with one or two loose numbers.
Kor3DFaceGP::Geometry ReadGeometry(KorFuzzInput& input) {
  Kor3DFaceGP::Geometry geometry;
  const unsigned vertexCount = input.Below(40);
  for (unsigned k = 0; k < 3 * vertexCount; ++k) geometry.vertices.push_back(static_cast<float>(k % 7));
  while (!input.Empty()) {
    const unsigned kind = input.Below(3);
    const unsigned length = input.Below(24);
    std::vector<int> run;
    for (unsigned k = 0; k < length && !input.Empty(); ++k) run.push_back(input.VertexNumber());
    if (kind == 0)
      geometry.triangles.insert(geometry.triangles.end(), run.begin(), run.end());
    else if (kind == 1)
      geometry.strips.push_back(run);
    else
      geometry.fans.push_back(run);
  }
  return geometry;
}

// A vertex number as the topology sees it: the host hands out 3n modulo
// 2^32 and the topology divides the entry, read as signed, by 3.
int HostVertexNumber(int vertex) {
  const auto position = static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(vertex) * 3));
  return static_cast<std::int32_t>(position) / 3;
}

// The simple triangles in the host's order: plain triangles, then strips
// (odd triangles with their first two corners exchanged), then fans.
std::vector<int> ExpectedTriangles(const Kor3DFaceGP::Geometry& geometry) {
  std::vector<int> corners;
  const std::size_t plain = geometry.triangles.size() / 3 * 3;
  for (std::size_t k = 0; k < plain; ++k) corners.push_back(HostVertexNumber(geometry.triangles[k]));
  for (const std::vector<int>& strip : geometry.strips)
    for (std::size_t i = 0; i + 2 < strip.size(); ++i) {
      const int first = strip[i % 2 == 0 ? i : i + 1];
      const int second = strip[i % 2 == 0 ? i + 1 : i];
      corners.insert(corners.end(),
                     {HostVertexNumber(first), HostVertexNumber(second), HostVertexNumber(strip[i + 2])});
    }
  for (const std::vector<int>& fan : geometry.fans)
    for (std::size_t i = 0; i + 2 < fan.size(); ++i)
      corners.insert(corners.end(),
                     {HostVertexNumber(fan[0]), HostVertexNumber(fan[i + 1]), HostVertexNumber(fan[i + 2])});
  return corners;
}

// The slot of triangle v's edge joining a and b, either way round, lowest
// slot first; -1 if none.
int FindEdge(const int* v, int a, int b) {
  if ((a == v[0] && b == v[1]) || (a == v[1] && b == v[0])) return 0;
  if ((a == v[1] && b == v[2]) || (a == v[2] && b == v[1])) return 1;
  if ((a == v[0] && b == v[2]) || (a == v[2] && b == v[0])) return 2;
  return -1;
}

// The plain neighbour pass: every unresolved slot, in index order, links to
// the first later triangle holding the same edge.
std::vector<int> ReferenceNeighbours(const std::vector<int>& corners) {
  const std::size_t count = corners.size() / 3;
  std::vector<int> links(corners.size(), -2);
  for (std::size_t t = 0; t < count; ++t)
    for (std::size_t e = 0; e < 3; ++e) {
      if (links[3 * t + e] != -2) continue;
      const int a = corners[3 * t + e];
      const int b = corners[3 * t + (e + 1) % 3];
      links[3 * t + e] = -1;
      for (std::size_t u = t + 1; u < count; ++u) {
        const int f = FindEdge(&corners[3 * u], a, b);
        if (f < 0) continue;
        links[3 * t + e] = static_cast<int>(u);
        links[3 * u + static_cast<std::size_t>(f)] = static_cast<int>(t);
        break;
      }
    }
  return links;
}

std::string Slot(std::size_t t, std::size_t e) {
  return "triangle " + std::to_string(t) + " slot " + std::to_string(e);
}

void CheckNeighbours(const std::vector<int>& corners, const int* neighbours) {
  const std::size_t count = corners.size() / 3;
  for (std::size_t t = 0; t < count; ++t)
    for (std::size_t e = 0; e < 3; ++e) {
      const int n = neighbours[3 * t + e];
      KOR_FUZZ_EXPECT(n == -1 || (n >= 0 && static_cast<std::size_t>(n) < count), kTarget,
                      Slot(t, e) + " holds " + std::to_string(n) + ", neither -1 nor a triangle");
      if (n < 0) continue;
      const auto u = static_cast<std::size_t>(n);
      KOR_FUZZ_EXPECT(u != t, kTarget, Slot(t, e) + " names its own triangle");
      const int a = corners[3 * t + e];
      const int b = corners[3 * t + (e + 1) % 3];
      const int f = FindEdge(&corners[3 * u], a, b);
      KOR_FUZZ_EXPECT(f >= 0, kTarget, Slot(t, e) + " names triangle " + std::to_string(n) + ", which lacks the edge");
      bool mutual = false;
      for (std::size_t g = 0; g < 3; ++g) mutual = mutual || neighbours[3 * u + g] == static_cast<int>(t);
      KOR_FUZZ_EXPECT(mutual, kTarget,
                      Slot(t, e) + " names triangle " + std::to_string(n) + ", which does not name it back");
    }
}

}  // namespace

int KorFuzzTopology(const std::uint8_t* data, std::size_t size) {
  KorFuzzInput input(data, size);
  Kor3DFaceGP::Geometry geometry = ReadGeometry(input);
  const std::vector<int> corners = ExpectedTriangles(geometry);
  const KorRef<Kor3DFaceGP> gp = KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(std::move(geometry)));

  const KorVisMeshTopology topology(gp.get());
  KOR_FUZZ_EXPECT(gp->GetRefCount() == 1, kTarget, "the topology kept a reference on the face");
  const std::size_t count = corners.size() / 3;
  KOR_FUZZ_EXPECT(
      topology.GetTriangleCount() == static_cast<int>(count), kTarget,
      "triangle count " + std::to_string(topology.GetTriangleCount()) + ", the face has " + std::to_string(count));

  int* indices = nullptr;
  int* neighbours = nullptr;
  const HRESULT indexResult = topology.GetTriangleIndices(&indices);
  const std::unique_ptr<int[]> ownedIndices(indices);
  const HRESULT neighbourResult = topology.GetTriangleNeighbours(&neighbours);
  const std::unique_ptr<int[]> ownedNeighbours(neighbours);
  if (count == 0) {
    KOR_FUZZ_EXPECT(
        indexResult == E_UNEXPECTED && neighbourResult == E_UNEXPECTED && indices == nullptr && neighbours == nullptr,
        kTarget, "an empty topology handed out arrays");
    return 0;
  }
  KOR_FUZZ_EXPECT(indexResult == S_OK && neighbourResult == S_OK && indices != nullptr && neighbours != nullptr,
                  kTarget, "a copy operation failed on a built topology");

  // A second copy into a filled pointer must be refused and leave it alone.
  int* filled = indices;
  KOR_FUZZ_EXPECT(topology.GetTriangleIndices(&filled) == E_INVALIDARG && filled == indices, kTarget,
                  "GetTriangleIndices accepted a non-null target");

  for (std::size_t k = 0; k < corners.size(); ++k)
    KOR_FUZZ_EXPECT(indices[k] == corners[k], kTarget,
                    "index " + std::to_string(k) + " is " + std::to_string(indices[k]) + ", the face gives " +
                        std::to_string(corners[k]));
  CheckNeighbours(corners, neighbours);

  if (count <= kReferenceLimit) {
    const std::vector<int> expected = ReferenceNeighbours(corners);
    for (std::size_t k = 0; k < expected.size(); ++k)
      KOR_FUZZ_EXPECT(neighbours[k] == expected[k], kTarget,
                      Slot(k / 3, k % 3) + " holds " + std::to_string(neighbours[k]) + ", the plain scan gives " +
                          std::to_string(expected[k]));
  }
  return 0;
}
