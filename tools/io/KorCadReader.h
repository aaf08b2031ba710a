#pragma once

#include <functional>
#include <string>

#include "tools/io/KorModel.h"
#include "tools/io/KorModelFormat.h"

// How CAD models are tessellated.
struct KorCadReadOptions {
  static constexpr double kDefaultRelativeDeflection = 0.001;
  static constexpr double kDefaultAngularDeflection = 0.5;
  // Finer deflections than this part of the model's diagonal would make
  // more triangles than the tool can handle; they are refused.
  static constexpr double kFinestRelativeDeflection = 1e-5;

  // Largest distance between a triangle and the surface, in model units; 0
  // takes relativeDeflection times the diagonal of the model's bounding box.
  double linearDeflection = 0.0;
  double relativeDeflection = kDefaultRelativeDeflection;
  // Largest angle between the normals of neighbouring triangles, in radians.
  double angularDeflection = kDefaultAngularDeflection;
  // A B-rep face that does not tessellate is left out with a warning rather
  // than failing the whole model.
  bool allowMissingFaces = false;
  // Called with "reading" and "tessellating" as the stages begin; may be
  // empty.
  std::function<void(const std::string& stage)> onStage;
};

// Reads STEP (.step, .stp), IGES (.iges, .igs) and OpenCASCADE BREP (.brep)
// files with OpenCASCADE and tessellates them. Every B-rep face becomes one
// KorModelFace, in the order a depth-first walk of the shape meets them,
// with assembly placements applied, the surface's own normals at the nodes
// (turned for reversed faces) and triangles wound to match. A face that does
// not tessellate fails the model, unless the options allow missing faces:
// then it is left out with a warning.
class KorCadReader {
 public:
  explicit KorCadReader(KorCadReadOptions options = {});

  // True for the extensions above, in any letter case.
  static bool Handles(const std::string& path);

  // Throws KorInputError when the file cannot be read, holds no face that
  // tessellates or (unless allowed) a face that does not; std::bad_alloc
  // when OpenCASCADE runs out of memory.
  KorModel Read(const std::string& path) const;
  // The same for a file whose content is known to be Step, Iges or Brep,
  // whatever it is called; Unknown takes the format from the extension.
  KorModel Read(const std::string& path, KorModelFormat format) const;

 private:
  KorCadReadOptions options_;
};
