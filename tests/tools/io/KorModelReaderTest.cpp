#include "tools/io/KorModelReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/KorHostileModels.h"
#include "tools/io/KorInputError.h"

namespace {

using kortool_test::ScratchDirectory;
using kortool_test::WriteText;

struct FormatCase {
  const char* name;
  const char* extension;
  std::string bytes;
  int triangles;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

std::string BigEndianPlyWithNormals() {
  std::string ply =
      "ply\r\nformat binary_big_endian 1.0\r\ncomment made by hand\r\nelement vertex 4\r\nproperty double x\r\n"
      "property double y\r\nproperty double z\r\nproperty float nx\r\nproperty float ny\r\nproperty float nz\r\n"
      "element face 1\r\nproperty list uint8 uint16 vertex_indices\r\nproperty uchar red\r\nend_header\r\n";
  const auto put = [&ply](const void* value, std::size_t size) {
    const auto* bytes = static_cast<const char*>(value);
    for (std::size_t k = size; k-- > 0;) ply += bytes[k];
  };
  const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& p : xy) {
    const double z = 0;
    const float n[3] = {0, 0, 1};
    put(&p[0], 8), put(&p[1], 8), put(&z, 8);
    for (const float c : n) put(&c, 4);
  }
  ply += '\x04';
  for (std::uint16_t index : {0, 1, 2, 3}) put(&index, 2);
  return ply + '\x07';
}

std::string BinaryStl() {
  std::string stl(80, ' ');
  kortool_test::AppendLittle32(stl, 2);
  const float facets[2][9] = {{0, 0, 0, 1, 0, 0, 1, 1, 0}, {0, 0, 0, 1, 1, 0, 0, 1, 0}};
  for (const auto& facet : facets) {
    for (int k = 0; k < 3; ++k) kortool_test::AppendFloat(stl, k == 2 ? 1.0f : 0.0f);
    for (const float c : facet) kortool_test::AppendFloat(stl, c);
    stl += std::string(2, '\0');
  }
  return stl;
}

// Binary glTF whose buffer is its binary chunk.
std::string Glb() {
  std::string json = kortool_test::GltfBuffer("");
  json.erase(json.find(R"(,"uri":"")"), 9);
  json += std::string((4 - json.size() % 4) % 4, ' ');
  std::string bin;
  for (const float c : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) kortool_test::AppendFloat(bin, c);
  std::string glb = "glTF";
  kortool_test::AppendLittle32(glb, 2);
  kortool_test::AppendLittle32(glb, static_cast<std::uint32_t>(28 + json.size() + bin.size()));
  kortool_test::AppendLittle32(glb, static_cast<std::uint32_t>(json.size()));
  kortool_test::AppendLittle32(glb, 0x4E4F534A);
  glb += json;
  kortool_test::AppendLittle32(glb, static_cast<std::uint32_t>(bin.size()));
  kortool_test::AppendLittle32(glb, 0x004E4942);
  return glb + bin;
}

// One valid small file of each format the tool reads.
std::vector<FormatCase> Formats() {
  return {
      {"Obj", ".obj", "# a comment first\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", 2},
      {"Off", ".off", "# comment\nOFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n", 2},
      {"PlyAscii", ".ply",
       "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
       "element face 1\nproperty list uchar int vertex_index\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       1},
      {"PlyBinaryLittleEndian", ".ply", kortool_test::BinaryPly(3, 3, 3, {0, 1, 2}), 1},
      {"PlyBinaryBigEndianWithNormals", ".ply", BigEndianPlyWithNormals(), 2},
      {"StlAscii", ".stl",
       "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1 1 0\nendloop\nendfacet\n"
       "endsolid s\n",
       1},
      {"StlBinaryStartingWithSolid", ".stl", "solid" + BinaryStl().substr(5), 2},
      {"Gltf", ".gltf",
       kortool_test::GltfBuffer(
           "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"),
       1},
      {"Glb", ".glb", Glb(), 1},
  };
}

class KorModelReaderFormatTest : public ::testing::TestWithParam<std::tuple<FormatCase, int>> {};

// The content decides the format; a name that says otherwise only warns.
TEST_P(KorModelReaderFormatTest, ReadsByContentWhateverTheName) {
  const FormatCase& row = std::get<0>(GetParam());
  const int naming = std::get<1>(GetParam());
  const std::string names[] = {std::string("m") + row.extension, "m", "m.txt",
                               std::string(row.extension) == ".obj" ? "m.off" : "m.obj"};
  ScratchDirectory dir;
  const std::string path = dir / names[naming];
  WriteText(path, row.bytes);
  KorModelReadOptions options;
  const KorModel model = KorModelReader(options).Read(path);
  EXPECT_EQ(model.TriangleCount(), row.triangles);
  const bool warned = !model.warnings.empty() && model.warnings[0].find("extension") != std::string::npos;
  EXPECT_EQ(warned, naming >= 2) << (model.warnings.empty() ? "" : model.warnings[0]);
}

std::string NamedByNaming(const ::testing::TestParamInfo<std::tuple<FormatCase, int>>& info) {
  static const char* const kNamings[] = {"OwnName", "NoExtension", "Txt", "WrongExtension"};
  return std::string(std::get<0>(info.param).name) + "_" + kNamings[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Formats, KorModelReaderFormatTest,
                         ::testing::Combine(::testing::ValuesIn(Formats()), ::testing::Range(0, 4)), NamedByNaming);

TEST(KorModelReaderTest, StepIsReadByContentUnderAnyName) {
  ScratchDirectory dir;
  std::filesystem::copy_file(std::string(KORVIS_SOURCE_DIR) + "/examples/bracket.step", dir / "bracket.txt");
  const KorModel model = KorModelReader().Read(dir / "bracket.txt");
  EXPECT_GT(model.faces.size(), 10u);
  ASSERT_FALSE(model.warnings.empty());
  EXPECT_NE(model.warnings[0].find("STEP"), std::string::npos) << model.warnings[0];
}

// Files that were refused or mangled though valid.
struct ValidCase {
  const char* name;
  std::string text;
  const char* file;
  int triangles;
};

void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.name; }

std::string ConvexPolygonObj(int corners) {
  std::string obj;
  for (int k = 0; k < corners; ++k) {
    const double angle = 2 * M_PI * k / corners;
    obj += "v " + std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " 0\n";
  }
  obj += "f";
  for (int k = 1; k <= corners; ++k) obj += " " + std::to_string(k);
  return obj + "\n";
}

std::string OffPolygon(int corners, const std::string& separator) {
  std::string off = "OFF\n" + std::to_string(corners) + " 1 0\n";
  for (int k = 0; k < corners; ++k) {
    const double angle = 2 * M_PI * k / corners;
    off += std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " 0\n";
  }
  off += std::to_string(corners);
  for (int k = 0; k < corners; ++k) off += separator + std::to_string(k);
  return off + "\n";
}

class KorModelReaderValidTest : public ::testing::TestWithParam<ValidCase> {};

TEST_P(KorModelReaderValidTest, ReadsEveryTriangle) {
  const ValidCase& row = GetParam();
  ScratchDirectory dir;
  WriteText(dir / row.file, row.text);
  EXPECT_EQ(KorModelReader().Read(dir / row.file).TriangleCount(), row.triangles);
}

const ValidCase kValid[] = {
    {"OffDecagon", OffPolygon(10, " "), "m.off", 8},
    {"OffFaceLineOver4096Characters", OffPolygon(4, std::string(2000, ' ')), "m.off", 2},
    {"ObjByteOrderMark", "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "m.obj", 1},
    {"ObjPolygonOf100000Corners", ConvexPolygonObj(100000), "m.obj", 99998},
    {"ObjConcaveQuad", "v 0 0 0\nv 2 0 0\nv 0.5 0.5 0\nv 0 2 0\nf 1 2 3 4\n", "m.obj", 2},
    {"PlyTriangleStrip",
     "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
     "element tristrips 1\nproperty list int int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n"
     "6 0 1 2 3 -1 0\n",
     "m.ply", 2},
};

INSTANTIATE_TEST_SUITE_P(Files, KorModelReaderValidTest, ::testing::ValuesIn(kValid),
                         [](const auto& info) { return std::string(info.param.name); });

// A concave polygon is cut into triangles that cover it once: their areas
// add up to the polygon's, and none turns the other way.
TEST(KorModelReaderTest, ConcavePolygonKeepsItsAreaAndWinding) {
  ScratchDirectory dir;
  WriteText(dir / "star.obj", kortool_test::StarObj(40));
  const KorModel model = KorModelReader().Read(dir / "star.obj");
  ASSERT_EQ(model.TriangleCount(), 38);
  double total = 0;
  for (const KorModelFace& face : model.faces)
    for (std::size_t t = 0; t < face.triangles.size(); t += 3) {
      const auto p = [&](std::size_t k) { return &face.positions[3 * std::size_t(face.triangles[t + k])]; };
      const double area = 0.5 * ((p(1)[0] - p(0)[0]) * (p(2)[1] - p(0)[1]) - (p(1)[1] - p(0)[1]) * (p(2)[0] - p(0)[0]));
      EXPECT_GE(area, -1e-9);
      total += area;
    }
  // The star's own area: 40 triangles from the centre.
  double expected = 0;
  for (int k = 0; k < 40; ++k) expected += 0.5 * 0.5 * 1.0 * std::sin(2 * M_PI / 40);
  EXPECT_NEAR(total, expected, 1e-6);
}

// The material library is not needed for geometry and is never opened, so
// that a FIFO there cannot block the reader.
TEST(KorModelReaderTest, MaterialLibraryIsNotOpened) {
  ScratchDirectory dir;
  ASSERT_EQ(mkfifo((dir / "m.mtl").c_str(), 0600), 0);
  WriteText(dir / "m.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n");
  EXPECT_EQ(KorModelReader().Read(dir / "m.obj").TriangleCount(), 1);
}

// Corners at one position with one normal but different texture
// coordinates are a seam of the file's own atlas: welding them would close
// a cylinder the atlas had cut open.
TEST(KorModelReaderTest, DifferentTextureCoordinatesKeepVerticesApart) {
  ScratchDirectory dir;
  WriteText(dir / "seam.obj",
            "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\nvn 0 0 1\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/5/1 4/4/1\n");
  const KorModel model = KorModelReader().Read(dir / "seam.obj");
  ASSERT_EQ(model.faces.size(), 1u);
  EXPECT_EQ(model.faces[0].VertexCount(), 5);
}

}  // namespace

namespace {

// An OBJ large enough to be read in several pieces at once: 600,000
// vertices on a grid, two groups of faces that name them by positive and
// negative numbers across the pieces' bounds, and `tail` at its end.
std::string LargeObj(const std::string& tail, long long& lines, long long& triangles) {
  std::string text;
  lines = triangles = 0;
  constexpr int kVertices = 600000, kRow = 1000;
  for (int k = 0; k < kVertices; ++k, ++lines)
    text += "v " + std::to_string(k % kRow) + " " + std::to_string(k / kRow) + " 0\n";
  for (const char* group : {"g first\n", "g second\n"}) {
    text += group, ++lines;
    for (int k = 0; k + kRow + 1 < kVertices; k += 3, ++lines, ++triangles)
      text += group[2] == 'f' ? "f " + std::to_string(k + 1) + " " + std::to_string(k + 2) + " " +
                                    std::to_string(k + kRow + 1) + "\n"
                              : "f " + std::to_string(k - kVertices) + " " + std::to_string(k + 1 - kVertices) + " " +
                                    std::to_string(k + kRow - kVertices) + "\n";
  }
  return text + tail;
}

TEST(KorModelReaderTest, LargeObjIsReadInPiecesAsOne) {
  ScratchDirectory dir;
  long long lines = 0, triangles = 0;
  WriteText(dir / "large.obj", LargeObj("", lines, triangles));
  const KorModel model = KorModelReader().Read(dir / "large.obj");
  ASSERT_EQ(model.faces.size(), 2u);
  EXPECT_EQ(model.TriangleCount(), triangles);
  // The second group names the same vertices as the first, counted back.
  EXPECT_EQ(model.faces[0].positions, model.faces[1].positions);
  EXPECT_EQ(model.faces[0].triangles, model.faces[1].triangles);
}

// The first fault in file order is the one reported, at its line in the
// whole file, though later pieces are read at the same time.
TEST(KorModelReaderTest, LargeObjFaultsAtTheirLineInTheWholeFile) {
  ScratchDirectory dir;
  long long lines = 0, triangles = 0;
  struct Fault {
    std::string tail;
    std::string message;
  };
  for (const Fault& fault : {Fault{"f 1 2 -600001\n", "face refers to vertex -600001 but only 600000"},
                             Fault{"v 1 2 x\n", "vertex: 'x' is not a number"}}) {
    WriteText(dir / "large.obj", LargeObj(fault.tail, lines, triangles));
    try {
      KorModelReader().Read(dir / "large.obj");
      ADD_FAILURE() << "read";
    } catch (const KorInputError& error) {
      EXPECT_EQ(error.Line(), lines + 1) << error.what();
      EXPECT_NE(std::string(error.what()).find(fault.message), std::string::npos) << error.what();
    }
  }
  // A fault early on wins over one at the end.
  std::string text = LargeObj("v 1 2 x\n", lines, triangles);
  text.replace(text.find("v 9 0 0\n"), 8, "v 9 0 z\n");
  WriteText(dir / "large.obj", text);
  try {
    KorModelReader().Read(dir / "large.obj");
    ADD_FAILURE() << "read";
  } catch (const KorInputError& error) {
    EXPECT_EQ(error.Line(), 10) << error.what();
  }
}

// A large OBJ of many groups read in pieces: its 600,000 vertices first,
// then 299 groups of 40 faces and a last one of 60,000. Each group named
// in `faulty` has one face that names a vertex that does not exist, at the
// line its entry in `lines` receives.
std::string ManyGroupObj(const std::vector<int>& faulty, std::vector<long long>& lines) {
  constexpr int kVertices = 600000, kRow = 1000, kGroups = 300;
  std::string text;
  long long line = 0;
  for (int k = 0; k < kVertices; ++k, ++line)
    text += "v " + std::to_string(k % kRow) + " " + std::to_string(k / kRow) + " 0\n";
  lines.assign(faulty.size(), 0);
  for (int g = 0; g < kGroups; ++g) {
    text += "g part" + std::to_string(g) + "\n", ++line;
    const int faces = g + 1 == kGroups ? 60000 : 40;
    const auto fault = std::find(faulty.begin(), faulty.end(), g);
    for (int f = 0; f < faces; ++f, ++line) {
      const int k = (g * 997 + f * 7) % (kVertices - kRow - 1);
      if (fault != faulty.end() && f == faces / 2) {
        lines[static_cast<std::size_t>(fault - faulty.begin())] = line + 1;
        text += "f 1 2 " + std::to_string(kVertices + 1) + "\n";
      } else {
        text += "f " + std::to_string(k + 1) + " " + std::to_string(k + 2) + " " + std::to_string(k + kRow + 1) + "\n";
      }
    }
  }
  return text;
}

// Parts are put together on several threads, the largest first; the fault
// reported is still the first in the file, whichever part holds it.
TEST(KorModelReaderTest, ManyGroupObjFaultsAtTheFirstFaultyFaceOfTheFile) {
  struct Case {
    std::vector<int> faulty;
    std::size_t first;  // the entry of `faulty` whose fault comes first
  };
  ScratchDirectory dir;
  for (const Case& row : {Case{{299, 120}, 1}, Case{{250, 3, 200}, 1}, Case{{0, 299}, 0}}) {
    std::vector<long long> lines;
    WriteText(dir / "groups.obj", ManyGroupObj(row.faulty, lines));
    try {
      KorModelReader().Read(dir / "groups.obj");
      ADD_FAILURE() << "read";
    } catch (const KorInputError& error) {
      EXPECT_EQ(error.Line(), lines[row.first]) << error.what();
      EXPECT_NE(std::string(error.what()).find("face refers to vertex 600001"), std::string::npos) << error.what();
    }
  }
  std::vector<long long> lines;
  WriteText(dir / "groups.obj", ManyGroupObj({}, lines));
  const KorModel model = KorModelReader().Read(dir / "groups.obj");
  EXPECT_EQ(model.TriangleCount(), 299 * 40 + 60000);
}

}  // namespace
