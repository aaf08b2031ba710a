#pragma once

#include <string>
#include <vector>

#include "tools/io/KorModelFace.h"
#include "tools/io/KorProductNode.h"

// How long one stage of reading a model took, in seconds.
struct KorStageTime {
  std::string stage;
  double seconds = 0.0;
};

// A model read from one file: its faces in a deterministic order.
struct KorModel {
  // The path as the user gave it.
  std::string path;
  // The file name without directory and extension; names outputs.
  std::string stem;
  std::vector<KorModelFace> faces;
  // The product tree of a CAD file that has one (STEP, IGES), in the order
  // of a depth-first walk; empty for other files.
  std::vector<KorProductNode> products;
  // Things the user should know that did not stop the reading (a face that
  // did not tessellate), one sentence each.
  std::vector<std::string> warnings;
  // Reading stages in the order they ran.
  std::vector<KorStageTime> timings;

  long long VertexCount() const {
    long long count = 0;
    for (const KorModelFace& face : faces) count += face.VertexCount();
    return count;
  }
  long long TriangleCount() const {
    long long count = 0;
    for (const KorModelFace& face : faces) count += face.TriangleCount();
    return count;
  }
};
