#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/io/KorModel.h"

// What the OBJ writer puts around the geometry.
struct KorObjWriteOptions {
  // File name of the material library, as the OBJ refers to it ("" for
  // none).
  std::string materialLibrary;
  // The texture picture, relative to the material library ("" for none).
  std::string texturePath;
};

// Writes unwrapped models as Wavefront OBJ: one object ("o <stem>") per
// model, one group ("g face_N", N counted over the whole file) per face, one
// vt per vertex beside its v and vn. The material library maps the texture
// picture with map_Kd. Numbers are printed so that a float reads back
// unchanged; the same models give the same bytes.
class KorObjWriter {
 public:
  explicit KorObjWriter(KorObjWriteOptions options = {});

  // Every face must carry 2 uvs per vertex; throws std::invalid_argument
  // otherwise.
  void WriteObj(const std::vector<const KorModel*>& models, std::ostream& out) const;
  void WriteMaterialLibrary(std::ostream& out) const;

  // The material every face uses.
  static const char* MaterialName() { return "atlas"; }

 private:
  KorObjWriteOptions options_;
};
