#include "charts/KorVisMeshTopology.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "charts/KorVisTriangle.h"
#include "platform/vis/KorVisMeshServices.h"

namespace {

// Above this count, 3 ints per triangle no longer fit the int-indexed arrays
// the copy operations hand out.
constexpr unsigned int kMaxTriangleCount = INT_MAX / 3;

// The unordered vertex pair of an edge: orientation must not matter.
std::uint64_t EdgeKey(int a, int b) {
  const std::uint32_t low = static_cast<std::uint32_t>(std::min(a, b));
  const std::uint32_t high = static_cast<std::uint32_t>(std::max(a, b));
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

// The same tests, in the same order, as KorVisTriangle::FindEdge, on a
// triangle's three vertex numbers.
int LowestSlot(const int* v, int a, int b) {
  if ((a == v[0] && b == v[1]) || (a == v[1] && b == v[0])) return 0;
  if ((a == v[1] && b == v[2]) || (a == v[2] && b == v[1])) return 1;
  if ((a == v[0] && b == v[2]) || (a == v[2] && b == v[0])) return 2;
  return -1;
}

std::uint64_t Mix(std::uint64_t key) {
  key ^= key >> 30;
  key *= 0xbf58476d1ce4e5b9ull;
  key ^= key >> 27;
  key *= 0x94d049bb133111ebull;
  key ^= key >> 31;
  return key;
}

// Open-addressing map from an edge's vertex pair to the last triangle seen
// holding it, kept as the number 3t + e of that triangle's lowest slot on the
// pair, from which the pair itself can be read back. Each entry also keeps 32
// bits of the pair's hash, so that a probe rarely reads a triangle that holds
// another pair; at 8 bytes an entry the table of a large mesh stays small.
class LastHolderTable {
 public:
  LastHolderTable(const int* triangleVertices, std::size_t expectedKeys) : vertices_(triangleVertices) {
    std::size_t capacity = 16;
    while (capacity / 4 * 3 < expectedKeys) capacity *= 2;
    Allocate(capacity);
  }

  // Records `slot` as the last holder of `key` and returns the slot number of
  // the previous holder, -1 for a pair not seen before.
  int Exchange(std::uint64_t key, int slot) {
    if (size_ >= limit_) Grow();
    const std::uint64_t hash = Mix(key);
    const std::uint32_t check = static_cast<std::uint32_t>(hash >> 32);
    std::size_t i = static_cast<std::size_t>(hash) & mask_;
    for (; entries_[i].slot != -1; i = (i + 1) & mask_) {
      Entry& entry = entries_[i];
      if (entry.check != check || KeyOf(entry.slot) != key) continue;
      const int previous = entry.slot;
      entry.slot = slot;
      return previous;
    }
    entries_[i] = Entry{check, slot};
    ++size_;
    return -1;
  }

  // Starts loading the entry a later Exchange of key will probe first.
  void Prefetch(std::uint64_t key) const { __builtin_prefetch(&entries_[static_cast<std::size_t>(Mix(key)) & mask_]); }

 private:
  struct Entry {
    std::uint32_t check = 0;
    int slot = -1;
  };

  std::uint64_t KeyOf(int slot) const {
    const int* v = vertices_ + (slot - slot % 3);
    const int e = slot % 3;
    return EdgeKey(v[e], v[(e + 1) % 3]);
  }

  void Allocate(std::size_t capacity) {
    entries_.reset(new Entry[capacity]);
    mask_ = capacity - 1;
    limit_ = capacity / 4 * 3;
    size_ = 0;
  }

  void Grow() {
    const std::unique_ptr<Entry[]> old(entries_.release());
    const std::size_t oldCapacity = mask_ + 1;
    Allocate(2 * oldCapacity);
    for (std::size_t k = 0; k < oldCapacity; ++k) {
      if (old[k].slot == -1) continue;
      std::size_t i = static_cast<std::size_t>(Mix(KeyOf(old[k].slot))) & mask_;
      while (entries_[i].slot != -1) i = (i + 1) & mask_;
      entries_[i] = old[k];
      ++size_;
    }
  }

  const int* vertices_;
  std::size_t mask_ = 0;
  std::size_t limit_ = 0;
  std::size_t size_ = 0;
  std::unique_ptr<Entry[]> entries_;
};

// How many triangles ahead the neighbour pass asks for its table entries.
constexpr int kPrefetchDistance = 16;

}  // namespace

KorVisMeshTopology::KorVisMeshTopology(Kor3DFaceGP* gp) : triangleCount(0), triangleIndices(nullptr) {
  if (gp == nullptr) return;
  unsigned int count = 0;
  unsigned int* indices = nullptr;
  const HRESULT result = KorVisMeshServices::TransformFaceIntoSimpleTriangles(gp, count, &indices);
  std::unique_ptr<unsigned int[]> hostIndices(indices);
  if (result < 0 || count == 0 || indices == nullptr || count > kMaxTriangleCount) return;

  try {
    const std::size_t entries = 3 * static_cast<std::size_t>(count);
    triangleCount = static_cast<int>(count);
    triangleIndices = new int[entries];
    for (std::size_t k = 0; k < entries; ++k) triangleIndices[k] = static_cast<std::int32_t>(hostIndices[k]) / 3;
    hostIndices.reset();

    for (int t = 0; t < triangleCount; ++t) {
      std::unique_ptr<KorVisTriangle> triangle(new KorVisTriangle(t, triangleIndices + 3 * t));
      triangles.Append(triangle.get());
      triangle.release();
    }
    LinkNeighbours();
  } catch (...) {
    Release();
    throw;
  }
}

KorVisMeshTopology::~KorVisMeshTopology() { Release(); }

void KorVisMeshTopology::Release() {
  for (int t = 0; t < triangles.Size(); ++t) delete triangles[t];
  triangles.RemoveAll();
  delete[] triangleIndices;
  triangleIndices = nullptr;
  triangleCount = 0;
}

// Gives the links of a scan that, for each unresolved slot in index order,
// takes the first later triangle holding the same vertex pair. Per vertex
// pair, that scan links each holder's still unresolved slots to the next
// holder in index order (into the next holder's lowest slot for the pair), so
// it suffices to remember the last holder of every pair seen so far.
void KorVisMeshTopology::LinkNeighbours() {
  const std::size_t slots = 3 * static_cast<std::size_t>(triangleCount);
  std::unique_ptr<int[]> links(new int[slots]);
  std::fill(links.get(), links.get() + slots, -2);
  // A closed manifold mesh has 1.5 edges per triangle; others make the
  // table grow.
  LastHolderTable lastHolder(triangleIndices, slots / 2 + 16);

  for (int t = 0; t < triangleCount; ++t) {
    if (t + kPrefetchDistance < triangleCount) {
      const int* ahead = triangleIndices + 3 * static_cast<std::size_t>(t + kPrefetchDistance);
      for (int e = 0; e < 3; ++e) lastHolder.Prefetch(EdgeKey(ahead[e], ahead[(e + 1) % 3]));
    }
    const int* vertices = triangleIndices + 3 * static_cast<std::size_t>(t);
    for (int e = 0; e < 3; ++e) {
      const int a = vertices[e];
      const int b = vertices[(e + 1) % 3];
      // A further slot on the same pair waits for the next holder.
      if (LowestSlot(vertices, a, b) != e) continue;
      const std::uint64_t key = EdgeKey(a, b);
      const int previousSlot = lastHolder.Exchange(key, 3 * t + e);
      if (previousSlot >= 0) {
        const int holder = previousSlot / 3;
        const int* previous = triangleIndices + 3 * static_cast<std::size_t>(holder);
        int* previousLinks = links.get() + 3 * static_cast<std::size_t>(holder);
        for (int f = 0; f < 3; ++f) {
          if (previousLinks[f] != -2 || EdgeKey(previous[f], previous[(f + 1) % 3]) != key) continue;
          previousLinks[f] = t;
          links[3 * static_cast<std::size_t>(t) + static_cast<std::size_t>(e)] = holder;
        }
      }
    }
  }

  for (int t = 0; t < triangleCount; ++t) {
    KorVisTriangle* triangle = triangles[t];
    for (int k = 0; k < 3; ++k) {
      const int link = links[3 * static_cast<std::size_t>(t) + static_cast<std::size_t>(k)];
      triangle->SetNeighbour(k, link == -2 ? -1 : link);
    }
  }
}

int KorVisMeshTopology::GetTriangleCount() const { return triangleCount; }

HRESULT KorVisMeshTopology::GetTriangleIndices(int** out) const {
  const HRESULT check = CheckCopyTarget(out);
  if (check != S_OK) return check;
  const std::size_t entries = 3 * static_cast<std::size_t>(triangleCount);
  *out = new int[entries];
  std::copy(triangleIndices, triangleIndices + entries, *out);
  return S_OK;
}

HRESULT KorVisMeshTopology::GetTriangleNeighbours(int** out) const {
  const HRESULT check = CheckCopyTarget(out);
  if (check != S_OK) return check;
  int* array = new int[3 * static_cast<std::size_t>(triangleCount)];
  *out = array;
  for (int t = 0; t < triangleCount; ++t) {
    const KorVisTriangle* triangle = triangles[t];
    for (int k = 0; k < 3; ++k) *array++ = triangle->GetNeighbour(k);
  }
  return S_OK;
}

// The count is tested before the pointer, so an empty topology answers
// E_UNEXPECTED whatever it is given. A null out has nowhere to put the array.
HRESULT KorVisMeshTopology::CheckCopyTarget(int** out) const {
  if (triangleCount == 0) return E_UNEXPECTED;
  if (out == nullptr || *out != nullptr) return E_INVALIDARG;
  return S_OK;
}
