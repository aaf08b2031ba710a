#pragma once

#include <array>
#include <string>

// One node of a CAD model's product tree: an assembly, or a placed instance
// of a part (a leaf). A model's nodes come in the order a depth-first walk of
// the tree meets them, so a node's parent always comes before it.
struct KorProductNode {
  // The node's step of the path: an assembly's or part's name from the file
  // at a root ("ASSEMBLY"), below it the placed product's name and its
  // instance number ("BOLT:2"); cleaned by KorProductName, unique among the
  // node's siblings.
  std::string name;
  // The node this one is placed in (an earlier one); -1 for a root.
  int parent = -1;
  // The placement in the parent's frame as 3 rows of 4: x' = p[0] x + p[1] y
  // + p[2] z + p[3], and so on for y' (p[4..7]) and z' (p[8..11]).
  std::array<double, 12> placement{1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0};
  // A leaf's part, numbered from 0 in the order the walk first meets the
  // parts: every instance of one part has the same number. -1 for an
  // assembly.
  int part = -1;
};
