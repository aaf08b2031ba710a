/*
 * Range-checks the slot number before touching the arrays, so a bad one gets a plain answer
 * instead of a read or write out of bounds.
 */
#include "charts/KorVisTriangle.h"

namespace {

bool IsSlot(int k) { return k >= 0 && k <= 2; }

}  // namespace

KorVisTriangle::KorVisTriangle(int index, const int vertices[3])
    : index(index), vertices{vertices[0], vertices[1], vertices[2]}, neighbours{-2, -2, -2} {}

KorVisTriangle::~KorVisTriangle() = default;

int KorVisTriangle::GetIndex() const { return index; }

int KorVisTriangle::GetVertex(int k) const { return IsSlot(k) ? vertices[k] : -1; }

// A result of -1 stands for a boundary edge as well as a bad k; HasNeighbour gives 1 for the first
// and 0 for the second.
int KorVisTriangle::GetNeighbour(int k) const { return IsSlot(k) ? neighbours[k] : -1; }

int KorVisTriangle::HasNeighbour(int k) const { return IsSlot(k) && neighbours[k] != -2 ? 1 : 0; }

int KorVisTriangle::SetNeighbour(int k, int value) {
  if (!IsSlot(k)) return 0;
  neighbours[k] = value;
  return 1;
}

// With vertices 7, 4, 9 the edge {9, 4} matches r and q, giving slot 1.
int KorVisTriangle::FindEdge(const int edge[2]) const {
  const int a = edge[0];
  const int b = edge[1];
  const int p = vertices[0];
  const int q = vertices[1];
  const int r = vertices[2];
  // The order matters only when a vertex number repeats: the lowest slot that
  // joins the two vertices is found.
  if (a == p && b == q) return 0;
  if (a == q && b == p) return 0;
  if (a == q && b == r) return 1;
  if (a == r && b == q) return 1;
  if (a == p && b == r) return 2;
  if (a == r && b == p) return 2;
  return -1;
}
