/*
 * Pins down the slot rules of KorVisTriangle: three vertex numbers and three neighbour slots per
 * triangle, with slot k standing for the edge between vertex k and vertex (k + 1) % 3. A slot
 * reads -2 until it is set, -1 once it is marked as boundary, and otherwise holds the neighbour's
 * number. The table-driven test at the end runs FindEdge over the rows of kFindEdgeCases.
 */
#include <gtest/gtest.h>

#include "charts/KorVisTriangle.h"

namespace {

TEST(KorVisTriangle, StoresIndexVerticesAndUnresolvedSlots) {
  const int vertices[3] = {7, -3, 12};
  const KorVisTriangle triangle(4, vertices);
  EXPECT_EQ(triangle.GetIndex(), 4);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(triangle.GetVertex(k), vertices[k]);
    EXPECT_EQ(triangle.GetNeighbour(k), -2);
    EXPECT_EQ(triangle.HasNeighbour(k), 0);
  }
}

TEST(KorVisTriangle, SlotNumbersOutsideTheTriangleChangeNothing) {
  const int vertices[3] = {0, 1, 2};
  KorVisTriangle triangle(0, vertices);
  for (int k : {-1, 3, 100}) {
    EXPECT_EQ(triangle.GetVertex(k), -1);
    EXPECT_EQ(triangle.GetNeighbour(k), -1);
    EXPECT_EQ(triangle.HasNeighbour(k), 0);
    EXPECT_EQ(triangle.SetNeighbour(k, 7), 0);
  }
  // Still -2 rather than 7 in the valid slots: the refused writes did not spill into a
  // neighbouring one.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(triangle.GetNeighbour(k), -2);
}

TEST(KorVisTriangle, BoundaryMarkCountsAsResolved) {
  const int vertices[3] = {0, 1, 2};
  KorVisTriangle triangle(0, vertices);
  EXPECT_EQ(triangle.SetNeighbour(0, -1), 1);
  EXPECT_EQ(triangle.SetNeighbour(2, 5), 1);
  EXPECT_EQ(triangle.HasNeighbour(0), 1);
  EXPECT_EQ(triangle.HasNeighbour(1), 0);
  EXPECT_EQ(triangle.HasNeighbour(2), 1);
  EXPECT_EQ(triangle.GetNeighbour(0), -1);
  EXPECT_EQ(triangle.GetNeighbour(2), 5);
}

struct FindEdgeCase {
  int vertices[3];
  int edge[2];
  // The slot FindEdge should return, or -1 when no side joins the pair: {1, 1} in (0, 1, 2) would
  // need vertex 1 twice.
  int slot;
};

// Both orientations of each edge, edges the triangle lacks, and triangles with
// repeated vertex numbers, where the lowest matching slot wins.
const FindEdgeCase kFindEdgeCases[] = {
    {{0, 1, 2}, {0, 1}, 0}, {{0, 1, 2}, {1, 0}, 0},  {{0, 1, 2}, {1, 2}, 1},  {{0, 1, 2}, {2, 1}, 1},
    {{0, 1, 2}, {2, 0}, 2}, {{0, 1, 2}, {0, 2}, 2},  {{0, 1, 2}, {0, 3}, -1}, {{0, 1, 2}, {1, 1}, -1},
    {{5, 5, 6}, {5, 5}, 0}, {{5, 5, 6}, {5, 6}, 1},  {{5, 5, 6}, {6, 5}, 1},  {{5, 6, 5}, {5, 6}, 0},
    {{5, 6, 5}, {6, 5}, 0}, {{5, 6, 5}, {5, 5}, 2},  {{6, 5, 5}, {5, 6}, 0},  {{6, 5, 5}, {5, 5}, 1},
    {{4, 4, 4}, {4, 4}, 0}, {{4, 4, 4}, {4, 5}, -1},
};

TEST(KorVisTriangle, FindEdgeGivesTheLowestSlotJoiningThePair) {
  for (const FindEdgeCase& c : kFindEdgeCases) {
    const KorVisTriangle triangle(0, c.vertices);
    EXPECT_EQ(triangle.FindEdge(c.edge), c.slot)
        << "triangle (" << c.vertices[0] << ", " << c.vertices[1] << ", " << c.vertices[2] << "), edge (" << c.edge[0]
        << ", " << c.edge[1] << ")";
  }
}

}  // namespace
