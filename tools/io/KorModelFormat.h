#pragma once

// The model formats the tool reads, told apart by a file's content.
enum class KorModelFormat {
  Unknown,
  Obj,
  Off,
  PlyAscii,
  PlyBinary,
  StlAscii,
  StlBinary,
  Gltf,  // JSON text
  Glb,   // binary container
  Step,
  Iges,
  Brep,
};
