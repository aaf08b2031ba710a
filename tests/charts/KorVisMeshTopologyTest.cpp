/*
 * Checks how KorVisMeshTopology reads the triangles of a face and links those that share an edge.
 * Expected links come from hand-written tables and from a slow pairwise scan, which is itself held
 * against the tables before random meshes rely on it. Further tests replace the host's
 * triangulator with one driven by namespace-level values, to feed in odd entries and failures. The
 * rest covers the copies handed to callers, which must start from a null pointer and are released
 * by the caller, and allocation failures during construction and copying.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <ostream>
#include <random>
#include <vector>

#include "charts/KorVisMeshTopology.h"
#include "charts/KorVisTriangle.h"
#include "platform/system/KorResult.h"
#include "tests/support/AllocationFaults.h"
#include "tests/support/SimpleFaces.h"

namespace {

using korvis_test::FaceRef;
using korvis_test::MakeTriangleFace;
using korvis_test::TriangulatorOverride;

// The topology hands out a new[] array that the caller must delete. The vector is filled before
// owned goes out of scope, so the result does not depend on that array.
std::vector<int> CopyIndices(const KorVisMeshTopology& topology) {
  int* out = nullptr;
  EXPECT_EQ(topology.GetTriangleIndices(&out), S_OK);
  const std::unique_ptr<int[]> owned(out);
  return std::vector<int>(out, out + 3 * topology.GetTriangleCount());
}

std::vector<int> CopyNeighbours(const KorVisMeshTopology& topology) {
  int* out = nullptr;
  EXPECT_EQ(topology.GetTriangleNeighbours(&out), S_OK);
  const std::unique_ptr<int[]> owned(out);
  return std::vector<int>(out, out + 3 * topology.GetTriangleCount());
}

// The plain scan over later triangles that the hashed pass must reproduce.
std::vector<int> ScanNeighbours(const std::vector<int>& vertices) {
  const int count = static_cast<int>(vertices.size() / 3);
  std::vector<std::unique_ptr<KorVisTriangle>> triangles;
  for (int t = 0; t < count; ++t) triangles.emplace_back(new KorVisTriangle(t, &vertices[3 * t]));
  for (int i = 0; i < count; ++i)
    for (int e = 0; e < 3; ++e) {
      // An earlier triangle may already have answered into this slot. With ThreeOnOneEdge,
      // triangle 0 links itself to triangle 1; without this skip, triangle 1 would go on to link
      // with triangle 2 and spoil the pair.
      if (triangles[i]->HasNeighbour(e) != 0) continue;
      const int edge[2] = {triangles[i]->GetVertex(e), triangles[i]->GetVertex((e + 1) % 3)};
      // Marks a boundary first, which stands if no later triangle holds the edge.
      triangles[i]->SetNeighbour(e, -1);
      for (int j = i + 1; j < count; ++j) {
        // The edge is matched in either direction: (1, 2) meets (2, 1) in ConsistentPair and (1,
        // 2) in SameOrientationPair, and both pairs are linked.
        const int f = triangles[j]->FindEdge(edge);
        if (f == -1) continue;
        triangles[i]->SetNeighbour(e, j);
        triangles[j]->SetNeighbour(f, i);
        break;
      }
    }
  std::vector<int> neighbours;
  for (const auto& triangle : triangles)
    for (int k = 0; k < 3; ++k) neighbours.push_back(triangle->GetNeighbour(k));
  return neighbours;
}

// Every slot resolved to a boundary or a triangle, and a triangle named in a
// slot names the first one back in one of its own.
void ExpectBuiltInvariants(const std::vector<int>& neighbours) {
  const int count = static_cast<int>(neighbours.size() / 3);
  for (int t = 0; t < count; ++t)
    for (int k = 0; k < 3; ++k) {
      const int j = neighbours[3 * t + k];
      // These two are fatal because j is used as an index below; a value out of range must end the
      // check before that.
      ASSERT_GE(j, -1);
      ASSERT_LT(j, count);
      if (j == -1) continue;
      // One slot naming t is enough. A triangle with a repeated vertex can name the same neighbour
      // from two slots while that neighbour answers in one, so counting slots on both sides would
      // be wrong.
      const bool back = neighbours[3 * j] == t || neighbours[3 * j + 1] == t || neighbours[3 * j + 2] == t;
      EXPECT_TRUE(back) << "triangle " << t << " slot " << k << " names " << j;
    }
}

// Both lists hold three entries per triangle. Neighbour slot k belongs to the edge from vertex k
// to vertex (k + 1) % 3, and -1 means a boundary.
struct NeighbourCase {
  const char* name;
  std::vector<int> vertices;
  std::vector<int> neighbours;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const NeighbourCase& c, std::ostream* os) { *os << c.name; }

class KorVisMeshTopologyCases : public testing::TestWithParam<NeighbourCase> {};

TEST_P(KorVisMeshTopologyCases, LinksAsTheScanDoes) {
  const NeighbourCase& c = GetParam();
  const FaceRef face = MakeTriangleFace(c.vertices);
  const KorVisMeshTopology topology(face.get());
  ASSERT_EQ(topology.GetTriangleCount(), static_cast<int>(c.vertices.size() / 3));
  EXPECT_EQ(CopyIndices(topology), c.vertices);
  EXPECT_EQ(CopyNeighbours(topology), c.neighbours);
  EXPECT_EQ(ScanNeighbours(c.vertices), c.neighbours);
}

// In ConsistentPair, slot 1 of triangle 0 is the edge (1, 2) and slot 0 of triangle 1 is (2, 1),
// which gives {-1, 1, -1} and {0, -1, -1}. In FourOnOneEdgePairUp, triangles 0 and 1 take each
// other, so 2 and 3 are left to pair up.
INSTANTIATE_TEST_SUITE_P(
    Meshes, KorVisMeshTopologyCases,
    testing::Values(NeighbourCase{"SingleTriangle", {0, 1, 2}, {-1, -1, -1}},
                    NeighbourCase{"ConsistentPair", {0, 1, 2, 2, 1, 3}, {-1, 1, -1, 0, -1, -1}},
                    NeighbourCase{"SameOrientationPair", {0, 1, 2, 1, 2, 3}, {-1, 1, -1, 0, -1, -1}},
                    NeighbourCase{"ThreeOnOneEdge", {4, 5, 0, 5, 4, 1, 4, 5, 2}, {1, -1, -1, 0, -1, -1, -1, -1, -1}},
                    NeighbourCase{"FourOnOneEdgePairUp",
                                  {4, 5, 0, 5, 4, 1, 4, 5, 2, 5, 4, 3},
                                  {1, -1, -1, 0, -1, -1, 3, -1, -1, 2, -1, -1}},
                    NeighbourCase{"SmallestLaterIndexWins",
                                  {0, 1, 2, 7, 8, 9, 1, 0, 3, 0, 1, 4},
                                  {2, -1, -1, -1, -1, -1, 0, -1, -1, -1, -1, -1}},
                    // (a, b, a): both of its (a, b) slots reach the next holder,
                    // which answers in its lowest slot only.
                    NeighbourCase{"RepeatedVertexTwoSlotsOnOnePair", {5, 6, 5, 6, 5, 7}, {1, 1, -1, 0, -1, -1}},
                    NeighbourCase{"AllOneVertex", {3, 3, 3, 3, 3, 3}, {1, 1, 1, 0, -1, -1}},
                    NeighbourCase{"NegativeVertexNumbers", {-1, -2, 0, -2, -1, 1}, {1, -1, -1, 0, -1, -1}}),
    [](const testing::TestParamInfo<NeighbourCase>& info) { return info.param.name; });

// Small vertex ranges make shared, non-manifold, repeated, reversed and
// degenerate triangles common.
std::vector<int> RandomMesh(std::mt19937& random) {
  const int vertexRange = 2 + static_cast<int>(random() % 6);
  const int count = 1 + static_cast<int>(random() % 24);
  std::uniform_int_distribution<int> vertex(-1, vertexRange - 1);
  std::vector<int> mesh;
  for (int t = 0; t < count; ++t) {
    const int earlier = t > 0 ? 3 * static_cast<int>(random() % static_cast<unsigned>(t)) : -1;
    // The first triangle has no earlier one to copy and is always drawn afresh. Later ones are
    // drawn afresh for the values 0 and 4.
    switch (earlier < 0 ? 0 : random() % 5) {
      case 1:  // the same triangle again
        // The braces copy the three values before insert runs, so it does no harm if the vector
        // reallocates while growing.
        mesh.insert(mesh.end(), {mesh[earlier], mesh[earlier + 1], mesh[earlier + 2]});
        break;
      case 2:  // reversed
        mesh.insert(mesh.end(), {mesh[earlier + 2], mesh[earlier + 1], mesh[earlier]});
        break;
      case 3:  // rotated
        mesh.insert(mesh.end(), {mesh[earlier + 1], mesh[earlier + 2], mesh[earlier]});
        break;
      default:
        mesh.insert(mesh.end(), {vertex(random), vertex(random), vertex(random)});
    }
  }
  return mesh;
}

TEST(KorVisMeshTopology, HashedPassEqualsTheScanOnRandomMeshes) {
  std::mt19937 random(20261222);
  for (int trial = 0; trial < 400; ++trial) {
    const std::vector<int> mesh = RandomMesh(random);
    const FaceRef face = MakeTriangleFace(mesh);
    const KorVisMeshTopology topology(face.get());
    const std::vector<int> neighbours = CopyNeighbours(topology);
    ASSERT_EQ(neighbours, ScanNeighbours(mesh)) << "trial " << trial;
    ExpectBuiltInvariants(neighbours);
  }
}

// Mostly distinct edges, three per triangle: twice what a closed mesh has, so
// the lookup must grow on the way.
TEST(KorVisMeshTopology, HashedPassEqualsTheScanOnSparselySharedEdges) {
  std::mt19937 random(99);
  std::uniform_int_distribution<int> vertex(0, 399);
  std::vector<int> mesh;
  // There are 2100 edge slots but 400 * 399 / 2 = 79800 possible pairs of different vertices, so
  // few edges meet twice.
  for (int k = 0; k < 3 * 700; ++k) mesh.push_back(vertex(random));
  const FaceRef face = MakeTriangleFace(mesh);
  const KorVisMeshTopology topology(face.get());
  const std::vector<int> neighbours = CopyNeighbours(topology);
  EXPECT_EQ(neighbours, ScanNeighbours(mesh));
  ExpectBuiltInvariants(neighbours);
}

TEST(KorVisMeshTopology, GridOfStripsIsManifold) {
  Kor3DFaceGP::Geometry geometry = korvis_test::GridGeometry(6, 5);
  geometry.triangles.clear();
  // The grid as one strip per row: the host's strip triangles, not plain ones.
  for (int j = 0; j < 5; ++j) {
    std::vector<int> strip;
    // A row of 6 cells has 7 vertices, hence the step of 7. Each strip alternates between row j +
    // 1 and row j and has 14 entries, which make 12 triangles; five strips give the 60 expected
    // below.
    for (int i = 0; i <= 6; ++i) strip.insert(strip.end(), {(j + 1) * 7 + i, j * 7 + i});
    geometry.strips.push_back(strip);
  }
  const FaceRef face = FaceRef::Adopt(new Kor3DFaceGP(std::move(geometry)));
  const KorVisMeshTopology topology(face.get());
  ASSERT_EQ(topology.GetTriangleCount(), 60);
  const std::vector<int> neighbours = CopyNeighbours(topology);
  EXPECT_EQ(neighbours, ScanNeighbours(CopyIndices(topology)));
  ExpectBuiltInvariants(neighbours);
  int boundary = 0;
  for (int n : neighbours) boundary += n == -1 ? 1 : 0;
  // The outline has 6 edges along two sides and 5 along the other two, 22 in all. The other 158 of
  // the 180 slots belong to 79 inner edges, each seen from both sides.
  EXPECT_EQ(boundary, 2 * (6 + 5));
}

// Entries of a host that answers from this table.
std::vector<unsigned int> hostEntries;
unsigned int hostCount = 0;
HRESULT hostResult = S_OK;
bool hostGivesArray = true;

// The count is reported independently of the table's length, and an array can be handed out
// together with a failing result. That lets a test combine answers that contradict each other.
HRESULT TableTriangulator(Kor3DFaceGP*, unsigned int& count, unsigned int** indices) {
  count = hostCount;
  if (hostGivesArray) {
    *indices = new unsigned int[hostEntries.size() + 1];
    for (std::size_t k = 0; k < hostEntries.size(); ++k) (*indices)[k] = hostEntries[k];
  }
  return hostResult;
}

// The table lives at namespace level because the triangulator is a plain function, so SetUp
// restores the defaults that an earlier test may have changed. The face is empty: triangles come
// from the table.
class KorVisMeshTopologyHost : public testing::Test {
 protected:
  void SetUp() override {
    hostEntries = {0, 3, 6};
    hostCount = 1;
    hostResult = S_OK;
    hostGivesArray = true;
  }
  TriangulatorOverride host{&TableTriangulator};
  FaceRef face = MakeTriangleFace({});
};

TEST_F(KorVisMeshTopologyHost, EntriesArePositionsDividedBySignedTruncation) {
  // 0xFFFFFFFD is -3 and 0xFFFFFFFE is -2 as signed entries.
  hostEntries = {0, 3, 6, 4, 0xFFFFFFFDu, 0xFFFFFFFEu};
  hostCount = 2;
  const KorVisMeshTopology topology(face.get());
  // Each entry is divided by 3 as a signed number, rounding toward zero: 4 gives 1, -3 gives -1
  // and -2 gives 0. Unsigned division would turn 0xFFFFFFFD into 1431655764, and rounding down
  // would turn -2 into -1.
  EXPECT_EQ(CopyIndices(topology), (std::vector<int>{0, 1, 2, 1, -1, 0}));
}

struct FailingHost {
  const char* name;
  HRESULT result;
  // 0x80000000 is one more than the largest int. The table still holds three entries in that case,
  // so the count must be refused before it is used to read the array.
  unsigned int count;
  bool givesArray;
};

// Each must leave an empty topology (any array handed out is still released).
const FailingHost kFailingHosts[] = {
    {"Fails", E_FAIL, 1, true},
    {"FailsWithoutArray", E_FAIL, 1, false},
    {"ZeroCount", S_OK, 0, true},
    {"NoArray", S_OK, 1, false},
    {"CountBeyondIntIndexing", S_OK, 0x80000000u, true},
};

TEST_F(KorVisMeshTopologyHost, HostFailuresGiveAnEmptyTopology) {
  for (const FailingHost& failing : kFailingHosts) {
    SCOPED_TRACE(failing.name);
    hostResult = failing.result;
    hostCount = failing.count;
    hostGivesArray = failing.givesArray;
    const KorVisMeshTopology topology(face.get());
    EXPECT_EQ(topology.GetTriangleCount(), 0);
    int* out = nullptr;
    EXPECT_EQ(topology.GetTriangleIndices(&out), E_UNEXPECTED);
    EXPECT_EQ(topology.GetTriangleNeighbours(&out), E_UNEXPECTED);
    EXPECT_EQ(out, nullptr);
  }
}

TEST(KorVisMeshTopology, NullFaceGivesAnEmptyTopologyWhateverThePointer) {
  const KorVisMeshTopology topology(nullptr);
  EXPECT_EQ(topology.GetTriangleCount(), 0);
  int sentinel = 0;
  int* out = &sentinel;
  // The missing face is reported before the pointer is looked at. On a topology that has
  // triangles, the same occupied or null pointer gives E_INVALIDARG.
  EXPECT_EQ(topology.GetTriangleIndices(&out), E_UNEXPECTED);
  EXPECT_EQ(topology.GetTriangleNeighbours(&out), E_UNEXPECTED);
  EXPECT_EQ(out, &sentinel);
  EXPECT_EQ(topology.GetTriangleIndices(nullptr), E_UNEXPECTED);
}

TEST(KorVisMeshTopology, CopiesRefuseAnOccupiedOrMissingTarget) {
  const FaceRef face = MakeTriangleFace({0, 1, 2});
  const KorVisMeshTopology topology(face.get());
  int sentinel = 0;
  int* out = &sentinel;
  // Refusing a non-null target keeps an array the caller may still own from being overwritten and
  // lost.
  EXPECT_EQ(topology.GetTriangleIndices(&out), E_INVALIDARG);
  EXPECT_EQ(topology.GetTriangleNeighbours(&out), E_INVALIDARG);
  EXPECT_EQ(out, &sentinel);
  EXPECT_EQ(topology.GetTriangleIndices(nullptr), E_INVALIDARG);
  EXPECT_EQ(topology.GetTriangleNeighbours(nullptr), E_INVALIDARG);
}

TEST(KorVisMeshTopology, CopiesOutliveTheTopology) {
  int* indices = nullptr;
  int* neighbours = nullptr;
  {
    const FaceRef face = MakeTriangleFace({0, 1, 2, 2, 1, 3});
    const KorVisMeshTopology topology(face.get());
    ASSERT_EQ(topology.GetTriangleIndices(&indices), S_OK);
    ASSERT_EQ(topology.GetTriangleNeighbours(&neighbours), S_OK);
  }
  const std::unique_ptr<int[]> ownedIndices(indices);
  const std::unique_ptr<int[]> ownedNeighbours(neighbours);
  EXPECT_EQ(std::vector<int>(indices, indices + 6), (std::vector<int>{0, 1, 2, 2, 1, 3}));
  EXPECT_EQ(std::vector<int>(neighbours, neighbours + 6), (std::vector<int>{-1, 1, -1, 0, -1, -1}));
}

// Every allocation of the construction failing in turn: the exception passes
// through and nothing is leaked (the sanitizer build checks leaks).
TEST(KorVisMeshTopology, AllocationFailureAtAnyPointReleasesEverything) {
  const FaceRef face = MakeTriangleFace({0, 1, 2, 2, 1, 3, 3, 1, 4, 4, 1, 5, 5, 1, 0});
  // The loop has no upper limit: it ends when n exceeds the number of allocations construction
  // makes and the fault no longer fires. In each earlier round the failure must reach the caller
  // as bad_alloc and not be swallowed.
  for (std::size_t n = 1;; ++n) {
    bool threw = false;
    {
      korvis_test::AllocationFault fault(n);
      try {
        const KorVisMeshTopology topology(face.get());
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      if (!fault.Fired()) break;
    }
    EXPECT_TRUE(threw) << "allocation " << n;
  }
}

TEST(KorVisMeshTopology, CopyAllocationFailurePropagatesAndLeavesTheTargetNull) {
  const FaceRef face = MakeTriangleFace({0, 1, 2});
  const KorVisMeshTopology topology(face.get());
  int* out = nullptr;
  // Declared after the face and the topology, so that their allocations are not counted and the
  // first one to fail belongs to the copy.
  korvis_test::AllocationFault fault(1);
  EXPECT_THROW(topology.GetTriangleNeighbours(&out), std::bad_alloc);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
