/*
 * Checks faces, lines and the reps that hold them: copied texture coordinates, class kinds,
 * reference counts and edit mode. Each GP made with new goes straight into KorRef::Adopt, which
 * leaves its count at 1, so every higher count comes from a rep.
 */
#include <gtest/gtest.h>

#include "platform/vis/Kor3DCustomRep.h"
#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/Kor3DLineGP.h"
#include "platform/vis/Kor3DPlanarFaceGP.h"
#include "platform/vis/KorRef.h"
#include "platform/vis/KorSurfacicRep.h"

namespace {

TEST(Kor3DFaceGPTest, KeepsACopyOfTheTextureCoordinates) {
  Kor3DFaceGP::Geometry geometry;
  geometry.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 9};  // 3 whole vertices and a trailing float
  auto face = KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(geometry));
  float coords[9] = {0.1f, 0.2f, 0, 0.3f, 0.4f, 0, 0.5f, 0.6f, 0};
  EXPECT_EQ(face->SetTextureCoordinates(coords, 3, 16), S_OK);
  // Changes the caller's array after the call, so the 0.1 read below can only come from the face's
  // own copy.
  coords[0] = 7.0f;
  ASSERT_EQ(face->GetTextureCoordinates().size(), 9u);
  EXPECT_EQ(face->GetTextureCoordinates()[0], 0.1f);
  EXPECT_EQ(face->GetTextureDimension(), 3);
  EXPECT_EQ(face->GetTextureFlags(), 16);
  EXPECT_EQ(face->SetTextureCoordinates(nullptr, 3, 16), E_INVALIDARG);
  EXPECT_EQ(face->SetTextureCoordinates(coords, 0, 16), E_INVALIDARG);

  const float* vertices = nullptr;
  int floatCount = 0;
  face->GetVertices(nullptr, &vertices, &floatCount);
  // The count is in floats, not vertices, and keeps the trailing one: 3 * 3 + 1 = 10.
  EXPECT_EQ(floatCount, 10);
  EXPECT_EQ(vertices[9], 9.0f);
}

TEST(Kor3DFaceGPTest, KindsFollowTheClassTree) {
  // Held through a reference to the base class, so the planar kind found below has to come from
  // the object itself, not from the pointer's type.
  auto planar = KorRef<Kor3DFaceGP>::Adopt(new Kor3DPlanarFaceGP(Kor3DFaceGP::Geometry{}));
  auto line = KorRef<Kor3DLineGP>::Adopt(new Kor3DLineGP({0, 0, 0, 1, 1, 1}));
  EXPECT_TRUE(planar->GetClassMeta()->IsAKindOf(Kor3DFaceGP::MetaObject()));
  EXPECT_TRUE(planar->GetClassMeta()->IsAKindOf(Kor3DPlanarFaceGP::MetaObject()));
  EXPECT_FALSE(line->GetClassMeta()->IsAKindOf(Kor3DFaceGP::MetaObject()));
  EXPECT_TRUE(line->GetClassMeta()->IsAKindOf(Kor3DGP::MetaObject()));
  KorSurfacicRep surfacic;
  Kor3DCustomRep custom;
  EXPECT_TRUE(surfacic.GetClassMeta()->IsAKindOf(Kor3DRep::MetaObject()));
  EXPECT_FALSE(surfacic.GetClassMeta()->IsAKindOf(Kor3DCustomRep::MetaObject()));
  EXPECT_FALSE(custom.GetClassMeta()->IsAKindOf(KorSurfacicRep::MetaObject()));
}

TEST(Kor3DFaceGPTest, RepsHoldOneReferenceEach) {
  auto face = KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(Kor3DFaceGP::Geometry{}));
  {
    KorSurfacicRep rep;
    rep.AddGP(face.get());
    // A null GP is stored and takes a slot: the count becomes 2 and GetGP(1) returns that null,
    // while GetGP(2) returns null because it is past the end.
    rep.AddGP(nullptr);
    Kor3DCustomRep custom;
    custom.AddGP(face.get());
    // One reference from the test and one from each rep, 1 + 2 = 3. The end of the block destroys
    // both reps and brings the count back to 1.
    EXPECT_EQ(face->GetRefCount(), 3);
    EXPECT_EQ(rep.GetGPCount(), 2);
    EXPECT_EQ(rep.GetGP(0), face.get());
    EXPECT_EQ(rep.GetGP(1), nullptr);
    EXPECT_EQ(rep.GetGP(2), nullptr);
  }
  EXPECT_EQ(face->GetRefCount(), 1);
}

TEST(KorSurfacicRepTest, EditModeIsNeededUntilSwitchedOn) {
  KorSurfacicRep rep(true);
  EXPECT_TRUE(rep.NeedsEditMode());
  EXPECT_EQ(rep.SetEditMode(1), S_OK);
  EXPECT_FALSE(rep.NeedsEditMode());
  EXPECT_EQ(rep.SetEditMode(0), S_OK);
  EXPECT_TRUE(rep.NeedsEditMode());
  EXPECT_EQ(rep.SetEditMode(2), E_INVALIDARG);
  // Built with false, a rep does not need edit mode even though it was never switched on.
  EXPECT_FALSE(KorSurfacicRep(false).NeedsEditMode());
}

}  // namespace
