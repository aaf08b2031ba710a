/*
 * Checks KorFaceJoin's answer for two adjoining faces against KorFaceTopology run on the triangles
 * of both together. Each mesh is cut at random into disk faces, six times over, and the join is
 * built from the resulting owner array. Every pair of faces that meet at an edge is then asked
 * once a round, in both directions. The answer must be the joined face's number of boundary loops
 * where that face is a disk, and -1 where it is not.
 */
#include "tools/faces/KorFaceJoin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/PlainMeshes.h"
#include "tools/faces/KorFaceMesh.h"
#include "tools/faces/KorFaceTopology.h"

namespace {

using korvis_test::TestMesh;

// Random faces over a mesh: regions grown from random seeds to random sizes,
// each kept only where it is a disk, and every triangle left over a face of
// its own; owner numbers them.
std::vector<std::vector<int>> RandomDisks(const KorFaceMesh& mesh, std::mt19937& random, std::vector<int>& owner) {
  const int count = mesh.TriangleCount();
  owner.assign(static_cast<std::size_t>(count), -1);
  std::vector<std::vector<int>> faces;
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int t = 0; t < count; ++t) order[static_cast<std::size_t>(t)] = t;
  std::shuffle(order.begin(), order.end(), random);
  // Every triangle earlier in the order already has a face, so those given back below are still to
  // come as seeds and none ends without an owner.
  for (int seed : order) {
    if (owner[static_cast<std::size_t>(seed)] >= 0) continue;
    const int face = static_cast<int>(faces.size());
    const std::size_t limit = 1 + random() % 60;
    std::vector<int> region{seed};
    owner[static_cast<std::size_t>(seed)] = face;
    // The region is its own breadth-first queue. A triangle gets its owner as it is pushed, so it
    // cannot enter twice, and both loops stop at the limit of 1 to 60 triangles.
    for (std::size_t i = 0; i < region.size() && region.size() < limit; ++i) {
      for (int k = 0; k < 3 && region.size() < limit; ++k) {
        const int n = mesh.Neighbour(region[i], k);
        if (n < 0 || owner[static_cast<std::size_t>(n)] >= 0) continue;
        owner[static_cast<std::size_t>(n)] = face;
        region.push_back(n);
      }
    }
    std::sort(region.begin(), region.end());
    if (KorFaceTopology(mesh, region).GetVerdict() != KorFaceTopology::Verdict::Disk) {
      // Give all but the seed back; they seed faces of their own later.
      for (int t : region) owner[static_cast<std::size_t>(t)] = -1;
      owner[static_cast<std::size_t>(seed)] = face;
      region = {seed};
    }
    // Half the larger ones lose an inner triangle, a hole that a face of
    // one triangle then fills.
    std::vector<int> inner;
    // An inner triangle has a neighbour across all three edges, each in this same face.
    for (int t : region) {
      bool enclosed = true;
      for (int k = 0; k < 3; ++k)
        enclosed =
            enclosed && mesh.Neighbour(t, k) >= 0 && owner[static_cast<std::size_t>(mesh.Neighbour(t, k))] == face;
      if (enclosed) inner.push_back(t);
    }
    if (region.size() >= 12 && !inner.empty() && random() % 2 == 0) {
      const int hole = inner[random() % inner.size()];
      std::vector<int> rest;
      for (int t : region)
        if (t != hole) rest.push_back(t);
      if (KorFaceTopology(mesh, rest).GetVerdict() == KorFaceTopology::Verdict::Disk) {
        region = std::move(rest);
        // The hole's number is face + 1, so the region must be pushed first and the hole right
        // after it. With face 4, the region lands at index 4 and the hole at 5, and the next seed
        // starts face 6.
        owner[static_cast<std::size_t>(hole)] = face + 1;
        faces.push_back(std::move(region));
        faces.push_back({hole});
        continue;
      }
    }
    faces.push_back(std::move(region));
  }
  return faces;
}

struct Case {
  std::string name;
  TestMesh mesh;
};

std::vector<Case> Cases() {
  return {{"grid", korvis_test::Grid(10, 10)},
          {"seamed_grid", korvis_test::SeamedGrid(10, 10, 4, 7)},
          {"sphere", korvis_test::IcoSphere(2)},
          {"torus", korvis_test::QuadTorus(14, 8)},
          {"band", korvis_test::Band(2.0, 16)},
          {"moebius", korvis_test::Moebius(24)},
          {"cylinder", korvis_test::CylinderPatch(16, 6, 330.0)}};
}

TEST(KorFaceJoinTest, AnswersAsTheWholeJoinedFacesTopologyOnRandomDisks) {
  for (const Case& c : Cases()) {
    const std::vector<float> positions = c.mesh.Positions();
    const KorFaceMesh mesh(positions, c.mesh.triangles, c.mesh.Seams(), 30.0);
    // Seeded anew for each mesh, so the numbers a case draws do not depend on the cases before it.
    std::mt19937 random(7);
    int disks = 0, refused = 0;
    for (int round = 0; round < 6; ++round) {
      std::vector<int> owner;
      const std::vector<std::vector<int>> faces = RandomDisks(mesh, random, owner);
      std::vector<int> loops;
      // Indexed by face number, like the faces themselves.
      for (const auto& face : faces) loops.push_back(KorFaceTopology(mesh, face).GetBoundaryLoopCount());
      const KorFaceJoin join(mesh, owner);
      std::set<std::pair<int, int>> asked;
      for (int t = 0; t < mesh.TriangleCount(); ++t) {
        for (int k = 0; k < 3; ++k) {
          // Neighbours across any edge, seams and sharp edges included.
          const int edge = mesh.EdgeOf(t, k);
          // An edge lists the slots of the triangles on it, three slots to a triangle, so slot 17
          // belongs to triangle 5. The list may hold t itself, which the test for a == b drops.
          for (int i = mesh.EdgeBegin(edge); i < mesh.EdgeEnd(edge); ++i) {
            const int a = owner[static_cast<std::size_t>(t)], b = owner[static_cast<std::size_t>(mesh.EdgeSlot(i) / 3)];
            // The pair is kept lower number first: faces 5 and 2 are met from either side but
            // stored as (2, 5) both times.
            if (a == b || !asked.insert({std::min(a, b), std::max(a, b)}).second) continue;
            std::vector<int> joined = faces[static_cast<std::size_t>(a)];
            joined.insert(joined.end(), faces[static_cast<std::size_t>(b)].begin(),
                          faces[static_cast<std::size_t>(b)].end());
            std::sort(joined.begin(), joined.end());
            const KorFaceTopology whole(mesh, joined);
            const int expected =
                whole.GetVerdict() == KorFaceTopology::Verdict::Disk ? whole.GetBoundaryLoopCount() : -1;
            // Either face may be the one walked.
            for (const auto& [small, large] : {std::pair{a, b}, std::pair{b, a}}) {
              // small and large name the roles, not the sizes: only the first face's triangles are
              // handed over, the other is known by its number and loop count.
              EXPECT_EQ(join.JoinedLoops(faces[static_cast<std::size_t>(small)], small,
                                         loops[static_cast<std::size_t>(small)], large,
                                         loops[static_cast<std::size_t>(large)]),
                        expected)
                  << c.name << " round " << round << " faces " << small << " into " << large;
            }
            (expected < 0 ? refused : disks) += 1;
          }
        }
      }
    }
    // Both answers occur, or the case shows nothing.
    EXPECT_GT(disks, 0) << c.name;
    // Counted over all six rounds of a mesh, so a single round may lack one of the answers.
    EXPECT_GT(refused, 0) << c.name;
  }
}

}  // namespace
