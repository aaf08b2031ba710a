#include "tools/io/KorMeshReader.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <assimp/Importer.hpp>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>

#include "tools/io/KorInputError.h"
#include "tools/io/KorTextMeshCheck.h"

namespace {

// The largest model the host's int-counted arrays can take.
constexpr long long kMaximumFloats = 2'000'000'000LL;
// Deeper node trees than any real file has are refused before the walk over
// them could exhaust the stack.
constexpr int kMaximumNodeDepth = 1000;

std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// One assimp mesh with its node's placement applied: vertices unique by
// position and normal.
struct PlacedMesh {
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<int> triangles;
};

void CheckHasSurfaces(const aiScene& scene, const std::string& path) {
  for (unsigned m = 0; m < scene.mNumMeshes; ++m)
    if ((scene.mMeshes[m]->mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON)) != 0) return;
  throw KorInputError(path, "holds no triangles (points or lines only)");
}

void CheckFinite(const aiScene& scene, const std::string& path) {
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    const aiMesh& mesh = *scene.mMeshes[m];
    for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
      const aiVector3D& p = mesh.mVertices[i];
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        throw KorInputError(path, "vertex " + std::to_string(i) + " of part '" + mesh.mName.C_Str() +
                                      "' has a coordinate that is not finite");
    }
  }
}

const aiScene* Import(Assimp::Importer& importer, const std::string& path) {
  // Old texture coordinates and colours would keep vertices apart that
  // share position and normal; the tool makes its own coordinates anyway.
  int dropped = aiComponent_TEXCOORDS | aiComponent_COLORS | aiComponent_TANGENTS_AND_BITANGENTS |
                aiComponent_BONEWEIGHTS | aiComponent_ANIMATIONS | aiComponent_TEXTURES | aiComponent_LIGHTS |
                aiComponent_CAMERAS;
  if (LowerExtension(path) == ".stl") dropped |= aiComponent_NORMALS;
  importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, dropped);
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  const unsigned flags = aiProcess_RemoveComponent | aiProcess_Triangulate | aiProcess_SortByPType |
                         aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals;
  const aiScene* raw = importer.ReadFile(path, 0);
  if (raw == nullptr) throw KorInputError(path, std::string("cannot be read: ") + importer.GetErrorString());
  if ((raw->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0) throw KorInputError(path, "is incomplete");
  // Checked before the post-processing, whose vertex joining would merge a
  // vertex that is not a number into another one without a word.
  CheckFinite(*raw, path);
  CheckHasSurfaces(*raw, path);
  const aiScene* scene = importer.ApplyPostProcessing(flags);
  if (scene == nullptr) throw KorInputError(path, std::string("cannot be read: ") + importer.GetErrorString());
  return scene;
}

void AppendUnit(std::vector<float>& values, aiVector3D v) {
  const ai_real length = v.Length();
  if (length > 0 && std::isfinite(length)) {
    v /= length;
  } else {
    v = aiVector3D(0, 0, 1);
  }
  values.insert(values.end(), {v.x, v.y, v.z});
}

PlacedMesh PlaceMesh(const aiMesh& mesh, const aiMatrix4x4& placement, const std::string& path) {
  PlacedMesh placed;
  const aiMatrix3x3 normalPlacement = aiMatrix3x3(placement).Inverse().Transpose();
  for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
    const aiVector3D p = placement * mesh.mVertices[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      throw KorInputError(path, "vertex " + std::to_string(i) + " of part '" + mesh.mName.C_Str() +
                                    "' has a coordinate that is not finite");
    placed.positions.insert(placed.positions.end(), {p.x, p.y, p.z});
    AppendUnit(placed.normals, mesh.HasNormals() ? normalPlacement * mesh.mNormals[i] : aiVector3D(0, 0, 1));
  }
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    const aiFace& face = mesh.mFaces[f];
    if (face.mNumIndices != 3) continue;
    for (unsigned k = 0; k < 3; ++k) {
      if (face.mIndices[k] >= mesh.mNumVertices)
        throw KorInputError(
            path, "a triangle of part '" + std::string(mesh.mName.C_Str()) + "' names a vertex that does not exist");
      placed.triangles.push_back(static_cast<int>(face.mIndices[k]));
    }
  }
  return placed;
}

// Depth first, children in file order: a deterministic order of parts, one
// for every use of a mesh.
void CollectParts(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, const std::string& path,
                  int depth, std::vector<PlacedMesh>& parts) {
  if (depth > kMaximumNodeDepth) throw KorInputError(path, "nests its nodes too deeply");
  const aiMatrix4x4 placement = parent * node.mTransformation;
  for (unsigned k = 0; k < node.mNumMeshes; ++k) {
    if (node.mMeshes[k] >= scene.mNumMeshes) throw KorInputError(path, "a node names a mesh that does not exist");
    const aiMesh* mesh = scene.mMeshes[node.mMeshes[k]];
    if (mesh == nullptr || (mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0) continue;
    PlacedMesh placed = PlaceMesh(*mesh, placement, path);
    if (!placed.triangles.empty()) parts.push_back(std::move(placed));
  }
  for (unsigned c = 0; c < node.mNumChildren; ++c)
    if (node.mChildren[c] != nullptr) CollectParts(scene, *node.mChildren[c], placement, path, depth + 1, parts);
}

// Welds coincident vertices and gives each corner the id of the first vertex
// at its position whose normal lies within the seam angle of its own.
KorMeshPart Weld(const PlacedMesh& mesh, double seamAngleDegrees) {
  KorMeshPart part;
  std::map<std::array<float, 3>, int> numbers;
  const std::size_t vertexCount = mesh.positions.size() / 3;
  std::vector<int> welded(vertexCount);
  std::vector<std::vector<int>> sharing;  // per welded vertex, the vertices there
  for (std::size_t v = 0; v < vertexCount; ++v) {
    // + 0.0f folds -0 onto 0, which compare equal but differ as keys.
    const std::array<float, 3> key{mesh.positions[3 * v] + 0.0f, mesh.positions[3 * v + 1] + 0.0f,
                                   mesh.positions[3 * v + 2] + 0.0f};
    const auto inserted = numbers.emplace(key, static_cast<int>(numbers.size()));
    if (inserted.second) {
      part.positions.insert(part.positions.end(), key.begin(), key.end());
      sharing.emplace_back();
    }
    welded[v] = inserted.first->second;
    sharing[static_cast<std::size_t>(welded[v])].push_back(static_cast<int>(v));
  }
  const double cosine = std::cos(seamAngleDegrees * M_PI / 180.0);
  const auto normal = [&](int v) { return &mesh.normals[3 * static_cast<std::size_t>(v)]; };
  std::vector<int> seamId(vertexCount);
  for (const std::vector<int>& vertices : sharing)
    for (int v : vertices) {
      seamId[static_cast<std::size_t>(v)] = v;
      for (int u : vertices) {
        if (u == v) break;
        const float* a = normal(u);
        const float* b = normal(v);
        if (double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2] >= cosine) {
          seamId[static_cast<std::size_t>(v)] = seamId[static_cast<std::size_t>(u)];
          break;
        }
      }
    }
  for (int corner : mesh.triangles) {
    part.triangles.push_back(welded[static_cast<std::size_t>(corner)]);
    part.cornerSeamIds.push_back(seamId[static_cast<std::size_t>(corner)]);
  }
  return part;
}

// One vertex per position and seam id, its normal the mean of the file's
// normals there: the importer keeps the corners of a flat-shaded file apart
// (their normals all differ), and a face made of loose triangles could not be
// flattened as one piece.
PlacedMesh Connect(const PlacedMesh& mesh, const KorMeshPart& welded) {
  PlacedMesh connected;
  std::map<std::pair<int, int>, int> numbers;
  std::vector<double> sums;
  for (std::size_t c = 0; c < welded.triangles.size(); ++c) {
    const std::pair<int, int> key{welded.triangles[c], welded.cornerSeamIds[c]};
    const auto inserted = numbers.emplace(key, static_cast<int>(numbers.size()));
    const auto number = static_cast<std::size_t>(inserted.first->second);
    if (inserted.second) {
      const auto p = 3 * static_cast<std::size_t>(key.first);
      connected.positions.insert(connected.positions.end(), &welded.positions[p], &welded.positions[p] + 3);
      sums.insert(sums.end(), {0.0, 0.0, 0.0});
    }
    connected.triangles.push_back(static_cast<int>(number));
  }
  // Each distinct file vertex counts once, however many corners use it.
  std::vector<bool> counted(mesh.positions.size() / 3, false);
  for (std::size_t c = 0; c < welded.triangles.size(); ++c) {
    const auto original = static_cast<std::size_t>(mesh.triangles[c]);
    if (counted[original]) continue;
    counted[original] = true;
    const auto number = static_cast<std::size_t>(connected.triangles[c]);
    for (std::size_t k = 0; k < 3; ++k) sums[3 * number + k] += mesh.normals[3 * original + k];
  }
  for (std::size_t v = 0; v < sums.size(); v += 3)
    AppendUnit(connected.normals, aiVector3D(static_cast<ai_real>(sums[v]), static_cast<ai_real>(sums[v + 1]),
                                             static_cast<ai_real>(sums[v + 2])));
  return connected;
}

bool IsPlanar(const KorModelFace& face) {
  const std::vector<float>& n = face.normals;
  for (std::size_t k = 3; k < n.size(); k += 3) {
    const double dot = double(n[0]) * n[k] + double(n[1]) * n[k + 1] + double(n[2]) * n[k + 2];
    if (dot < 1.0 - 1e-6) return false;
  }
  return !n.empty();
}

// The faces of one part: triangles grouped by face id, each face numbering
// the vertices it uses in the order its triangles first name them. One
// numbering table serves all faces in turn (reset where a face touched it),
// so the cost stays linear in the part however many faces it has.
void AppendFaces(const PlacedMesh& mesh, const std::vector<int>& faceOfTriangle, KorModel& model) {
  const int faceCount =
      faceOfTriangle.empty() ? 0 : *std::max_element(faceOfTriangle.begin(), faceOfTriangle.end()) + 1;
  std::vector<std::vector<std::size_t>> trianglesOf(static_cast<std::size_t>(faceCount));
  for (std::size_t t = 0; t < faceOfTriangle.size(); ++t)
    if (faceOfTriangle[t] >= 0) trianglesOf[static_cast<std::size_t>(faceOfTriangle[t])].push_back(t);

  std::vector<int> number(mesh.positions.size() / 3, -1);
  std::vector<std::size_t> touched;
  for (const std::vector<std::size_t>& triangles : trianglesOf) {
    if (triangles.empty()) continue;
    KorModelFace face;
    for (std::size_t t : triangles)
      for (std::size_t k = 0; k < 3; ++k) {
        const auto v = static_cast<std::size_t>(mesh.triangles[3 * t + k]);
        if (number[v] < 0) {
          number[v] = face.VertexCount();
          touched.push_back(v);
          face.positions.insert(face.positions.end(), &mesh.positions[3 * v], &mesh.positions[3 * v] + 3);
          face.normals.insert(face.normals.end(), &mesh.normals[3 * v], &mesh.normals[3 * v] + 3);
        }
        face.triangles.push_back(number[v]);
      }
    for (std::size_t v : touched) number[v] = -1;
    touched.clear();
    face.planar = IsPlanar(face);
    face.name = "face_" + std::to_string(model.faces.size());
    model.faces.push_back(std::move(face));
  }
  const auto dropped = std::count(faceOfTriangle.begin(), faceOfTriangle.end(), -1);
  if (dropped > 0)
    model.warnings.push_back(std::to_string(dropped) +
                             " triangles that enclose nothing (a vertex named twice) are left out");
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

KorMeshReader::KorMeshReader(KorMeshReadOptions options) : options_(std::move(options)) {}

KorModel KorMeshReader::Read(const std::string& path) const {
  KorModel model;
  model.path = path;
  model.stem = std::filesystem::path(path).stem().string();
  if (!std::filesystem::exists(path)) throw KorInputError(path, "no such file");
  if (!std::filesystem::is_regular_file(path)) throw KorInputError(path, "is not a regular file");

  auto start = std::chrono::steady_clock::now();
  if (KorTextMeshCheck::Handles(path)) KorTextMeshCheck::Check(path);
  Assimp::Importer importer;
  const aiScene* scene = Import(importer, path);
  std::vector<PlacedMesh> parts;
  if (scene->mRootNode != nullptr) CollectParts(*scene, *scene->mRootNode, aiMatrix4x4(), path, 0, parts);
  if (parts.empty()) throw KorInputError(path, "holds no triangles");
  long long floats = 0;
  for (const PlacedMesh& part : parts) floats += static_cast<long long>(part.positions.size() + part.triangles.size());
  if (floats > kMaximumFloats) throw KorInputError(path, "is too large to unwrap in one piece");
  model.timings.push_back({"read", SecondsSince(start)});

  start = std::chrono::steady_clock::now();
  const bool split = options_.split == KorMeshReadOptions::Split::EveryPart ||
                     (options_.split == KorMeshReadOptions::Split::SinglePartFiles && parts.size() == 1);
  for (const PlacedMesh& part : parts) {
    KorMeshPart welded = Weld(part, options_.seamAngleDegrees);
    welded.filePartCount = static_cast<int>(parts.size());
    std::vector<int> faceOfTriangle(part.triangles.size() / 3, 0);
    if (split && options_.splitter) {
      faceOfTriangle = options_.splitter(welded, path);
      if (faceOfTriangle.size() != part.triangles.size() / 3)
        throw KorInputError(path, "the face splitter gave a wrong number of face ids");
    }
    AppendFaces(Connect(part, welded), faceOfTriangle, model);
  }
  if (split) model.timings.push_back({"split", SecondsSince(start)});
  if (model.faces.empty()) throw KorInputError(path, "holds no triangles");
  return model;
}
