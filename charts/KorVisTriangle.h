#pragma once

// One triangle of a mesh topology: its index, its three vertex numbers in the
// host's order, and across each edge the neighbouring triangle. Edge k runs
// from corner k to corner (k+1) mod 3. Neighbour slots: a triangle index, -1
// for a boundary edge, -2 while unresolved.
class KorVisTriangle {
 public:
  KorVisTriangle(int index, const int vertices[3]);
  virtual ~KorVisTriangle();

  int GetIndex() const;
  // -1 for k outside 0..2.
  int GetVertex(int k) const;
  // -1 for k outside 0..2.
  int GetNeighbour(int k) const;
  // 1 when k is in 0..2 and slot k is resolved (-1 included), else 0.
  int HasNeighbour(int k) const;
  // 1 when k is in 0..2 (value stored), else 0 (nothing stored).
  int SetNeighbour(int k, int value);
  // The slot of the edge joining edge[0] and edge[1] in either orientation,
  // the lowest such slot; -1 if none.
  int FindEdge(const int edge[2]) const;

 private:
  int index;
  int vertices[3];
  int neighbours[3];
};
