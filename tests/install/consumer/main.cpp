// Unwraps one square face through the installed library.
#include <cstdio>

#include "platform/vis/Kor3DPlanarFaceGP.h"
#include "platform/vis/KorRef.h"
#include "platform/vis/KorSurfacicRep.h"
#include "unwrap/KorVisUnwrap.h"

int main() {
  Kor3DFaceGP::Geometry square;
  square.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  square.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  // Two triangles that share the diagonal 0-2 and are wound the same way cover the square, so it
  // is one connected face of four vertices.
  square.triangles = {0, 1, 2, 0, 2, 3};
  auto face = KorRef<Kor3DFaceGP>::Adopt(new Kor3DPlanarFaceGP(square));
  KorSurfacicRep rep;
  rep.AddGP(face.get());
  KorVisRepUnwrapper unwrapper;
  const HRESULT result = unwrapper.Unwrap(&rep, 0.0f, 0.01f);
  // The same square through the plain-array entry point.
  const KorVisArrayResult arrays = KorVisArrayUnwrapper().Unwrap(square.vertices, square.triangles);
  // 12 is 4 vertices times 3 floats. Both entry points must deliver for the exit code to be 0, so
  // a caller can judge the run without reading the output.
  const bool ok = result == S_OK && face->GetTextureCoordinates().size() == 12 &&
                  ORVANE_LABS_PLX4_INTERNAL_KorVisUnwrap() == 1 && arrays.Ok() && arrays.uvs.size() == 12;
  std::printf("unwrap %s\n", ok ? "ok" : "failed");
  return ok ? 0 : 1;
}
