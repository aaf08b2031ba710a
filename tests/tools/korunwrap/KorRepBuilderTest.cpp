/*
 * Runs small two-face models through the builder and back: each model becomes one rep, each face
 * one GP whose vertices are scaled and centred, and ReadBack writes the texture coordinates set on
 * the GPs into the models. The builder works on the caller's models through pointers, so a model
 * has to outlive its builder. No unwrapper runs here; the tests set coordinates on the GPs
 * themselves before they call ReadBack.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/vis/Kor3DPlanarFaceGP.h"
#include "tools/korunwrap/KorRepBuilder.h"

namespace {

// Two triangles that differ only in the last corner's z and the planar flag. The name takes the
// size before the push, so GP 0 is the planar face_0 and GP 1 the bent face_1.
KorModel Model() {
  KorModel model;
  model.path = "m.obj";
  for (bool planar : {true, false}) {
    KorModelFace face;
    face.name = "face_" + std::to_string(model.faces.size());
    face.positions = {0, 0, 0, 1, 0, 0, 0, 1, planar ? 0.0f : 0.5f};
    face.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    face.triangles = {0, 1, 2};
    face.planar = planar;
    model.faces.push_back(face);
  }
  return model;
}

// Both casts are unchecked: the rep has to be surfacic and the indices in range.
const Kor3DFaceGP& FaceGP(const KorRepBuilder& builder, int rep, int gp) {
  const auto* surfacic = static_cast<const KorSurfacicRep*>(builder.Reps()[rep]);
  return *static_cast<const Kor3DFaceGP*>(surfacic->GetGP(gp));
}

TEST(KorRepBuilderTest, OneRepPerModelOneGPPerFaceScaled) {
  KorModel a = Model(), b = Model();
  const KorRepBuilder builder({&a, &b}, 4.0);
  ASSERT_EQ(builder.Reps().Size(), 2);
  const Kor3DFaceGP& planar = FaceGP(builder, 1, 0);
  EXPECT_NE(planar.GetClassMeta()->IsAKindOf(Kor3DPlanarFaceGP::MetaObject()), 0);
  EXPECT_EQ(FaceGP(builder, 1, 1).GetClassMeta()->IsAKindOf(Kor3DPlanarFaceGP::MetaObject()), 0);
  EXPECT_EQ(planar.GetFaceGeometry().vertices[3] - planar.GetFaceGeometry().vertices[0], 4.0f);
  EXPECT_EQ(a.faces[0].positions[3], 1.0) << "the model keeps its own units";
}

// Floats a unit wide at 1e9: the GPs get the face about its own centre, so
// a face far from the origin gives the module the same vertices.
TEST(KorRepBuilderTest, FacesFarFromTheOriginReachTheModuleUnchanged) {
  KorModel near = Model(), far = Model();
  for (KorModelFace& face : far.faces)
    for (std::size_t k = 0; k < face.positions.size(); ++k) face.positions[k] += k % 3 == 1 ? -1e9 : 1e9 + 0.25;
  const KorRepBuilder nearReps({&near}, 3.0), farReps({&far}, 3.0);
  for (int gp = 0; gp < 2; ++gp) {
    const std::vector<float>& expected = FaceGP(nearReps, 0, gp).GetFaceGeometry().vertices;
    EXPECT_EQ(FaceGP(farReps, 0, gp).GetFaceGeometry().vertices, expected) << gp;
    // x runs from 0 to 1, so its centre is 0.5 and the first corner lands at (0 - 0.5) * 3 = -1.5.
    EXPECT_EQ(expected[0], -1.5f) << "centred on the face's bounding box";
  }
}

TEST(KorRepBuilderTest, CoordinatesComeBackAsUAndV) {
  KorModel model = Model();
  const KorRepBuilder builder({&model});
  for (int gp = 0; gp < 2; ++gp) {
    // Three floats per vertex go in, but only the first two come back as u and v.
    const float coords[9] = {0.1f, 0.2f, 0, 0.3f, 0.4f, 0, 0.5f, 0.6f, 0};
    const_cast<Kor3DFaceGP&>(FaceGP(builder, 0, gp)).SetTextureCoordinates(coords, 3, 16);
  }
  builder.ReadBack();
  EXPECT_EQ(model.faces[1].uvs, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
}

TEST(KorRepBuilderTest, FaceLeftWithoutCoordinatesIsAnErrorNamingIt) {
  KorModel model = Model();
  const KorRepBuilder builder({&model});
  const float coords[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // Only GP 0 gets coordinates, so the error has to name face_1.
  const_cast<Kor3DFaceGP&>(FaceGP(builder, 0, 0)).SetTextureCoordinates(coords, 3, 16);
  try {
    builder.ReadBack();
    FAIL() << "a face without coordinates was accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("m.obj: face_1"), std::string::npos) << error.what();
  }
}

TEST(KorRepBuilderTest, CoordinatesThatAreNotNumbersAreAnError) {
  KorModel model = Model();
  const KorRepBuilder builder({&model});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float coords[9] = {0, 0, 0, nan, 0, 0, 0, 1, 0};
  // Both GPs get coordinates, so a missing set can't be what makes ReadBack throw.
  for (int gp = 0; gp < 2; ++gp) const_cast<Kor3DFaceGP&>(FaceGP(builder, 0, gp)).SetTextureCoordinates(coords, 3, 16);
  EXPECT_THROW(builder.ReadBack(), std::runtime_error);
}

}  // namespace
