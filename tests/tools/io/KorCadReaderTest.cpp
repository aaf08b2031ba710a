/*
 * Reads CAD files through KorCadReader and checks the resulting model: winding and normals,
 * product tree, colours, instance placements, and what happens to faces or files that cannot be
 * read. Two example STEP files supply realistic parts and assemblies, while small shapes built
 * with OpenCASCADE and written as B-rep files isolate one property each. Several checks rely on
 * the order of the faces in the model, which follows the order of the parts in the file, so a
 * change to the reader's traversal shows up here.
 */
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Geom_Plane.hxx>
#include <Poly_Triangulation.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <array>
#include <cmath>
#include <filesystem>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include "tests/tools/KorToolTestFiles.h"
#include "tools/io/KorCadReader.h"
#include "tools/io/KorInputError.h"

namespace {

const std::string kBracket = std::string(KORVIS_SOURCE_DIR) + "/examples/bracket.step";
// A plate and four placed instances of one bolt, with named parts and
// coloured faces.
const std::string kBoltedPlate = std::string(KORVIS_SOURCE_DIR) + "/examples/bolted-plate.step";

// Share of each face's triangle area whose geometric normal agrees with the
// vertex normals: reversed faces must have had both turned.
double AgreeingArea(const KorModelFace& face) {
  // Both sums hold twice the true area, because the length of a cross product is that of the
  // parallelogram; the factor cancels in the ratio.
  double agree = 0.0, total = 0.0;
  for (std::size_t t = 0; t < face.triangles.size(); t += 3) {
    const double* p[3];
    const float* n[3];
    for (std::size_t k = 0; k < 3; ++k) {
      // Triangles hold vertex numbers while positions and normals are flat arrays of three values
      // per vertex, so vertex 5 starts at element 15.
      p[k] = &face.positions[3 * static_cast<std::size_t>(face.triangles[t + k])];
      n[k] = &face.normals[3 * static_cast<std::size_t>(face.triangles[t + k])];
    }
    const double a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double b[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    double dot = 0.0;
    // Adding the three vertex normals gives the mean direction up to a positive factor, which is
    // enough for the sign. On a curved face the single normals may lean away from the flat
    // triangle.
    for (int k = 0; k < 3; ++k) dot += c[k] * (n[0][k] + n[1][k] + n[2][k]);
    const double area = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    total += area;
    if (dot > 0.0) agree += area;
  }
  // A face without any area gives 0 and so fails the callers' 0.99 threshold instead of passing
  // for want of triangles.
  return total > 0.0 ? agree / total : 0.0;
}

class KorCadReaderWindingTest : public ::testing::TestWithParam<std::string> {};

TEST_P(KorCadReaderWindingTest, EveryFaceIsWoundAlongItsOutwardNormals) {
  const KorModel model = KorCadReader().Read(GetParam());
  // Stops a nearly empty model from passing the loop below with hardly anything checked.
  ASSERT_GT(model.faces.size(), 10u);
  int planar = 0;
  for (const KorModelFace& face : model.faces) {
    EXPECT_GT(AgreeingArea(face), 0.99) << face.name;
    for (std::size_t k = 0; k < face.normals.size(); k += 3)
      ASSERT_NEAR(std::hypot(face.normals[k], face.normals[k + 1], face.normals[k + 2]), 1.0, 1e-4) << face.name;
    for (int v : face.triangles) ASSERT_LT(v, face.VertexCount());
    planar += face.planar ? 1 : 0;
  }
  EXPECT_GT(planar, 0);
  EXPECT_LT(planar, static_cast<int>(model.faces.size())) << "fillets and holes are curved";
  EXPECT_TRUE(model.warnings.empty());
}

// The bolted plate's instances are turned and moved: their faces too.
INSTANTIATE_TEST_SUITE_P(Examples, KorCadReaderWindingTest, ::testing::Values(kBracket, kBoltedPlate),
                         [](const auto& info) { return info.index == 0 ? "Bracket" : "BoltedPlate"; });

TEST(KorCadReaderTest, ProductTreeNamesEveryFaceByItsPathAndNumberInThePart) {
  const KorModel model = KorCadReader().Read(kBoltedPlate);
  // The expected parent is an index into the products, with -1 for the root. The expected part is
  // -1 for the assembly, which has no shape of its own, and is the same number for all instances
  // of one part.
  struct Node {
    std::string name;
    int parent, part;
  };
  const std::vector<Node> expected{{"ASSEMBLY", -1, -1}, {"PLATE:1", 0, 0}, {"BOLT:1", 0, 1},
                                   {"BOLT:2", 0, 1},     {"BOLT:3", 0, 1},  {"BOLT:4", 0, 1}};
  ASSERT_EQ(model.products.size(), expected.size());
  for (std::size_t n = 0; n < expected.size(); ++n) {
    EXPECT_EQ(model.products[n].name, expected[n].name);
    EXPECT_EQ(model.products[n].parent, expected[n].parent) << expected[n].name;
    EXPECT_EQ(model.products[n].part, expected[n].part) << expected[n].name;
  }
  // Each bolt is placed through its own hole, each turned further.
  for (std::size_t n = 3; n < expected.size(); ++n)
    EXPECT_NE(model.products[n].placement, model.products[n - 1].placement) << expected[n].name;

  ASSERT_EQ(model.faces.size(), 50u) << "a plate of 10 faces and 4 bolts of 10";
  // One counter per product: face numbers start again at 0 in each instance, so BOLT:2 has its own
  // face 0 although BOLT:1 has one too.
  std::vector<int> next(expected.size(), 0);
  for (const KorModelFace& face : model.faces) {
    // Must stop the test rather than only report, because a product of -1 would turn into a huge
    // index in the lines below.
    ASSERT_GE(face.product, 1);
    const std::string path = "ASSEMBLY/" + expected[static_cast<std::size_t>(face.product)].name;
    EXPECT_EQ(face.partFace, next[static_cast<std::size_t>(face.product)]++) << face.name;
    EXPECT_EQ(face.name, path + "/face " + std::to_string(face.partFace));
  }
  // The instances of one part have the same faces, vertex for vertex.
  for (std::size_t f = 20; f < model.faces.size(); ++f) {
    // Faces 0 to 9 belong to the plate and 10 to 19 to the first bolt, so f = 20 compares face 0
    // of BOLT:2 with face 0 of BOLT:1. Equal vertex numbers with different positions show one
    // tessellation placed twice.
    EXPECT_EQ(model.faces[f].triangles, model.faces[f - 10].triangles) << model.faces[f].name;
    EXPECT_NE(model.faces[f].positions, model.faces[f - 10].positions) << model.faces[f].name;
  }
}

TEST(KorCadReaderTest, FaceColourComesFromTheFaceElseFromItsPart) {
  const KorModel model = KorCadReader().Read(kBoltedPlate);
  const std::array<float, 3> steel{0.55f, 0.6f, 0.65f}, brass{0.8f, 0.6f, 0.2f}, red{0.8f, 0.1f, 0.1f};
  // Colours are compared with a tolerance, since the values pass through text and floating-point
  // conversions on their way from the file.
  const auto near = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::fabs(a[0] - b[0]) < 1e-3f && std::fabs(a[1] - b[1]) < 1e-3f && std::fabs(a[2] - b[2]) < 1e-3f;
  };
  int redFaces = 0;
  for (const KorModelFace& face : model.faces) {
    ASSERT_TRUE(face.coloured) << face.name;
    const bool plate = face.product == 1;
    // Red counts only on bolts; a red face on the plate falls through to the comparison with steel
    // and fails.
    if (!plate && near(face.colour, red)) {
      ++redFaces;
      continue;
    }
    EXPECT_TRUE(near(face.colour, plate ? steel : brass)) << face.name;
  }
  EXPECT_EQ(redFaces, 4) << "each bolt's head has a red top";
}

TEST(KorCadReaderTest, FileWithoutAProductTreeKeepsNumberedFaces) {
  kortool_test::ScratchDirectory dir;
  const std::string path = dir / "box.brep";
  // The B-rep format stores shapes without names or colours, which gives a model with no product
  // tree; its faces are then named by their index in the model alone.
  ASSERT_TRUE(BRepTools::Write(BRepPrimAPI_MakeBox(1.0, 2.0, 3.0).Shape(), path.c_str()));
  const KorModel model = KorCadReader().Read(path);
  EXPECT_TRUE(model.products.empty());
  ASSERT_EQ(model.faces.size(), 6u);
  for (std::size_t f = 0; f < model.faces.size(); ++f) {
    EXPECT_EQ(model.faces[f].name, "face_" + std::to_string(f));
    EXPECT_EQ(model.faces[f].product, -1);
    EXPECT_FALSE(model.faces[f].coloured);
  }
}

TEST(KorCadReaderTest, FinerDeflectionGivesMoreTriangles) {
  // Each set of options changes a different field, one an absolute deflection and the other a
  // relative one, so the comparison fails if the reader ignores both.
  KorCadReadOptions coarse, fine;
  coarse.linearDeflection = 2.0;
  fine.relativeDeflection = 0.0002;
  EXPECT_LT(KorCadReader(coarse).Read(kBracket).TriangleCount(), KorCadReader(fine).Read(kBracket).TriangleCount());
}

// A unit box and the same box placed again, turned a quarter about z and
// moved to x = 10: the second instance must come out placed, normals turned.
TEST(KorCadReaderTest, InstancePlacementsAreApplied) {
  kortool_test::ScratchDirectory dir;
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape();
  gp_Trsf turn, move;
  turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), M_PI / 2);
  move.SetTranslation(gp_Vec(10, 0, 0));
  TopoDS_Compound assembly;
  BRep_Builder builder;
  builder.MakeCompound(assembly);
  builder.Add(assembly, box);
  // The product applies the right factor first: the box is turned and then moved. Point (1, 0, 0)
  // goes to (0, 1, 0) and then to (10, 1, 0); the other order would swing the moved box round the
  // origin to (0, 11, 0).
  builder.Add(assembly, box.Moved(TopLoc_Location(move * turn)));
  ASSERT_TRUE(BRepTools::Write(assembly, (dir / "two.brep").c_str()));

  const KorModel model = KorCadReader().Read(dir / "two.brep");
  ASSERT_EQ(model.faces.size(), 12u);
  for (std::size_t f = 0; f < 6; ++f) {
    const KorModelFace& original = model.faces[f];
    // The box has 6 faces and both instances list them in the same order, so face f of the first
    // corresponds to face f + 6 of the second, vertex by vertex.
    const KorModelFace& placed = model.faces[f + 6];
    ASSERT_EQ(original.VertexCount(), placed.VertexCount());
    for (int v = 0; v < original.VertexCount(); ++v) {
      const double* p = &original.positions[3 * std::size_t(v)];
      const double* q = &placed.positions[3 * std::size_t(v)];
      // The quarter turn takes (x, y) to (-y, x) and the move adds 10 to x, hence (10 - y, x).
      EXPECT_NEAR(q[0], 10.0 - p[1], 1e-5);
      EXPECT_NEAR(q[1], p[0], 1e-5);
      const float* n = &original.normals[3 * std::size_t(v)];
      const float* m = &placed.normals[3 * std::size_t(v)];
      // Normals follow the turn but not the move, so no 10 appears here.
      EXPECT_NEAR(m[0], -n[1], 1e-5f);
      EXPECT_NEAR(m[1], n[0], 1e-5f);
      EXPECT_NEAR(m[2], n[2], 1e-5f);
    }
    EXPECT_GT(AgreeingArea(placed), 0.99);
  }
}

// A B-rep file may keep a face as a mesh only, without a surface.
TEST(KorCadReaderTest, FaceWithATriangulationOnlyIsRead) {
  kortool_test::ScratchDirectory dir;
  Handle(Poly_Triangulation) mesh = new Poly_Triangulation(4, 2, Standard_False);
  // The third node is lifted to z = 0.5, so the two triangles are not in one plane: their normals
  // point along (0, -0.5, 1) and (-0.5, 0, 1).
  const gp_Pnt nodes[4] = {gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0.5), gp_Pnt(0, 1, 0)};
  // Nodes and triangles are numbered from 1 in OpenCASCADE, both in these setters and in the node
  // numbers of a triangle.
  for (int k = 0; k < 4; ++k) mesh->SetNode(k + 1, nodes[k]);
  mesh->SetTriangle(1, Poly_Triangle(1, 2, 3));
  mesh->SetTriangle(2, Poly_Triangle(1, 3, 4));
  TopoDS_Face face;
  BRep_Builder builder;
  builder.MakeFace(face, mesh);
  ASSERT_TRUE(BRepTools::Write(face, (dir / "mesh.brep").c_str()));

  const KorModel model = KorCadReader().Read(dir / "mesh.brep");
  ASSERT_EQ(model.faces.size(), 1u);
  EXPECT_EQ(model.faces[0].TriangleCount(), 2);
  EXPECT_FALSE(model.faces[0].planar);
  EXPECT_GT(AgreeingArea(model.faces[0]), 0.99) << "normals from the triangles where no surface gives them";
}

// A box beside a face that has a surface but no boundary, which the mesher
// cannot tessellate: a smaller model is no success unless asked for.
TEST(KorCadReaderTest, FaceThatDoesNotTessellateFailsTheModelUnlessAllowed) {
  kortool_test::ScratchDirectory dir;
  TopoDS_Compound compound;
  BRep_Builder builder;
  builder.MakeCompound(compound);
  builder.Add(compound, BRepPrimAPI_MakeBox(1.0, 2.0, 3.0).Shape());
  TopoDS_Face unbounded;
  // A plane has no end of its own, so without a wire the face has no finite region to fill with
  // triangles.
  builder.MakeFace(unbounded, new Geom_Plane(gp_Pnt(0, 0, 5), gp_Dir(0, 0, 1)), 1e-7);
  builder.Add(compound, unbounded);
  const std::string path = dir / "box-and-plane.brep";
  ASSERT_TRUE(BRepTools::Write(compound, path.c_str()));

  try {
    KorCadReader().Read(path);
    ADD_FAILURE() << "a model without its face was read";
  } catch (const KorInputError& error) {
    // The box comes first with faces 0 to 5, so the unbounded face has index 6 of 7 in all: the
    // message counts from 0, as the face names do.
    EXPECT_EQ(std::string(error.what()), path + ": B-rep face 6 of 7 did not tessellate");
  }
  KorCadReadOptions lenient;
  lenient.allowMissingFaces = true;
  const KorModel model = KorCadReader(lenient).Read(path);
  EXPECT_EQ(model.faces.size(), 6u);
  EXPECT_EQ(model.warnings, std::vector<std::string>{"B-rep face 6 did not tessellate and is left out"});
}

TEST(KorCadReaderTest, UnreadableFilesNameTheFile) {
  kortool_test::ScratchDirectory dir;
  // This file opens like a real STEP file and breaks only later, so the failure comes from its
  // content; the others are plain junk, an empty file and a name that does not exist.
  kortool_test::WriteText(dir / "junk.step", "ISO-10303-21;\nHEADER;\nnonsense\n");
  kortool_test::WriteText(dir / "junk.brep", "not a brep\n");
  kortool_test::WriteText(dir / "junk.igs", "");
  for (const std::string name : {"junk.step", "junk.brep", "junk.igs", "absent.stp"}) {
    try {
      KorCadReader().Read(dir / name);
      ADD_FAILURE() << name << " accepted";
    } catch (const KorInputError& error) {
      EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
    }
  }
}

}  // namespace
