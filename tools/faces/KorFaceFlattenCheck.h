#pragma once

#include <vector>

class KorFaceMesh;

// Internal to the face splitter: asks the host's parameterization operator
// whether it flattens one face, handing it the face with local vertex numbers
// the way a face chart will.
class KorFaceFlattenCheck {
 public:
  explicit KorFaceFlattenCheck(const KorFaceMesh& mesh);

  // False when the operator refuses even one well-shaped triangle; its
  // verdicts on faces then say nothing about their shape.
  static bool OperatorWorks();

  // face: a disk of usable triangles. True when Run succeeds and every vertex
  // gets finite coordinates.
  bool Accepts(const std::vector<int>& face) const;

 private:
  const KorFaceMesh& mesh_;
};
