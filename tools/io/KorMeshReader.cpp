#include "tools/io/KorMeshReader.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tools/io/KorFormatSniffer.h"
#include "tools/io/KorGltfCheck.h"
#include "tools/io/KorHelperThreads.h"
#include "tools/io/KorInputError.h"
#include "tools/io/KorInputPath.h"
#include "tools/io/KorObjParser.h"
#include "tools/io/KorOffParser.h"
#include "tools/io/KorPlyParser.h"
#include "tools/io/KorStlParser.h"

namespace {

// The largest model the host's int-counted arrays can take.
constexpr long long kMaximumFloats = 2'000'000'000LL;
// Beyond this many corners at one position, a corner's seam is looked for
// among the first ones only, so that a file of a million corners at one
// point costs linear time, not quadratic.
constexpr std::size_t kSeamCandidates = 64;
// Parts are welded and cut into faces on up to this many threads.
constexpr std::size_t kMaximumThreads = 8;

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw KorInputError(path, "cannot be opened");
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) throw KorInputError(path, "cannot be read: " + error.message());
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) throw KorInputError(path, "cannot be read in full");
  return bytes;
}

void AppendUtf8(std::string& text, std::uint32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Text in UTF-16 (with its byte-order mark) as UTF-8; a lone surrogate
// becomes U+FFFD.
std::string FromUtf16(const std::string& bytes) {
  const bool big = bytes[0] == '\xFE';
  const auto unit = [&](std::size_t at) {
    const auto a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
    return big ? std::uint32_t(a << 8 | b) : std::uint32_t(b << 8 | a);
  };
  std::string text;
  text.reserve(bytes.size() / 2);
  for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
    std::uint32_t code = unit(at);
    if (code >= 0xD800 && code < 0xDC00 && at + 3 < bytes.size() && unit(at + 2) >= 0xDC00 && unit(at + 2) < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
      at += 2;
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;
    }
    AppendUtf8(text, code);
  }
  return text;
}

// The text of a file for the text parsers: without its byte-order mark,
// converted from UTF-16 where it is in UTF-16.
std::string_view Text(std::string& bytes) {
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return std::string_view(bytes).substr(3);
  if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) bytes = FromUtf16(bytes);
  return bytes;
}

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

// Shows the importer the model under a name with the extension of its
// format, so that it takes the file for what its content is; every other
// name (the model's buffers) is the file system's own.
class RenamedModelSystem : public Assimp::DefaultIOSystem {
 public:
  RenamedModelSystem(std::string shown, std::string real) : shown_(std::move(shown)), real_(std::move(real)) {}
  bool Exists(const char* file) const override { return DefaultIOSystem::Exists(Map(file)); }
  Assimp::IOStream* Open(const char* file, const char* mode) override { return DefaultIOSystem::Open(Map(file), mode); }

 private:
  const char* Map(const char* file) const { return shown_ == file ? real_.c_str() : file; }
  std::string shown_;
  std::string real_;
};

const aiScene* Import(Assimp::Importer& importer, const std::string& path, KorModelFormat format) {
  // Old texture coordinates and colours would keep vertices apart that
  // share position and normal; the tool makes its own coordinates anyway.
  const int dropped = aiComponent_TEXCOORDS | aiComponent_COLORS | aiComponent_TANGENTS_AND_BITANGENTS |
                      aiComponent_BONEWEIGHTS | aiComponent_ANIMATIONS | aiComponent_TEXTURES | aiComponent_LIGHTS |
                      aiComponent_CAMERAS;
  importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, dropped);
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  const unsigned flags = aiProcess_RemoveComponent | aiProcess_Triangulate | aiProcess_SortByPType |
                         aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals;
  std::string shown = path;
  if (!KorFormatSniffer::ExtensionFits(path, format)) {
    const std::filesystem::path file(path);
    shown =
        (file.parent_path() / (file.filename().string() + (format == KorModelFormat::Glb ? ".glb" : ".gltf"))).string();
    importer.SetIOHandler(new RenamedModelSystem(shown, path));
  }
  const aiScene* raw = importer.ReadFile(shown, 0);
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

void AppendUnit(std::vector<float>& values, double x, double y, double z) {
  const double length = std::sqrt(x * x + y * y + z * z);
  if (length > 0 && std::isfinite(length)) {
    values.insert(values.end(), {float(x / length), float(y / length), float(z / length)});
  } else {
    values.insert(values.end(), {0.0f, 0.0f, 1.0f});
  }
}

KorRawPart PlaceMesh(const aiMesh& mesh, const aiMatrix4x4& placement, const std::string& path) {
  KorRawPart placed;
  const aiMatrix3x3 normalPlacement = aiMatrix3x3(placement).Inverse().Transpose();
  for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
    const aiVector3D p = placement * mesh.mVertices[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      throw KorInputError(path, "vertex " + std::to_string(i) + " of part '" + mesh.mName.C_Str() +
                                    "' has a coordinate that is not finite");
    placed.positions.insert(placed.positions.end(), {p.x, p.y, p.z});
    const aiVector3D n = mesh.HasNormals() ? normalPlacement * mesh.mNormals[i] : aiVector3D(0, 0, 1);
    AppendUnit(placed.normals, n.x, n.y, n.z);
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
// for every use of a mesh. The depth was bounded before import.
void CollectParts(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, const std::string& path,
                  int depth, std::vector<KorRawPart>& parts) {
  if (depth > KorGltfCheck::kMaximumNodeDepth) throw KorInputError(path, "nests its nodes too deeply");
  const aiMatrix4x4 placement = parent * node.mTransformation;
  for (unsigned k = 0; k < node.mNumMeshes; ++k) {
    if (node.mMeshes[k] >= scene.mNumMeshes) throw KorInputError(path, "a node names a mesh that does not exist");
    const aiMesh* mesh = scene.mMeshes[node.mMeshes[k]];
    if (mesh == nullptr || (mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0) continue;
    KorRawPart placed = PlaceMesh(*mesh, placement, path);
    if (!placed.triangles.empty()) parts.push_back(std::move(placed));
  }
  for (unsigned c = 0; c < node.mNumChildren; ++c)
    if (node.mChildren[c] != nullptr) CollectParts(scene, *node.mChildren[c], placement, path, depth + 1, parts);
}

std::vector<KorRawPart> ReadWithImporter(const std::string& path, const std::string& bytes, KorModelFormat format) {
  KorGltfCheck::Check(path, bytes, format == KorModelFormat::Glb);
  Assimp::Importer importer;
  const aiScene* scene = Import(importer, path, format);
  std::vector<KorRawPart> parts;
  if (scene->mRootNode != nullptr) CollectParts(*scene, *scene->mRootNode, aiMatrix4x4(), path, 0, parts);
  return parts;
}

std::vector<KorRawPart> Parse(const std::string& path, KorModelFormat format) {
  std::string bytes = ReadWholeFile(path);
  switch (format) {
    case KorModelFormat::Obj:
      return KorObjParser::Parse(Text(bytes), path).parts;
    case KorModelFormat::Off:
      return KorOffParser::Parse(Text(bytes), path).parts;
    case KorModelFormat::PlyAscii:
      return KorPlyParser::Parse(Text(bytes), path).parts;
    case KorModelFormat::PlyBinary:
      return KorPlyParser::Parse(bytes, path).parts;
    case KorModelFormat::StlAscii:
      return KorStlParser::ParseAscii(Text(bytes), path).parts;
    case KorModelFormat::StlBinary:
      return KorStlParser::ParseBinary(bytes, path).parts;
    case KorModelFormat::Gltf:
    case KorModelFormat::Glb:
      return ReadWithImporter(path, bytes, format);
    default:
      throw KorInputError(path, "is not a mesh format the tool reads (OBJ, OFF, PLY, STL, glTF)");
  }
}

// Numbers distinct positions in the order they first appear: open
// addressing over the coordinates' bits, -0 taken for 0.
class PositionNumbers {
 public:
  explicit PositionNumbers(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < 2 * expected) capacity *= 2;
    slots_.assign(capacity, -1);
  }

  // The number of the position at `p` (3 coordinates); a new one is
  // appended to `unique`.
  int Number(const KorCoordinate* p, std::vector<KorCoordinate>& unique) {
    const KorCoordinate key[3] = {p[0] + KorCoordinate(0), p[1] + KorCoordinate(0), p[2] + KorCoordinate(0)};
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = Hash(key) & mask;; slot = (slot + 1) & mask) {
      const int number = slots_[slot];
      if (number < 0) {
        slots_[slot] = static_cast<int>(unique.size() / 3);
        unique.insert(unique.end(), key, key + 3);
        return slots_[slot];
      }
      const KorCoordinate* held = &unique[3 * static_cast<std::size_t>(number)];
      if (held[0] == key[0] && held[1] == key[1] && held[2] == key[2]) return number;
    }
  }

 private:
  static std::uint64_t Hash(const KorCoordinate* key) {
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL;
    for (int k = 0; k < 3; ++k) {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &key[k], sizeof key[k]);
      hash = (hash ^ bits) * 0xFF51AFD7ED558CCDULL;
      hash ^= hash >> 32;
    }
    return hash;
  }

  std::vector<int> slots_;
};

// Positions welded: per vertex of the part, the number of its position.
struct WeldedPositions {
  std::vector<KorCoordinate> unique;
  std::vector<int> ofVertex;
};

WeldedPositions WeldPositions(const KorRawPart& mesh) {
  WeldedPositions welded;
  const std::size_t vertexCount = mesh.positions.size() / 3;
  PositionNumbers numbers(vertexCount);
  welded.ofVertex.resize(vertexCount);
  for (std::size_t v = 0; v < vertexCount; ++v)
    welded.ofVertex[v] = numbers.Number(&mesh.positions[3 * v], welded.unique);
  return welded;
}

// Vertices the file gives no normal get the mean of the unit normals of the
// triangles around their position, as smooth shading would have them.
void FillMissingNormals(KorRawPart& mesh, const WeldedPositions& welded) {
  const std::size_t vertexCount = mesh.positions.size() / 3;
  if (mesh.normals.size() == 3 * vertexCount &&
      std::all_of(mesh.normals.begin(), mesh.normals.end(), [](float x) { return !std::isnan(x); }))
    return;
  std::vector<double> sums(welded.unique.size(), 0.0);
  for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    const KorCoordinate* p[3];
    for (std::size_t k = 0; k < 3; ++k) p[k] = &mesh.positions[3 * static_cast<std::size_t>(mesh.triangles[t + k])];
    const double e[2][3] = {{double(p[1][0]) - p[0][0], double(p[1][1]) - p[0][1], double(p[1][2]) - p[0][2]},
                            {double(p[2][0]) - p[0][0], double(p[2][1]) - p[0][1], double(p[2][2]) - p[0][2]}};
    double n[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                   e[0][0] * e[1][1] - e[0][1] * e[1][0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0) || !std::isfinite(length)) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      const auto at = 3 * static_cast<std::size_t>(welded.ofVertex[static_cast<std::size_t>(mesh.triangles[t + k])]);
      for (std::size_t c = 0; c < 3; ++c) sums[at + c] += n[c] / length;
    }
  }
  if (mesh.normals.size() != 3 * vertexCount) mesh.normals.assign(3 * vertexCount, std::nanf(""));
  for (std::size_t v = 0; v < vertexCount; ++v) {
    if (!std::isnan(mesh.normals[3 * v])) continue;
    const double* s = &sums[3 * static_cast<std::size_t>(welded.ofVertex[v])];
    std::vector<float> unit;
    AppendUnit(unit, s[0], s[1], s[2]);
    std::copy(unit.begin(), unit.end(), mesh.normals.begin() + static_cast<std::ptrdiff_t>(3 * v));
  }
}

bool SameSeam(const KorRawPart& mesh, std::size_t u, std::size_t v, double cosine) {
  const float* a = &mesh.normals[3 * u];
  const float* b = &mesh.normals[3 * v];
  if (double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2] < cosine) return false;
  // Texture coordinates that differ mark a seam the file's own atlas cut.
  return mesh.texcoords.empty() ||
         (mesh.texcoords[2 * u] == mesh.texcoords[2 * v] && mesh.texcoords[2 * u + 1] == mesh.texcoords[2 * v + 1]);
}

// Welds coincident vertices and gives each corner the id of the first vertex
// at its position whose normal lies within the seam angle of its own (and
// whose texture coordinates, where the file has them, are the same).
KorMeshPart Weld(const KorRawPart& mesh, const WeldedPositions& welded, double seamAngleDegrees) {
  KorMeshPart part;
  part.positions.assign(welded.unique.begin(), welded.unique.end());
  const std::size_t vertexCount = mesh.positions.size() / 3;
  // Per welded position, the vertices there, as a list in vertex order.
  std::vector<int> firstAt(welded.unique.size() / 3, -1), lastAt(welded.unique.size() / 3, -1);
  std::vector<int> nextAt(vertexCount, -1);
  for (std::size_t v = 0; v < vertexCount; ++v) {
    const auto w = static_cast<std::size_t>(welded.ofVertex[v]);
    if (firstAt[w] < 0)
      firstAt[w] = static_cast<int>(v);
    else
      nextAt[static_cast<std::size_t>(lastAt[w])] = static_cast<int>(v);
    lastAt[w] = static_cast<int>(v);
  }
  const double cosine = std::cos(seamAngleDegrees * M_PI / 180.0);
  std::vector<int> seamId(vertexCount);
  for (std::size_t v = 0; v < vertexCount; ++v) {
    seamId[v] = static_cast<int>(v);
    std::size_t looked = 0;
    for (int u = firstAt[static_cast<std::size_t>(welded.ofVertex[v])];
         u >= 0 && static_cast<std::size_t>(u) != v && looked < kSeamCandidates;
         u = nextAt[static_cast<std::size_t>(u)], ++looked)
      if (SameSeam(mesh, static_cast<std::size_t>(u), v, cosine)) {
        seamId[v] = seamId[static_cast<std::size_t>(u)];
        break;
      }
  }
  part.triangles.reserve(mesh.triangles.size());
  part.cornerSeamIds.reserve(mesh.triangles.size());
  for (int corner : mesh.triangles) {
    part.triangles.push_back(welded.ofVertex[static_cast<std::size_t>(corner)]);
    part.cornerSeamIds.push_back(seamId[static_cast<std::size_t>(corner)]);
  }
  return part;
}

// One vertex per position and seam id, its normal the mean of the file's
// normals there: a flat-shaded file keeps its corners apart (their normals
// all differ), and a face made of loose triangles could not be flattened as
// one piece.
KorRawPart Connect(const KorRawPart& mesh, const WeldedPositions& positions, const KorMeshPart& welded) {
  KorRawPart connected;
  // A seam id is a vertex number of the file, and the vertex it names lies
  // at the corner's position: one number per seam id is one per (position,
  // seam id).
  std::vector<int> numberOfSeam(mesh.positions.size() / 3, -1);
  std::vector<double> sums;
  connected.triangles.reserve(welded.triangles.size());
  for (std::size_t c = 0; c < welded.triangles.size(); ++c) {
    const auto seam = static_cast<std::size_t>(welded.cornerSeamIds[c]);
    if (numberOfSeam[seam] < 0) {
      numberOfSeam[seam] = static_cast<int>(sums.size() / 3);
      const KorCoordinate* p = &positions.unique[3 * static_cast<std::size_t>(welded.triangles[c])];
      connected.positions.insert(connected.positions.end(), p, p + 3);
      sums.insert(sums.end(), {0.0, 0.0, 0.0});
    }
    connected.triangles.push_back(numberOfSeam[seam]);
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
  connected.normals.reserve(sums.size());
  for (std::size_t v = 0; v < sums.size(); v += 3) AppendUnit(connected.normals, sums[v], sums[v + 1], sums[v + 2]);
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

// The faces of one part, unnamed: triangles grouped by face id, each face
// numbering the vertices it uses in the order its triangles first name
// them. One numbering table serves all faces in turn (reset where a face
// touched it), so the cost stays linear in the part however many faces it
// has.
std::vector<KorModelFace> FacesOf(const KorRawPart& mesh, const std::vector<int>& faceOfTriangle) {
  const int faceCount =
      faceOfTriangle.empty() ? 0 : *std::max_element(faceOfTriangle.begin(), faceOfTriangle.end()) + 1;
  std::vector<std::vector<std::size_t>> trianglesOf(static_cast<std::size_t>(faceCount));
  for (std::size_t t = 0; t < faceOfTriangle.size(); ++t)
    if (faceOfTriangle[t] >= 0) trianglesOf[static_cast<std::size_t>(faceOfTriangle[t])].push_back(t);

  std::vector<KorModelFace> faces;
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
    faces.push_back(std::move(face));
  }
  return faces;
}

// Runs `work` on parts 0..count-1 on a few threads; parts are independent
// and each result has its own slot, so the outcome does not depend on the
// threads. The first failure in part order is rethrown once all are done.
template <class Work>
void ForEachPart(std::size_t count, Work work) {
  std::vector<std::exception_ptr> failures(count);
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    for (std::size_t k = next.fetch_add(1); k < count; k = next.fetch_add(1)) {
      try {
        work(k);
      } catch (...) {
        failures[k] = std::current_exception();
      }
    }
  };
  const std::size_t threads =
      std::min<std::size_t>({kMaximumThreads, std::max(1u, std::thread::hardware_concurrency()), count / 16 + 1});
  KorRunWithHelperThreads(threads, run);
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

// The face of each triangle of `part`, as the splitter gives it.
std::vector<int> SplitPart(const KorMeshReadOptions::Splitter& splitter, const KorMeshPart& part,
                           const std::string& path) {
  std::vector<int> faces = splitter(part, path);
  if (faces.size() != part.triangles.size() / 3)
    throw KorInputError(path, "the face splitter gave a wrong number of face ids");
  return faces;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

KorMeshReader::KorMeshReader(KorMeshReadOptions options) : options_(std::move(options)) {}

KorModel KorMeshReader::Read(const std::string& path) const {
  KorInputPath::CheckRegularFile(path);
  return Read(path, KorFormatSniffer::SniffFile(path));
}

KorModel KorMeshReader::Read(const std::string& path, KorModelFormat format) const {
  KorModel model;
  model.path = path;
  model.stem = std::filesystem::path(path).stem().string();
  KorInputPath::CheckRegularFile(path);
  if (format == KorModelFormat::Unknown)
    throw KorInputError(path, "is in no format the tool reads (OBJ, OFF, PLY, STL, glTF, STEP, IGES, BREP)");
  const std::string warning = KorFormatSniffer::ExtensionWarning(path, format);
  if (!warning.empty()) model.warnings.push_back(warning);

  auto start = std::chrono::steady_clock::now();
  std::vector<KorRawPart> parts = Parse(path, format);
  if (parts.empty()) throw KorInputError(path, "holds no triangles");
  long long floats = 0;
  for (const KorRawPart& part : parts) floats += static_cast<long long>(part.positions.size() + part.triangles.size());
  if (floats > kMaximumFloats) throw KorInputError(path, "is too large to unwrap in one piece");
  model.timings.push_back({"read", SecondsSince(start)});

  start = std::chrono::steady_clock::now();
  const bool split = options_.split == KorMeshReadOptions::Split::EveryPart ||
                     (options_.split == KorMeshReadOptions::Split::SinglePartFiles && parts.size() == 1);
  std::vector<WeldedPositions> positions(parts.size());
  std::vector<KorMeshPart> welded(parts.size());
  std::vector<std::vector<int>> faceOfTriangle(parts.size());
  const bool splitHere = split && options_.splitter && options_.splitterIsConcurrent;
  ForEachPart(parts.size(), [&](std::size_t k) {
    positions[k] = WeldPositions(parts[k]);
    FillMissingNormals(parts[k], positions[k]);
    welded[k] = Weld(parts[k], positions[k], options_.seamAngleDegrees);
    welded[k].filePartCount = static_cast<int>(parts.size());
    if (splitHere) faceOfTriangle[k] = SplitPart(options_.splitter, welded[k], path);
  });
  if (split && options_.splitter && !splitHere)
    for (std::size_t k = 0; k < parts.size(); ++k) faceOfTriangle[k] = SplitPart(options_.splitter, welded[k], path);
  for (std::size_t k = 0; k < parts.size(); ++k)
    if (faceOfTriangle[k].empty()) faceOfTriangle[k].assign(parts[k].triangles.size() / 3, 0);
  std::vector<std::vector<KorModelFace>> faces(parts.size());
  ForEachPart(parts.size(), [&](std::size_t k) {
    faces[k] = FacesOf(Connect(parts[k], positions[k], welded[k]), faceOfTriangle[k]);
    // What a part was made of is not needed once it has its faces.
    parts[k] = KorRawPart();
    positions[k] = WeldedPositions();
    welded[k] = KorMeshPart();
  });
  for (std::size_t k = 0; k < parts.size(); ++k) {
    for (KorModelFace& face : faces[k]) {
      face.name = "face_" + std::to_string(model.faces.size());
      model.faces.push_back(std::move(face));
    }
    const auto dropped = std::count(faceOfTriangle[k].begin(), faceOfTriangle[k].end(), -1);
    if (dropped > 0)
      model.warnings.push_back(std::to_string(dropped) +
                               " triangles that enclose nothing (a vertex named twice) are left out");
  }
  if (split) model.timings.push_back({"split", SecondsSince(start)});
  if (model.faces.empty()) throw KorInputError(path, "holds no triangles");
  return model;
}
