/*
 * Flattens a face's plain triangles, strips and fans into one array of corner positions. The
 * public call goes through an exchangeable function pointer, by default Triangulate, which fetches
 * the runs from the GP, counts the triangles to size the array once, and then writes them. The
 * pointer is one for the whole process and has no lock, so it must not be exchanged while another
 * thread triangulates.
 */
#include "platform/vis/KorVisMeshServices.h"

#include <cstdint>
#include <memory>

#include "platform/vis/Kor3DFaceGP.h"

namespace {

struct FaceRuns {
  const int* triangles = nullptr;
  int triangleCount = 0;
  const int* strips = nullptr;
  int stripCount = 0;
  const int* stripLengths = nullptr;
  const int* fans = nullptr;
  int fanCount = 0;
  const int* fanLengths = nullptr;
};

// A run of n vertices gives n - 2 triangles, and none below three: lengths 5, 3 and 2 add 3 + 1 +
// 0. The 64-bit sum leaves the size limit to the caller.
std::uint64_t CountTriangles(const FaceRuns& runs) {
  std::uint64_t count = runs.triangleCount > 0 ? static_cast<std::uint64_t>(runs.triangleCount) : 0;
  for (int k = 0; k < runs.stripCount; ++k)
    if (runs.stripLengths[k] > 2) count += static_cast<std::uint64_t>(runs.stripLengths[k] - 2);
  for (int k = 0; k < runs.fanCount; ++k)
    if (runs.fanLengths[k] > 2) count += static_cast<std::uint64_t>(runs.fanLengths[k] - 2);
  return count;
}

class TriangleWriter {
 public:
  explicit TriangleWriter(unsigned int* out) : out_(out) {}
  void Add(int a, int b, int c) {
    *out_++ = Position(a);
    *out_++ = Position(b);
    *out_++ = Position(c);
  }

 private:
  // The x position of a vertex, kept modulo 2^32 like the host's entries.
  static unsigned int Position(int vertex) {
    // Widened before multiplying, as signed int overflow is undefined; vertex -1 becomes
    // 4294967293.
    return static_cast<unsigned int>(static_cast<std::uint64_t>(static_cast<std::int64_t>(vertex) * 3));
  }
  unsigned int* out_;
};

HRESULT Triangulate(Kor3DFaceGP* face, unsigned int& count, unsigned int** indices) {
  if (face == nullptr || indices == nullptr) return E_INVALIDARG;
  FaceRuns runs;
  face->GetGeometry(nullptr, nullptr, nullptr, nullptr, nullptr, &runs.triangles, &runs.triangleCount, &runs.strips,
                    &runs.stripCount, &runs.stripLengths, &runs.fans, &runs.fanCount, &runs.fanLengths);
  const std::uint64_t total = CountTriangles(runs);
  // Keeps 3 * total within int, so at most 715827882 triangles; count and *indices are not written
  // on this failure.
  if (total > 0x7fffffffu / 3) return E_OUTOFMEMORY;
  count = static_cast<unsigned int>(total);
  *indices = nullptr;
  if (total == 0) return S_OK;

  std::unique_ptr<unsigned int[]> array(new unsigned int[3 * total]);
  TriangleWriter writer(array.get());
  for (int t = 0; t < runs.triangleCount; ++t)
    writer.Add(runs.triangles[3 * t], runs.triangles[3 * t + 1], runs.triangles[3 * t + 2]);
  // The step adds length k before k moves on, also for runs too short for a triangle. Strip 4, 5,
  // 6, 7 gives (4, 5, 6) and (6, 5, 7).
  for (int k = 0; k < runs.stripCount; runs.strips += runs.stripLengths[k], ++k)
    for (int i = 0; i + 2 < runs.stripLengths[k]; ++i) {
      const int* s = runs.strips + i;
      if (i % 2 == 0)
        writer.Add(s[0], s[1], s[2]);
      else
        writer.Add(s[1], s[0], s[2]);
    }
  // Fan 4, 5, 6, 7 gives (4, 5, 6) and (4, 6, 7).
  for (int k = 0; k < runs.fanCount; runs.fans += runs.fanLengths[k], ++k)
    for (int i = 0; i + 2 < runs.fanLengths[k]; ++i) writer.Add(runs.fans[0], runs.fans[i + 1], runs.fans[i + 2]);
  *indices = array.release();
  return S_OK;
}

KorVisMeshServices::Triangulator& CurrentTriangulator() {
  static KorVisMeshServices::Triangulator triangulator = &Triangulate;
  return triangulator;
}

}  // namespace

HRESULT KorVisMeshServices::TransformFaceIntoSimpleTriangles(Kor3DFaceGP* face, unsigned int& count,
                                                             unsigned int** indices) {
  return CurrentTriangulator()(face, count, indices);
}

KorVisMeshServices::Triangulator KorVisMeshServices::SetTriangulator(Triangulator triangulator) {
  Triangulator previous = CurrentTriangulator();
  CurrentTriangulator() = triangulator != nullptr ? triangulator : &Triangulate;
  return previous;
}
