#pragma once

#include <array>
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
  // Threads that format the file's text (0: one per core); the bytes are
  // the same for any count.
  int threads = 1;
};

// Writes unwrapped models as Wavefront OBJ: one object ("o <stem>") per
// model, one group per face ("g face_N", N counted over the whole file, or
// the face's name when a product tree places it) with its material, one
// vt per vertex beside its v and vn. The material library maps the texture
// picture with map_Kd. Numbers are printed so that a float reads back
// unchanged; the same models give the same bytes.
class KorObjWriter {
 public:
  explicit KorObjWriter(KorObjWriteOptions options = {});

  // Every face must carry 2 uvs per vertex, and every name must be
  // writable (NameProblem); throws std::invalid_argument otherwise.
  void WriteObj(const std::vector<const KorModel*>& models, std::ostream& out) const;
  void WriteMaterialLibrary(std::ostream& out) const;
  // The atlas's material and one for each colour the models' faces have
  // (MaterialName): Kd is the colour, or with a texture 1 1 1 and the
  // texture, whose picture shows the colour.
  void WriteMaterialLibrary(const std::vector<const KorModel*>& models, std::ostream& out) const;

  // Why `name` (a file name, a relative path or a model's stem) cannot be
  // written into an OBJ or MTL line as it is; "" when it can. A newline
  // would end the line and other control characters are read differently
  // by different readers; readers trim spaces at either end and join a line
  // that ends in a backslash with the next. Spaces inside a name are written
  // as they are: readers take the rest of the line as the name.
  static std::string NameProblem(const std::string& name);

  // The material of a face without a colour.
  static const char* MaterialName() { return "atlas"; }
  // The material of `face`: MaterialName() without a colour, else
  // "colour_RRGGBB", the colour's 8-bit sRGB levels in hexadecimal.
  static std::string MaterialName(const KorModelFace& face);

 private:
  // The face's colour as 8-bit sRGB levels.
  static std::array<int, 3> ColourLevels(const KorModelFace& face);
  void WriteColouredMaterials(const std::vector<const KorModel*>& models, std::ostream& out) const;

  KorObjWriteOptions options_;
};
