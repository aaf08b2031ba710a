/*
 * Writes small models through KorGltfWriter into memory and takes the result apart again, as JSON
 * text or as the binary container. The tests follow the references a glTF reader would follow,
 * from primitive to accessor to buffer view to bytes, so that counts, offsets and values have to
 * agree with each other. One test also passes files to KorMeshReader, as a check that does not
 * share this file's own idea of the layout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "tests/tools/KorToolTestFiles.h"
#include "tools/io/KorGltfWriter.h"
#include "tools/io/KorMeshReader.h"

namespace {

using Json = nlohmann::json;

// Each face is a unit square in the plane z = f, made of four vertices and two triangles that
// share a diagonal. The texture coordinates reach only 0.5 by 0.25, so a flipped v cannot be
// mistaken for an unflipped one.
KorModel Model(int faces) {
  KorModel model;
  model.path = "m.step";
  model.stem = "m";
  for (int f = 0; f < faces; ++f) {
    KorModelFace face;
    face.name = "face_" + std::to_string(f);
    face.positions = {0, 0, float(f), 1, 0, float(f), 1, 1, float(f), 0, 1, float(f)};
    face.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    face.triangles = {0, 1, 2, 0, 2, 3};
    face.uvs = {0, 0, 0.5f, 0, 0.5f, 0.25f, 0, 0.25f};
    model.faces.push_back(face);
  }
  return model;
}

TEST(KorGltfWriterTest, TextFileIsValidJsonWithOnePrimitivePerFaceAndMatchingCounts) {
  const KorModel a = Model(2), b = Model(1);
  std::ostringstream out;
  // The options are, in order, whether the file is binary, the path of the texture and the bytes
  // of the picture.
  KorGltfWriter({false, "atlas.png", ""}).Write({&a, &b}, out);
  const Json gltf = Json::parse(out.str());
  ASSERT_EQ(gltf["meshes"].size(), 2u);
  EXPECT_EQ(gltf["meshes"][0]["primitives"].size(), 2u);
  EXPECT_EQ(gltf["nodes"].size(), 2u);
  for (const Json& mesh : gltf["meshes"])
    for (const Json& primitive : mesh["primitives"]) {
      for (const char* attribute : {"POSITION", "NORMAL", "TEXCOORD_0"})
        EXPECT_EQ(gltf["accessors"][primitive["attributes"][attribute].get<int>()]["count"], 4) << attribute;
      EXPECT_EQ(gltf["accessors"][primitive["indices"].get<int>()]["count"], 6);
      // 5125 is glTF's code for unsigned 32-bit indices, which matches the 4 bytes per index in
      // the length below.
      EXPECT_EQ(gltf["accessors"][primitive["indices"].get<int>()]["componentType"], 5125);
      // glTF requires bounds on position accessors, while they are optional on the others.
      EXPECT_TRUE(gltf["accessors"][primitive["attributes"]["POSITION"].get<int>()].contains("min"));
    }
  EXPECT_EQ(gltf["images"][0]["uri"], "atlas.png");
  const std::string uri = gltf["buffers"][0]["uri"];
  EXPECT_EQ(uri.rfind("data:application/octet-stream;base64,", 0), 0u);
  // 3 faces × (4 × (12 + 12 + 8) + 6 × 4) bytes.
  EXPECT_EQ(gltf["buffers"][0]["byteLength"], 3 * (4 * 32 + 24));
}

TEST(KorGltfWriterTest, BinaryFileHasConsistentChunksAndFlippedV) {
  const KorModel model = Model(1);
  std::ostringstream out;
  KorGltfWriter({true, "", ""}).Write({&model}, out);
  const std::string bytes = out.str();
  // 28 bytes is the least a file with two chunks can have: a 12-byte header and 8 bytes of length
  // and type for each chunk.
  ASSERT_GE(bytes.size(), 28u);
  // The five words are the magic number, the version, the length of the whole file, and the length
  // and type of the JSON chunk. Copying them straight into integers relies on a little-endian
  // host, as the format is little-endian.
  std::uint32_t header[5];
  std::memcpy(header, bytes.data(), sizeof header);
  EXPECT_EQ(header[0], 0x46546C67u);
  EXPECT_EQ(header[1], 2u);
  EXPECT_EQ(header[2], bytes.size());
  EXPECT_EQ(header[3] % 4, 0u);
  const Json gltf = Json::parse(bytes.substr(20, header[3]));
  EXPECT_FALSE(gltf["buffers"][0].contains("uri"));
  EXPECT_FALSE(gltf.contains("images"));
  std::uint32_t binLength = 0;
  // The binary chunk's length comes right after the JSON text, which starts at byte 20; its data
  // starts 8 bytes later, hence the 28 below.
  std::memcpy(&binLength, bytes.data() + 20 + header[3], 4);
  EXPECT_EQ(binLength, gltf["buffers"][0]["byteLength"].get<std::uint32_t>());
  // The texture's origin is at the top left in glTF: v = 0.25 is stored as 0.75.
  const Json& view = gltf["bufferViews"][gltf["accessors"][2]["bufferView"].get<int>()];
  float texcoords[8];
  std::memcpy(texcoords, bytes.data() + 28 + header[3] + view["byteOffset"].get<std::size_t>(), sizeof texcoords);
  // Element 5 is the v of the third vertex, 1 - 0.25 = 0.75, and element 1 is the v of the first,
  // 1 - 0 = 1.
  EXPECT_FLOAT_EQ(texcoords[5], 0.75f);
  EXPECT_FLOAT_EQ(texcoords[1], 1.0f);
}

// Site coordinates: floats 64 units apart at 1e9 cannot hold a face of a
// unit; the node carries the offset in double, the positions the detail. A
// model near the origin keeps its own positions and no translation.
TEST(KorGltfWriterTest, ModelFarFromTheOriginKeepsItsDetail) {
  for (const double offset : {0.0, 1e9}) {
    KorModel model = Model(1);
    for (std::size_t k = 0; k < model.faces[0].positions.size(); ++k) model.faces[0].positions[k] += offset;
    std::ostringstream out;
    KorGltfWriter({true, "", ""}).Write({&model}, out);
    const std::string bytes = out.str();
    std::uint32_t jsonLength = 0;
    std::memcpy(&jsonLength, bytes.data() + 12, 4);
    const Json gltf = Json::parse(bytes.substr(20, jsonLength));
    const Json& node = gltf["nodes"][0];
    EXPECT_EQ(node.contains("translation"), offset != 0.0);
    const Json& view = gltf["bufferViews"][gltf["accessors"][0]["bufferView"].get<int>()];
    float positions[12];
    std::memcpy(positions, bytes.data() + 28 + jsonLength + view["byteOffset"].get<std::size_t>(), sizeof positions);
    for (std::size_t k = 0; k < 12; ++k) {
      // The sum is formed in double, as a viewer would have to do it to keep the detail; k % 3
      // picks the axis, since positions run x, y, z.
      const double placed =
          positions[k] + (node.contains("translation") ? node["translation"][k % 3].get<double>() : 0.0);
      EXPECT_NEAR(placed, model.faces[0].positions[k], 1e-6) << offset << " " << k;
    }
  }
}

// The general reader takes what the writer wrote: the structure holds for
// an independent glTF reader too.
TEST(KorGltfWriterTest, GeneralReaderReadsBothFormsBack) {
  const KorModel a = Model(2), b = Model(1);
  kortool_test::ScratchDirectory dir;
  for (const bool binary : {false, true}) {
    const std::string path = dir / (binary ? "m.glb" : "m.gltf");
    {
      // The inner block closes the stream, so that all bytes are on disk before the reader opens
      // the file.
      std::ofstream out(path, std::ios::binary);
      KorGltfWriter({binary, "", ""}).Write({&a, &b}, out);
    }
    const KorModel back = KorMeshReader().Read(path);
    EXPECT_EQ(back.faces.size(), 3u) << path;
    EXPECT_EQ(back.TriangleCount(), 6) << path;
  }
}

TEST(KorGltfWriterTest, BinaryFileCarriesItsTexture) {
  const KorModel model = Model(1);
  // Only the signature looks like a PNG, so the bytes must be copied as they are and not decoded.
  // The string has no zero byte, which would cut it short here.
  const std::string png = "\x89PNG\r\n\x1a\n-picture";
  std::ostringstream out;
  KorGltfWriter({true, "atlas.png", png}).Write({&model}, out);
  const std::string bytes = out.str();
  std::uint32_t jsonLength = 0;
  std::memcpy(&jsonLength, bytes.data() + 12, 4);
  const Json gltf = Json::parse(bytes.substr(20, jsonLength));
  // Has to stop the test, because looking up an absent key in a const JSON object is undefined.
  ASSERT_TRUE(gltf["images"][0].contains("bufferView"));
  EXPECT_FALSE(gltf["images"][0].contains("uri"));
  EXPECT_EQ(gltf["images"][0]["mimeType"], "image/png");
  const Json& view = gltf["bufferViews"][gltf["images"][0]["bufferView"].get<int>()];
  EXPECT_EQ(
      bytes.substr(28 + jsonLength + view["byteOffset"].get<std::size_t>(), view["byteLength"].get<std::size_t>()),
      png);
  EXPECT_EQ(gltf["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["index"], 0);

  std::ostringstream text;
  KorGltfWriter({false, "atlas.png", png}).Write({&model}, text);
  EXPECT_EQ(Json::parse(text.str())["images"][0]["uri"], "atlas.png") << "a text file refers to the picture";
}

TEST(KorGltfWriterTest, FaceWithoutCoordinatesIsRefused) {
  KorModel model = Model(1);
  // Leaves 7 values where four vertices need 8, so the last vertex has a u but no v.
  model.faces[0].uvs.pop_back();
  std::ostringstream out;
  EXPECT_THROW(KorGltfWriter().Write({&model}, out), std::invalid_argument);
}

}  // namespace

namespace {

TEST(KorGltfWriterTest, TextureUriIsPercentEncoded) {
  const KorModel model = Model(1);
  // Slashes and dots stay, as they separate the path. A percent sign must itself be encoded or it
  // would start an escape, a colon could make "c" look like a URI scheme, and characters outside
  // ASCII are encoded byte by byte in UTF-8.
  const struct {
    const char* path;
    const char* uri;
  } cases[] = {{"atlas.png", "atlas.png"},
               {"../pictures/my atlas.png", "../pictures/my%20atlas.png"},
               {"a#1%?.png", "a%231%25%3F.png"},
               {"c:d.png", "c%3Ad.png"},
               {"\xc3\xa4\n.png", "%C3%A4%0A.png"}};
  for (const auto& c : cases) {
    std::ostringstream out;
    KorGltfWriter({false, c.path, ""}).Write({&model}, out);
    EXPECT_EQ(Json::parse(out.str())["images"][0]["uri"], c.uri) << c.path;
  }
}

}  // namespace
