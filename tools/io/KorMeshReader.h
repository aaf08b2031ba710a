#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/io/KorModel.h"
#include "tools/io/KorModelFormat.h"

// One part of a mesh file, welded for splitting: what a face splitter is
// given.
struct KorMeshPart {
  // x, y, z per welded vertex: coincident vertices share one number.
  std::vector<float> positions;
  // 3 welded vertex numbers per triangle, counted from 0.
  std::vector<int> triangles;
  // One per corner (3 per triangle): corners of one welded vertex whose
  // normals in the file differ by more than the seam angle carry different
  // ids.
  std::vector<int> cornerSeamIds;
  // How many parts the file gives, this one included.
  int filePartCount = 1;
};

// How mesh files are read.
struct KorMeshReadOptions {
  // Which parts a splitter cuts into faces.
  enum class Split {
    Never,            // every part of the file is one face
    SinglePartFiles,  // only files that give no parts (one part in all)
    EveryPart,        // every part, whatever the file gives
  };
  // Face id per triangle of the part (-1 leaves a triangle out), ids counted
  // from 0; throws KorInputError (with the file) when it cannot split.
  using Splitter = std::function<std::vector<int>(const KorMeshPart& part, const std::string& path)>;

  static constexpr double kDefaultSeamAngleDegrees = 30.0;

  Split split = Split::Never;
  Splitter splitter;  // needed unless split is Never
  // The splitter may be called for several parts at once, from threads of
  // the reader; otherwise it is called on the reading thread only, one part
  // after the other.
  bool splitterIsConcurrent = false;
  // Where the file's normals at one position differ by more than this, the
  // file marks a seam for the splitter. Smaller differences are taken for
  // shading (a flat-shaded file differs at every vertex) rather than seams.
  double seamAngleDegrees = kDefaultSeamAngleDegrees;
};

// Reads mesh files into faces: OBJ, OFF, PLY and STL with the tool's own
// parsers, glTF/GLB (checked first, see KorGltfCheck) with assimp. The
// format is the file's content, whatever its name; a name that says
// otherwise is a warning. Each part the file gives (an OBJ group or object
// with its material, a glTF primitive, an STL solid) becomes one face, or
// several when the options split it. Node placements are applied; missing
// normals are generated smooth. Corners at one position become one vertex
// where their normals lie within the seam angle (the vertex takes their mean
// normal) and their texture coordinates, where the file has any, are the
// same, so that a face stays one connected piece also when the file is
// flat-shaded; sharper differences, and texture seams, are kept as seams.
// STL facet normals are dropped and regenerated. Points and lines are left
// out.
class KorMeshReader {
 public:
  explicit KorMeshReader(KorMeshReadOptions options = {});

  // Throws KorInputError when the file cannot be read, is malformed or holds
  // no triangles.
  KorModel Read(const std::string& path) const;
  // The same for a file whose format is known already (KorFormatSniffer).
  KorModel Read(const std::string& path, KorModelFormat format) const;

 private:
  KorMeshReadOptions options_;
};
