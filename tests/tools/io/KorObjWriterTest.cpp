/*
 * Writes models through KorObjWriter and checks the OBJ and material library text, by searching it
 * or by reading it back with ReadObj or KorMeshReader. The format and refusal tests start from
 * TwoFaceModel and change it where they need a bad name, missing coordinates or wide doubles. The
 * threads test uses ManyPieceModels and takes the output of one thread as the reference for other
 * thread counts. Where a file is read back, an inner block closes its stream first, since
 * unflushed text would be missing.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/tools/KorToolTestFiles.h"
#include "tools/io/KorMeshReader.h"
#include "tools/io/KorObjWriter.h"

namespace {

// Two faces of awkward numbers: values that print with many digits, tiny
// and large magnitudes.
KorModel TwoFaceModel() {
  KorModel model;
  model.path = "test.obj";
  model.stem = "test";
  KorModelFace first;
  first.name = "face_0";
  // Float literals, so narrowing the values to float again in the round-trip test loses nothing
  // and an exact comparison holds.
  first.positions = {0.1f, 1e-7f, 3.0f, 12345.678f, -0.3333333f, 0.0f, 1.0f, 2.0f, 1e8f};
  first.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  first.triangles = {0, 1, 2};
  first.uvs = {0.0f, 0.1f, 0.123456789f, 0.5f, 1.0f, 0.999999f};
  KorModelFace second = first;
  second.name = "face_1";
  second.triangles = {2, 1, 0};
  model.faces = {first, second};
  return model;
}

TEST(KorObjWriterTest, EveryNumberReadsBackUnchanged) {
  const KorModel model = TwoFaceModel();
  kortool_test::ScratchDirectory dir;
  {
    std::ofstream out(dir / "m.obj");
    KorObjWriter({"m.mtl", "atlas.png"}).WriteObj({&model}, out);
  }
  const kortool_test::ObjContents obj = kortool_test::ReadObj(dir / "m.obj");
  std::vector<float> positions, uvs;
  for (const KorModelFace& face : model.faces) {
    positions.insert(positions.end(), face.positions.begin(), face.positions.end());
    uvs.insert(uvs.end(), face.uvs.begin(), face.uvs.end());
  }
  EXPECT_EQ(obj.positions, positions);
  EXPECT_EQ(obj.uvs, uvs);
  EXPECT_EQ(obj.groupOrder, (std::vector<std::string>{"face_0", "face_1"}));
  // Three vertices come before face_1 and OBJ counts from 1, so its corners 2, 1, 0 become 2+3+1,
  // 1+3+1 and 0+3+1.
  EXPECT_EQ(obj.groupCorners.at("face_1"), (std::vector<long long>{6, 5, 4})) << "indices continue across faces";
  EXPECT_TRUE(obj.cornersMatch);
  EXPECT_EQ(obj.materialLibraries, std::vector<std::string>{"m.mtl"});
}

// Doubles that no float holds (CAD nodes far from the origin) come back as
// the same doubles; floats keep their short form.
TEST(KorObjWriterTest, PositionsThatAreNotFloatsReadBackAsTheSameDoubles) {
  KorModel model = TwoFaceModel();
  model.faces.resize(1);
  // The first two sums need more digits than a float's 24-bit significand holds, and 1e-300 would
  // become zero. Nine values keep the three vertices that the normals and texture coordinates
  // belong to.
  model.faces[0].positions = {1e9 + 0.123456789, -2.5e7 + 1e-3, 0.1, 0.25, 1.0 / 3.0, 4.0, 0.0, 1e9, 1e-300};
  std::ostringstream out;
  KorObjWriter().WriteObj({&model}, out);
  std::istringstream lines(out.str());
  std::vector<double> read;
  // The space in the prefix matters: without it, texture coordinate lines starting with "vt" would
  // be read as positions.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("v ", 0) == 0) {
      std::istringstream values(line.substr(2));
      for (double value = 0.0; values >> value;) read.push_back(value);
    }
  EXPECT_EQ(read, model.faces[0].positions);
  // The second vertex starts with 0.25 and 1/3. Fifteen threes rule out a detour through float,
  // which would give about 0.33333334, while 0.25 must come without padding digits.
  EXPECT_NE(out.str().find("v 0.25 0.333333333333333"), std::string::npos) << out.str();
}

TEST(KorObjWriterTest, GeneralReaderFindsOnePartPerFace) {
  const KorModel model = TwoFaceModel();
  kortool_test::ScratchDirectory dir;
  {
    std::ofstream out(dir / "m.obj");
    KorObjWriter().WriteObj({&model}, out);
  }
  KorMeshReadOptions parts;
  parts.split = KorMeshReadOptions::Split::Never;
  EXPECT_EQ(KorMeshReader(parts).Read(dir / "m.obj").faces.size(), 2u);
}

TEST(KorObjWriterTest, GroupsAreNumberedOverAllModelsOfTheFile) {
  KorModel a = TwoFaceModel(), b = TwoFaceModel();
  b.stem = "other";
  std::ostringstream out;
  KorObjWriter().WriteObj({&a, &b}, out);
  const std::string text = out.str();
  EXPECT_NE(text.find("o test\n"), std::string::npos);
  // Both models call their faces face_0 and face_1, yet the first group of b is face_2: the writer
  // numbers groups by a running count, not by the face's own name.
  EXPECT_NE(text.find("o other\ng face_2\n"), std::string::npos);
  EXPECT_EQ(text.find("mtllib"), std::string::npos) << "no material library named, none referred to";
}

TEST(KorObjWriterTest, FaceWithoutCoordinatesIsRefusedBeforeAnythingIsWritten) {
  KorModel model = TwoFaceModel();
  // The second face is the faulty one, so an empty stream shows that the check reaches it before
  // the valid first face is written.
  model.faces[1].uvs.clear();
  std::ostringstream out;
  EXPECT_THROW(KorObjWriter().WriteObj({&model}, out), std::invalid_argument);
  EXPECT_TRUE(out.str().empty());
}

TEST(KorObjWriterTest, MaterialLibraryMapsTheTexture) {
  std::ostringstream with, without;
  KorObjWriter({"m.mtl", "../pictures/atlas.png"}).WriteMaterialLibrary(with);
  KorObjWriter({"m.mtl", ""}).WriteMaterialLibrary(without);
  // The usemtl line of the OBJ file refers to this material name; the threads test expects the
  // same name with an empty texture.
  EXPECT_NE(with.str().find("newmtl atlas\n"), std::string::npos);
  EXPECT_NE(with.str().find("map_Kd ../pictures/atlas.png\n"), std::string::npos);
  EXPECT_EQ(without.str().find("map_Kd"), std::string::npos);
}

}  // namespace

namespace {

// Names a line cannot hold are refused, in every place a name goes; the
// writer writes nothing then.
TEST(KorObjWriterTest, NamesALineCannotHoldAreRefused) {
  // A line feed would let a name start a line of its own, here a vertex, and a final backslash
  // joins the next line in OBJ. Blanks are refused at the ends but allowed inside, and the bytes
  // of a UTF-8 letter pass.
  const struct {
    const char* name;
    bool writable;
  } cases[] = {{"plain", true},     {"with inner spaces", true}, {"\xc3\xa4-utf8", true}, {"nl\nv 9 9 9", false},
               {"cr\r", false},     {"tab\there", false},        {"bell\x07", false},     {"del\x7f", false},
               {" leading", false}, {"trailing ", false},        {"continued\\", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(KorObjWriter::NameProblem(c.name).empty(), c.writable) << c.name;
    KorModel model = TwoFaceModel();
    model.stem = c.name;
    std::ostringstream obj, library, texture;
    // The name goes to the object line, the mtllib line and the map_Kd line in turn. The other
    // names stay valid, so a refusal can come from that place alone.
    const KorObjWriter byStem({"m.mtl", "atlas.png"});
    const KorObjWriter byLibrary({c.name, "atlas.png"});
    const KorObjWriter byTexture({"m.mtl", c.name});
    const KorModel plain = TwoFaceModel();
    if (c.writable) {
      EXPECT_NO_THROW(byStem.WriteObj({&model}, obj)) << c.name;
      continue;
    }
    EXPECT_THROW(byStem.WriteObj({&model}, obj), std::invalid_argument) << c.name;
    EXPECT_THROW(byLibrary.WriteObj({&plain}, library), std::invalid_argument) << c.name;
    EXPECT_THROW(byTexture.WriteMaterialLibrary(texture), std::invalid_argument) << c.name;
    EXPECT_TRUE(obj.str().empty() && library.str().empty() && texture.str().empty()) << c.name;
  }
}

TEST(KorObjWriterTest, NamesWithSpacesAreWrittenWholeAndTexturesNeverReadAsOptions) {
  const KorModel model = TwoFaceModel();
  std::ostringstream obj, library, dashed;
  KorObjWriter({"my model.mtl", "my atlas.png"}).WriteObj({&model}, obj);
  KorObjWriter({"my model.mtl", "my atlas.png"}).WriteMaterialLibrary(library);
  KorObjWriter({"m.mtl", "-clamp on.png"}).WriteMaterialLibrary(dashed);
  EXPECT_NE(obj.str().find("\nmtllib my model.mtl\n"), std::string::npos);
  EXPECT_NE(library.str().find("\nmap_Kd my atlas.png\n"), std::string::npos);
  // Options of map_Kd begin with a dash. The "./" in front still names the same file but cannot be
  // taken for an option.
  EXPECT_NE(dashed.str().find("\nmap_Kd ./-clamp on.png\n"), std::string::npos);
}

// A face of a strip of `columns` x 2 vertices, numbers that differ per
// vertex so that a line written in the wrong place shows.
KorModelFace StripFace(int columns) {
  KorModelFace face;
  for (int c = 0; c < columns; ++c)
    for (int row = 0; row < 2; ++row) {
      // The fractional products are computed in float and then widened, so the threads test can
      // narrow them again without loss.
      face.positions.insert(face.positions.end(), {double(0.001f * c), 1.0 * row, double(1e-4f * c * row)});
      face.normals.insert(face.normals.end(), {0.0f, 0.0f, 1.0f});
      face.uvs.insert(face.uvs.end(), {static_cast<float>(c) / static_cast<float>(columns), 0.5f * row});
    }
  // Column c owns vertices 2c and 2c+1, and two neighbouring columns give two triangles: 0, 2, 1
  // and 1, 2, 3 for the first pair.
  for (int c = 0; c + 1 < columns; ++c)
    face.triangles.insert(face.triangles.end(), {2 * c, 2 * c + 2, 2 * c + 1, 2 * c + 1, 2 * c + 2, 2 * c + 3});
  return face;
}

// Models large enough to be formatted in many pieces: thousands of small
// faces, a model without faces, and one face longer than a piece.
std::vector<KorModel> ManyPieceModels() {
  std::vector<KorModel> models(3);
  for (std::size_t m = 0; m < models.size(); ++m) {
    models[m].path = "m" + std::to_string(m) + ".obj";
    models[m].stem = "m" + std::to_string(m);
  }
  for (int f = 0; f < 3000; ++f) models[0].faces.push_back(StripFace(2 + f % 5));
  // models[1] stays without faces. The middle strip has 40000 vertices and 39998 triangles, with a
  // short face on either side to show that the order holds around it.
  models[2].faces = {StripFace(3), StripFace(20000), StripFace(4)};
  // Runs on across the models as the writer's group numbers do, so face.name finds its group in
  // the file; models[2] starts at face_3000.
  int number = 0;
  for (KorModel& model : models)
    for (KorModelFace& face : model.faces) face.name = "face_" + std::to_string(number++);
  return models;
}

class KorObjWriterThreadsTest : public ::testing::TestWithParam<int> {};

TEST_P(KorObjWriterThreadsTest, SameBytesAsOnOneThreadAndEveryFaceWhole) {
  const std::vector<KorModel> models = ManyPieceModels();
  const std::vector<const KorModel*> pointers = {&models[0], &models[1], &models[2]};
  kortool_test::ScratchDirectory dir;
  {
    std::ofstream out(dir / "one.obj");
    KorObjWriter({"m.mtl", "", 1}).WriteObj(pointers, out);
  }
  std::ostringstream many;
  KorObjWriter({"m.mtl", "", GetParam()}).WriteObj(pointers, many);
  // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing both large texts.
  EXPECT_TRUE(kortool_test::ReadBytes(dir / "one.obj") == many.str()) << "the bytes differ on " << GetParam();

  const kortool_test::ObjContents obj = kortool_test::ReadObj(dir / "one.obj");
  std::vector<float> positions;
  // Vertices of the faces before the current one. face_0 has four, so corner 0 of face_1 is 4+1+0
  // = 5 in the file.
  long long vertices = 0;
  for (const KorModel& model : models)
    for (const KorModelFace& face : model.faces) {
      positions.insert(positions.end(), face.positions.begin(), face.positions.end());
      std::vector<long long> corners;
      for (const int v : face.triangles) corners.push_back(vertices + 1 + v);
      EXPECT_EQ(obj.groupCorners.at(face.name), corners) << face.name;
      vertices += face.VertexCount();
    }
  EXPECT_EQ(obj.positions, positions);
  EXPECT_EQ(obj.groupOrder.size(), 3003u);
  EXPECT_TRUE(obj.cornersMatch);
  const std::string text = many.str();
  EXPECT_EQ(text.rfind("# texture coordinates by korunwrap\nmtllib m.mtl\no m0\ng face_0\nusemtl atlas\nv ", 0), 0u);
  EXPECT_NE(text.find("\no m1\no m2\ng face_3000\n"), std::string::npos) << "a model without faces keeps its line";
}

INSTANTIATE_TEST_SUITE_P(Counts, KorObjWriterThreadsTest, ::testing::Values(2, 7, 15),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // A parameter suffix must be unique and alphanumeric, so 7 becomes
                           // On7Threads.
                           return "On" + std::to_string(info.param) + "Threads";
                         });

}  // namespace
