#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/KorFuzzCheck.h"
#include "fuzz/KorFuzzTargets.h"
#include "platform/system/list.h"
#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/Kor3DPlanarFaceGP.h"
#include "platform/vis/KorRef.h"
#include "platform/vis/KorSurfacicRep.h"
#include "tools/faces/KorFaceSplitter.h"
#include "tools/io/KorInputError.h"
#include "tools/io/KorModelReader.h"
#include "unwrap/KorVisRepUnwrapper.h"

namespace {

constexpr const char* kTarget = "model_reader";

// The first byte picks the file's name, the rest is the file: the reader
// must go by the content whatever the name says, none and a wrong one
// included.
const char* const kExtensions[] = {".obj",  ".off", ".ply",  ".stl", "",      ".txt", ".gltf", ".glb",
                                   ".step", ".stp", ".iges", ".igs", ".brep", ".dae", ".3ds",  ".OBJ"};
constexpr std::size_t kExtensionCount = sizeof kExtensions / sizeof kExtensions[0];

// The file the reader is given, removed however the harness is left.
class ScratchFile {
 public:
  ScratchFile(const std::string& extension, const std::uint8_t* data, std::size_t size) {
    const char* directory = std::getenv("TMPDIR");
    static unsigned counter = 0;
    path_ = std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") + "/korfuzz-" +
            std::to_string(getpid()) + "-" + std::to_string(counter++) + extension;
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    KOR_FUZZ_EXPECT(static_cast<bool>(out), kTarget, "cannot write " + path_);
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The options the tool reads model files with by default: files without
// parts of their own are cut into faces by the face splitter, and the
// third-party parsers run in a process of their own, as in the tool, so that
// a crash there is a read error and a crash here a finding. The reader's
// time bound stays below the fuzzers' watchdog of 10 s.
KorModelReadOptions ToolOptions() {
  KorModelReadOptions options;
  options.isolation.seconds = 5.0;
  options.mesh.split = KorMeshReadOptions::Split::SinglePartFiles;
  options.mesh.splitter = [](const KorMeshPart& part, const std::string& path) {
    KorFaceSplitResult result = KorFaceSplitter().Split(part.positions, part.triangles, &part.cornerSeamIds);
    if (!result.Ok()) throw KorInputError(path, "cannot be split into faces: " + result.message);
    return result.faceOfTriangle;
  };
  return options;
}

std::string Path(const KorModel& model, int node) {
  std::string path;
  for (int at = node; at >= 0; at = model.products[static_cast<std::size_t>(at)].parent)
    path = model.products[static_cast<std::size_t>(at)].name + (path.empty() ? "" : "/" + path);
  return path;
}

// What the reader promises of every face it returns.
void CheckModel(const KorModel& model) {
  KOR_FUZZ_EXPECT(!model.faces.empty(), kTarget, "a model without faces was read");
  for (std::size_t f = 0; f < model.faces.size(); ++f) {
    const KorModelFace& face = model.faces[f];
    const std::string name = "face " + std::to_string(f);
    // A face a product tree places is named by its path there.
    const std::string expected = face.product >= 0
                                     ? Path(model, face.product) + "/face " + std::to_string(face.partFace)
                                     : "face_" + std::to_string(f);
    KOR_FUZZ_EXPECT(face.name == expected, kTarget, name + " is called " + face.name);
    KOR_FUZZ_EXPECT(face.positions.size() % 3 == 0 && face.normals.size() == face.positions.size(), kTarget,
                    name + ": positions and normals do not come 3 per vertex");
    KOR_FUZZ_EXPECT(!face.triangles.empty() && face.triangles.size() % 3 == 0, kTarget,
                    name + ": triangles do not come 3 vertex numbers each");
    for (double value : face.positions)
      KOR_FUZZ_EXPECT(std::isfinite(value), kTarget, name + ": a position is not finite");
    for (std::size_t k = 0; k < face.normals.size(); k += 3) {
      const double x = face.normals[k], y = face.normals[k + 1], z = face.normals[k + 2];
      KOR_FUZZ_EXPECT(std::fabs(std::sqrt(x * x + y * y + z * z) - 1.0) < 1e-3, kTarget,
                      name + ": normal " + std::to_string(k / 3) + " is not of unit length");
    }
    for (int v : face.triangles)
      KOR_FUZZ_EXPECT(v >= 0 && v < face.VertexCount(), kTarget,
                      name + ": vertex number " + std::to_string(v) + " out of range");
  }
}

// The total triangle area, for a spacing in proportion to the model.
double SurfaceArea(const KorModel& model) {
  double area = 0.0;
  for (const KorModelFace& face : model.faces)
    for (std::size_t t = 0; t + 2 < face.triangles.size(); t += 3) {
      const double* p = &face.positions[3 * static_cast<std::size_t>(face.triangles[t])];
      const double* q = &face.positions[3 * static_cast<std::size_t>(face.triangles[t + 1])];
      const double* r = &face.positions[3 * static_cast<std::size_t>(face.triangles[t + 2])];
      const double e[3] = {double(q[0]) - p[0], double(q[1]) - p[1], double(q[2]) - p[2]};
      const double g[3] = {double(r[0]) - p[0], double(r[1]) - p[1], double(r[2]) - p[2]};
      const double n[3] = {e[1] * g[2] - e[2] * g[1], e[2] * g[0] - e[0] * g[2], e[0] * g[1] - e[1] * g[0]};
      area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
  return area;
}

// One surfacic rep with a face GP per face, unwrapped as the tool does it.
void UnwrapModel(const KorModel& model) {
  KorSurfacicRep rep;
  std::vector<KorRef<Kor3DFaceGP>> gps;
  for (const KorModelFace& face : model.faces) {
    Kor3DFaceGP::Geometry geometry;
    geometry.vertices.assign(face.positions.begin(), face.positions.end());
    geometry.normals = face.normals;
    geometry.triangles = face.triangles;
    gps.push_back(KorRef<Kor3DFaceGP>::Adopt(face.planar ? new Kor3DPlanarFaceGP(std::move(geometry))
                                                         : new Kor3DFaceGP(std::move(geometry))));
    rep.AddGP(gps.back().get());
  }
  list<Kor3DRep> reps;
  reps.Append(&rep);
  const double area = SurfaceArea(model);
  const float spacing = std::isfinite(area) ? static_cast<float>(0.01 * std::sqrt(area)) : 0.0f;

  KorVisRepUnwrapper unwrapper;
  const HRESULT result = unwrapper.Unwrap(reps, std::isfinite(spacing) ? spacing : 0.0f, 0.01f);
  KOR_FUZZ_EXPECT(result == S_OK || result == E_FAIL || result == E_UNEXPECTED, kTarget,
                  "Unwrap answered " + std::to_string(result));
  for (std::size_t f = 0; f < gps.size(); ++f) {
    const std::string name = "face " + std::to_string(f);
    KOR_FUZZ_EXPECT(gps[f]->GetRefCount() == 2, kTarget, name + ": a reference on its GP was not released");
    const std::vector<float>& coords = gps[f]->GetTextureCoordinates();
    for (float value : coords)
      KOR_FUZZ_EXPECT(std::isfinite(value), kTarget, name + " received a coordinate that is not finite");
    if (result != S_OK) continue;
    KOR_FUZZ_EXPECT(coords.size() == 3 * static_cast<std::size_t>(gps[f]->GetVertexCount()), kTarget,
                    name + " received no coordinates from a successful unwrap");
    for (std::size_t k = 0; k < coords.size(); ++k) {
      const float limit = k % 3 == 2 ? 0.0f : 1.5f;
      KOR_FUZZ_EXPECT(coords[k] >= -1e-4f && coords[k] <= limit + 1e-4f, kTarget,
                      name + " coordinate " + std::to_string(k) + " is " + std::to_string(coords[k]));
    }
  }
}

}  // namespace

int KorFuzzModelReader(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ScratchFile file(kExtensions[data[0] % kExtensionCount], data + 1, size - 1);
  KorModel model;
  try {
    model = KorModelReader(ToolOptions()).Read(file.Path());
  } catch (const KorInputError&) {
    // Refusing a malformed file is the reader's job.
    return 0;
  }
  CheckModel(model);
  UnwrapModel(model);
  return 0;
}
