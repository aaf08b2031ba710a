#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/io/KorModel.h"

// What the glTF writer puts around the geometry.
struct KorGltfWriteOptions {
  // true: binary .glb; false: .gltf text with the buffer embedded as a
  // base64 data URI.
  bool binary = false;
  // The texture picture as a path relative to the output ("" for none); it
  // is written as a URI, percent-encoded.
  std::string textureUri;
  // The texture's PNG bytes: a binary file carries them in its own buffer,
  // so that it stands alone (the URI is then not used). Ignored for text.
  std::string embeddedPng;
  // A model with a product tree is written as that tree (below); false
  // flattens it into one mesh like any other model.
  bool productTree = true;
};

// Writes unwrapped models as glTF 2.0. A model with a product tree: a node
// for the model and below it one per product, named as in the tree, with
// its placement as a matrix; each instance's node has a mesh in its part's
// frame, one primitive per face (its number in the part in the primitive's
// extras), shared by the instances whose faces have the same texture
// coordinates. Any other model: one node and one mesh per model, one
// primitive per face with POSITION, NORMAL, TEXCOORD_0 (float) and uint32
// indices, and the atlas's material or, for a face with a colour, that
// colour's (named as in OBJ; untextured, its baseColorFactor is the colour). glTF puts the texture's origin at the top
// left, so TEXCOORD_0 is (u, 1 - v) of the face's (u, v). The same models give the same bytes.
class KorGltfWriter {
 public:
  explicit KorGltfWriter(KorGltfWriteOptions options = {});

  // Every face must carry 2 uvs per vertex; throws std::invalid_argument
  // otherwise.
  void Write(const std::vector<const KorModel*>& models, std::ostream& out) const;

 private:
  KorGltfWriteOptions options_;
};
