#pragma once

#include <TopLoc_Location.hxx>
#include <TopoDS_Shape.hxx>
#include <array>
#include <string>
#include <vector>

#include "tools/io/KorProductNode.h"

// The product structure of a STEP or IGES file, walked into plain data: the
// product tree (a STEP file's assemblies and the products they place, named
// by their products; an IGES file's root shapes), the distinct parts with
// their colours, and where each instance of a part is placed. It is read
// with OpenCASCADE's plain translators, which keep the assemblies as placed
// shapes and tell which entity each shape came from; XDE, which would read
// the same, links OpenCASCADE's visualization and through it GPL code.
class KorCadAssembly {
 public:
  // Assemblies nested deeper than this are refused (a file may also make
  // its assembly contain itself).
  static constexpr int kDeepestNesting = 64;
  // Trees of more assemblies and placed instances than this are refused: a
  // few levels of repeated sub-assemblies multiply quickly.
  static constexpr int kMostInstances = 1 << 20;

  // A colour from the file, sRGB in [0, 1].
  struct Colour {
    bool set = false;
    std::array<float, 3> rgb{1.0f, 1.0f, 1.0f};
  };
  // A distinct part: its shape (unplaced), the colours of its faces in the
  // order TopExp_Explorer meets them, and its own (or its solid's).
  struct Part {
    TopoDS_Shape shape;
    std::vector<Colour> faceColours;
    Colour colour;
  };
  // One placed instance of a part: the tree's leaf, and the location that
  // takes the part's shape to its place in the model.
  struct Placement {
    int node = 0;
    int part = 0;
    TopLoc_Location location;
    // The colour of the part's faces that have none of their own: the
    // placed shape's, else that of the nearest enclosing assembly that has
    // one, else the part's.
    Colour colour;
  };

  // Reads the file. `iges`: an IGES file, else STEP. Throws KorInputError
  // when the file cannot be read or its tree is refused, Standard_Failure
  // when OpenCASCADE fails. Not safe to call from several threads at once
  // (the translators keep process-wide state).
  static KorCadAssembly Read(const std::string& path, bool iges);

  // Every part in its places, as one shape: what is meshed and measured.
  const TopoDS_Shape& Shape() const { return shape_; }
  const std::vector<KorProductNode>& Nodes() const { return nodes_; }
  const std::vector<Part>& Parts() const { return parts_; }
  const std::vector<Placement>& Placements() const { return placements_; }
  // The names of the nodes from the root down, joined by '/'.
  std::string Path(int node) const;

 private:
  TopoDS_Shape shape_;
  std::vector<KorProductNode> nodes_;
  std::vector<Part> parts_;
  std::vector<Placement> placements_;
};
