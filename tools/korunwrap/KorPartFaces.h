#pragma once

#include <string>
#include <vector>

#include "tools/faces/KorFaceSplitter.h"
#include "tools/io/KorMeshReader.h"

// Decides the faces of one part of a mesh file for the reader: the face
// splitter's, or the whole part as one face.
class KorPartFaces {
 public:
  enum class Rule {
    // Every part is split.
    Always,
    // A file's only part is split; of a file with several parts, only those
    // the flattening cannot take whole: a part that is closed, has a handle,
    // is not manifold or is wound inconsistently would fall back on the
    // projection and overlap itself.
    NonDisks,
  };

  KorPartFaces(KorFaceSplitOptions split, Rule rule);

  // Face id per triangle, as KorMeshReadOptions::Splitter; throws
  // KorInputError naming `path` when the splitter fails.
  std::vector<int> operator()(const KorMeshPart& part, const std::string& path) const;

  // Whether every connected piece of the part, its vertices joined where the
  // reader joins them (same position and seam id), is a disk, possibly with
  // holes, and no vertex has two fans of triangles (pieces touching at a
  // corner alone).
  static bool IsDisks(const KorMeshPart& part);

 private:
  KorFaceSplitOptions split_;
  Rule rule_;
};
