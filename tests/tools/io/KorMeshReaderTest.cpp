/*
 * Writes small mesh files into a scratch directory, reads them back through KorMeshReader and
 * checks the faces, warnings or errors that come out. The read options choose which parts go to a
 * splitter callback, which receives a welded part and returns one face number per triangle.
 * Several tests put their own callback there, to look at the part the reader hands over or to
 * force a certain split or failure. The last test runs the real KorFaceSplitter with and without
 * concurrent calls and expects equal models.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "tests/tools/KorToolTestFiles.h"
#include "tools/faces/KorFaceSplitter.h"
#include "tools/io/KorInputError.h"
#include "tools/io/KorMeshReader.h"

namespace {

using kortool_test::ScratchDirectory;
using kortool_test::WriteText;

// Two squares of two triangles each that share the edge from vertex 1 to vertex 2: the floor uses
// vertices 1 to 4, the wall 1, 2, 5 and 6. Vertex 7 is named by the line element alone, so it
// shows whether unused vertices leak into a face.
const char* kTwoGroups =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 5 5 5\n"
    "g floor\nf 1 2 3\nf 1 3 4\ng wall\nf 1 2 6\nf 1 6 5\nl 1 7\n";

TEST(KorMeshReaderTest, EachPartBecomesOneFaceWithOnlyTheVerticesItUses) {
  ScratchDirectory dir;
  WriteText(dir / "m.obj", kTwoGroups);
  const KorModel model = KorMeshReader().Read(dir / "m.obj");
  ASSERT_EQ(model.faces.size(), 2u);
  EXPECT_EQ(model.stem, "m");
  for (const KorModelFace& face : model.faces) {
    EXPECT_EQ(face.VertexCount(), 4) << "the line's far vertex belongs to no face";
    EXPECT_EQ(face.TriangleCount(), 2);
    EXPECT_TRUE(face.planar) << face.name;
    // Normals lie flat as x, y, z, hence the step of 3.
    for (std::size_t k = 0; k < face.normals.size(); k += 3)
      EXPECT_NEAR(std::hypot(face.normals[k], face.normals[k + 1], face.normals[k + 2]), 1.0, 1e-5);
  }
  EXPECT_EQ(model.faces[0].name, "face_0");
  EXPECT_EQ(model.faces[1].name, "face_1");
}

// One triangle used by three nodes: as it is, moved by 10 along x, and
// doubled inside the moved node. Each use is a face of its own, placed.
TEST(KorMeshReaderTest, EveryUseOfAMeshIsPlacedByItsNodes) {
  ScratchDirectory dir;
  WriteText(
      dir / "uses.gltf",
      R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],"nodes":[{"mesh":0},{"mesh":0,"translation":[10,0,0],"children":[2]},{"mesh":0,"scale":[2,2,2]}],"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],"buffers":[{"byteLength":44,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAABAAIAAAA="}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},{"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})");
  KorMeshReadOptions parts;
  parts.split = KorMeshReadOptions::Split::Never;
  const KorModel model = KorMeshReader(parts).Read(dir / "uses.gltf");
  ASSERT_EQ(model.faces.size(), 3u);
  std::vector<std::vector<float>> xs;
  for (const KorModelFace& face : model.faces) {
    std::vector<float> x;
    for (int v = 0; v < face.VertexCount(); ++v) x.push_back(face.positions[3 * std::size_t(v)]);
    // Sorted so that the comparison does not depend on the order in which the reader stores the
    // vertices.
    std::sort(x.begin(), x.end());
    xs.push_back(x);
    EXPECT_NEAR(face.normals[2], 1.0f, 1e-5f) << "generated normals point along +z";
  }
  EXPECT_EQ(xs[0], (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(xs[1], (std::vector<float>{10, 10, 11}));
  // The child's scale applies before its parent's move: 0, 0, 1 doubles to 0, 0, 2 and then shifts
  // to 10, 10, 12. The other way round it would be 20, 20, 22.
  EXPECT_EQ(xs[2], (std::vector<float>{10, 10, 12}));
}

TEST(KorMeshReaderTest, SplitterDecidesTheFacesOfASinglePartFile) {
  ScratchDirectory dir;
  WriteText(dir / "one.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n");
  KorMeshReadOptions options;
  options.split = KorMeshReadOptions::Split::SinglePartFiles;
  int calls = 0;
  options.splitter = [&calls](const KorMeshPart& part, const std::string&) {
    ++calls;
    // Twelve floats are 4 vertices of 3 coordinates; the six triangle corners left unwelded would
    // give 18.
    EXPECT_EQ(part.positions.size(), 12u) << "welded: 4 distinct positions";
    EXPECT_EQ(part.cornerSeamIds.size(), part.triangles.size());
    // One entry per triangle: the first goes to face 1 and the second to face 0, so each face ends
    // up with a single triangle.
    return std::vector<int>{1, 0};
  };
  const KorModel model = KorMeshReader(options).Read(dir / "one.obj");
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(model.faces.size(), 2u);
  EXPECT_EQ(model.faces[0].TriangleCount(), 1);
  EXPECT_EQ(model.faces[0].VertexCount(), 3);

  WriteText(dir / "two.obj", kTwoGroups);
  // The same options now meet a file with two groups, so the count has to start again from zero to
  // show that the splitter is left alone.
  calls = 0;
  EXPECT_EQ(KorMeshReader(options).Read(dir / "two.obj").faces.size(), 2u);
  EXPECT_EQ(calls, 0) << "files with parts keep them";
}

// Two triangles sharing an edge, each with its own normal: 10 degrees apart
// is shading, 90 degrees apart a seam the file marks.
TEST(KorMeshReaderTest, OnlyNormalsFarApartMarkSeams) {
  for (const bool crease : {false, true}) {
    ScratchDirectory dir;
    const std::string second = crease ? "vn 1 0 0\n" : "vn 0 0.173648 0.984808\n";
    WriteText(dir / "two.obj",
              "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvn 0 0 1\n" + second + "f 1//1 2//1 3//1\nf 2//2 4//2 3//2\n");
    KorMeshReadOptions options;
    options.split = KorMeshReadOptions::Split::EveryPart;
    KorMeshPart seen;
    options.splitter = [&seen](const KorMeshPart& part, const std::string&) {
      // Copied out because the checks on the part run after Read has returned.
      seen = part;
      // Everything goes into face 0, so any extra vertices in the model come from the seam and not
      // from the split.
      return std::vector<int>(part.triangles.size() / 3, 0);
    };
    const KorModel model = KorMeshReader(options).Read(dir / "two.obj");
    ASSERT_EQ(seen.positions.size(), 12u) << "welded by position";
    ASSERT_EQ(model.faces.size(), 1u);
    // Across a crease each triangle keeps its own three vertices, 3 + 3 = 6; without one the two
    // on the common edge are shared, which leaves 4.
    EXPECT_EQ(model.faces[0].VertexCount(), crease ? 6 : 4) << "shading differences do not cut the face apart";
    // Corner 1 of the first triangle and corner 0 of the second are vertex 2.
    const bool sameId = seen.cornerSeamIds[1] == seen.cornerSeamIds[3];
    // Seam ids are stored per corner, three to a triangle, so index 3 is the second triangle's
    // first corner.
    EXPECT_EQ(sameId, !crease) << (crease ? "a crease is a seam" : "shading is no seam");
  }
}

TEST(KorMeshReaderTest, TrianglesTheSplitterLeavesOutAreReported) {
  ScratchDirectory dir;
  WriteText(dir / "one.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n");
  KorMeshReadOptions options;
  options.split = KorMeshReadOptions::Split::EveryPart;
  // A face number of -1 leaves the triangle out of the model; here only the second one is kept.
  options.splitter = [](const KorMeshPart&, const std::string&) { return std::vector<int>{-1, 0}; };
  const KorModel model = KorMeshReader(options).Read(dir / "one.obj");
  EXPECT_EQ(model.TriangleCount(), 1);
  ASSERT_EQ(model.warnings.size(), 1u);
  EXPECT_NE(model.warnings[0].find("1 triangles"), std::string::npos) << model.warnings[0];
}

// STL repeats the coordinates of every corner, so these two facets carry six corners for four
// distinct positions. The corner raised to 0.2 keeps the pair from being flat, so they are joined
// by their common edge and not by lying in one plane.
TEST(KorMeshReaderTest, StlFacetsAreJoinedIntoOneConnectedFace) {
  ScratchDirectory dir;
  WriteText(dir / "s.stl",
            "solid s\n"
            "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1 1 0.2\nendloop\nendfacet\n"
            "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 1 0.2\nvertex 0 1 0\nendloop\nendfacet\n"
            "endsolid s\n");
  const KorModel model = KorMeshReader().Read(dir / "s.stl");
  ASSERT_EQ(model.faces.size(), 1u);
  EXPECT_EQ(model.faces[0].VertexCount(), 4) << "the shared edge keeps the two triangles together";
}

// A binary file passes no line check; the coordinates are checked once read.
TEST(KorMeshReaderTest, NotFiniteCoordinateInABinaryFileIsRefused) {
  ScratchDirectory dir;
  // Binary STL is an 80-byte header, a 32-bit facet count and, for each facet, twelve floats and
  // two attribute bytes: 80 + 4 + 48 + 2 = 134 bytes here.
  std::string stl(80, ' ');
  const std::uint32_t count = 1;
  stl.append(reinterpret_cast<const char*>(&count), 4);
  // The normal comes first, then three corners; the NaN is the x of the last corner.
  const float facet[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, std::nanf(""), 1, 0};
  stl.append(reinterpret_cast<const char*>(facet), sizeof facet);
  stl.append(2, '\0');
  WriteText(dir / "nan.stl", stl);
  try {
    KorMeshReader().Read(dir / "nan.stl");
    FAIL() << "accepted";
  } catch (const KorInputError& error) {
    EXPECT_NE(std::string(error.what()).find("nan.stl"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("not finite"), std::string::npos) << error.what();
  }
}

TEST(KorMeshReaderTest, UnreadableFilesNameTheFile) {
  ScratchDirectory dir;
  WriteText(dir / "points.obj", "v 0 0 0\nv 1 0 0\np 1 2\n");
  WriteText(dir / "junk.stl", "\x01\x02junk");
  // The first has vertices and points but no face, the second is not a mesh at all, and the third
  // was never written.
  for (const std::string name : {"points.obj", "junk.stl", "absent.ply"}) {
    try {
      KorMeshReader().Read(dir / name);
      // Does not end the test, unlike FAIL(), so the remaining names are still tried.
      ADD_FAILURE() << name << " accepted";
    } catch (const KorInputError& error) {
      EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
    }
  }
}

// Open tubes, one group each, `rings` x `segments` vertices, tube g moved
// by 3g along x: every part needs cutting before it flattens.
std::string TubeGroups(int groups, int rings, int segments) {
  std::string text;
  // OBJ numbers vertices from 1 through the whole file, so this holds the number of the current
  // tube's first vertex: with 6 rings of 12, tube 0 starts at 1 and tube 1 at 73.
  int base = 1;
  for (int g = 0; g < groups; ++g) {
    for (int r = 0; r < rings; ++r)
      for (int s = 0; s < segments; ++s) {
        const double angle = 2.0 * M_PI * s / segments;
        text += "v " + std::to_string(3.0 * g + std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " " +
                std::to_string(0.4 * r) + "\n";
      }
    text += "g tube" + std::to_string(g) + "\n";
    for (int r = 0; r + 1 < rings; ++r)
      for (int s = 0; s < segments; ++s) {
        // The modulo closes the ring: with 12 segments, s = 11 pairs with s = 0 of the same ring.
        // Adding `segments` to a number gives the vertex straight above it.
        const int a = base + r * segments + s, b = base + r * segments + (s + 1) % segments;
        text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(b + segments) + "\n";
        text +=
            "f " + std::to_string(a) + " " + std::to_string(b + segments) + " " + std::to_string(a + segments) + "\n";
      }
    base += rings * segments;
  }
  return text;
}

// Parts split on the reader's threads give the faces of parts split one
// after the other, and the failure of the first part that fails, in file
// order, is the one the caller sees.
TEST(KorMeshReaderTest, ConcurrentSplitterGivesTheFacesOfOneThread) {
  ScratchDirectory dir;
  WriteText(dir / "tubes.obj", TubeGroups(60, 6, 12));
  KorMeshReadOptions options;
  options.split = KorMeshReadOptions::Split::EveryPart;
  // Captures nothing and makes a splitter for each call, so calls on several threads share no
  // state of its own. A failed split becomes an exception, since the returned vector has no room
  // for a message.
  options.splitter = [](const KorMeshPart& part, const std::string& path) {
    KorFaceSplitResult result = KorFaceSplitter().Split(part.positions, part.triangles, &part.cornerSeamIds);
    if (!result.Ok()) throw KorInputError(path, result.message);
    return result.faceOfTriangle;
  };
  const KorModel serial = KorMeshReader(options).Read(dir / "tubes.obj");
  options.splitterIsConcurrent = true;
  const KorModel concurrent = KorMeshReader(options).Read(dir / "tubes.obj");
  // Had no tube been cut there would be just 60 faces, and the comparison below would say little
  // about splitting.
  ASSERT_GT(serial.faces.size(), 60u) << "every tube is cut";
  ASSERT_EQ(concurrent.faces.size(), serial.faces.size());
  // Compared index by index and exactly: neither the order of the faces nor their numbers may
  // depend on which thread finishes first.
  for (std::size_t f = 0; f < serial.faces.size(); ++f) {
    EXPECT_EQ(concurrent.faces[f].name, serial.faces[f].name);
    EXPECT_EQ(concurrent.faces[f].positions, serial.faces[f].positions) << f;
    EXPECT_EQ(concurrent.faces[f].triangles, serial.faces[f].triangles) << f;
  }

  // Tubes from 20 on fail, those of odd number at once, the rest after a
  // while: tube 20's failure is the one reported either way.
  for (const bool concurrently : {false, true}) {
    options.splitterIsConcurrent = concurrently;
    options.splitter = [](const KorMeshPart& part, const std::string& path) {
      // Recovers the tube's number from any of its vertices: x lies within 1 of 3g, so a third of
      // it is within 1/3 of g and rounds to g. For tube 20, x = 61 gives 20.33 and thus 20.
      const auto tube = static_cast<int>(std::lround(part.positions[0] / 3.0f));
      // The delay gives tube 21 the chance to fail before tube 20 when both run at once, so a
      // reader that reported the earliest failure in time would be caught.
      if (tube >= 20 && tube % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (tube >= 20) throw KorInputError(path, "tube " + std::to_string(tube));
      return std::vector<int>(part.triangles.size() / 3, 0);
    };
    try {
      KorMeshReader(options).Read(dir / "tubes.obj");
      ADD_FAILURE() << "no failure";
    } catch (const KorInputError& error) {
      EXPECT_NE(std::string(error.what()).find("tube 20"), std::string::npos) << error.what();
    }
  }
}

}  // namespace
