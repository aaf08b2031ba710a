// Splitting plain meshes from outside the project into faces: the time of one
// split, and as counters how many faces it gives and how the
// parameterization operator flattens them. Each mesh runs with the automatic
// split and with cuts at sharp edges only (one face per region between sharp
// edges and seams, cut further only where a region is not a disk).

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/param/KorParamOperator.h"
#include "platform/param/KorParamQuality.h"
#include "tests/support/OffReader.h"
#include "tests/support/PlainMeshes.h"
#include "tools/faces/KorFaceSplitter.h"

namespace {

using korvis_test::TestMesh;
using Mode = KorFaceSplitOptions::Mode;

// All meshes of the file in world coordinates, welded by exact position.
// Corners of one position with different texture coordinates get different
// seam ids; normals are left to the sharp-edge test, since many files carry
// one normal per facet.
TestMesh ReadWithAssimp(const std::string& path) {
  TestMesh mesh;
  mesh.name = path.substr(path.find_last_of('/') + 1);
  const aiScene* scene = aiImportFile(path.c_str(), aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                                        aiProcess_PreTransformVertices | aiProcess_SortByPType);
  if (scene == nullptr) return mesh;
  std::map<std::array<float, 3>, int> welded;
  std::map<std::array<float, 5>, int> seamIds;
  bool textured = false;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* part = scene->mMeshes[m];
    const bool hasUv = part->HasTextureCoords(0);
    textured = textured || hasUv;
    std::vector<int> weldedOf(part->mNumVertices);
    std::vector<int> seamOf(part->mNumVertices);
    for (unsigned v = 0; v < part->mNumVertices; ++v) {
      const std::array<float, 3> p{part->mVertices[v].x, part->mVertices[v].y, part->mVertices[v].z};
      const auto found = welded.emplace(p, mesh.VertexCount());
      if (found.second) mesh.coords.insert(mesh.coords.end(), p.begin(), p.end());
      weldedOf[v] = found.first->second;
      const float u = hasUv ? part->mTextureCoords[0][v].x : 0.0f, w = hasUv ? part->mTextureCoords[0][v].y : 0.0f;
      seamOf[v] =
          seamIds.emplace(std::array<float, 5>{p[0], p[1], p[2], u, w}, static_cast<int>(seamIds.size())).first->second;
    }
    for (unsigned f = 0; f < part->mNumFaces; ++f) {
      const aiFace& face = part->mFaces[f];
      if (face.mNumIndices != 3) continue;
      for (int k = 0; k < 3; ++k) {
        mesh.triangles.push_back(weldedOf[face.mIndices[k]]);
        mesh.seams.push_back(seamOf[face.mIndices[k]]);
      }
    }
  }
  aiReleaseImport(scene);
  if (!textured) mesh.seams.clear();
  return mesh;
}

TestMesh Load(const std::string& file) {
  if (file.size() > 4 && file.compare(file.size() - 4, 4, ".off") == 0) {
    return korvis_test::ReadOff(std::string(KORVIS_TEST_MESHES_DIR) + "/" + file);
  }
  return ReadWithAssimp("/usr/share/assimp/models/" + file);
}

// How the operator flattens the faces: those it refuses, and over the others
// flipped triangles, overlapping pairs, and angle and area distortion
// (means weighted by surface area).
struct Flattening {
  int refused = 0;
  long long flipped = 0;
  long long overlapping = 0;
  double meanAngle = 0.0;
  double maxAngle = 0.0;
  double areaDistortion = 0.0;
};

Flattening Flatten(const TestMesh& mesh, const KorFaceSplitResult& split) {
  std::vector<std::vector<int>> faces(static_cast<std::size_t>(split.faceCount));
  for (int t = 0; t < mesh.TriangleCount(); ++t) {
    if (split.faceOfTriangle[t] >= 0) faces[static_cast<std::size_t>(split.faceOfTriangle[t])].push_back(t);
  }
  Flattening result;
  double area = 0.0;
  for (const auto& face : faces) {
    std::map<int, int> local;
    std::vector<int> triangles;
    std::vector<double> coords;
    for (int t : face) {
      for (int k = 0; k < 3; ++k) {
        const int v = mesh.triangles[3 * static_cast<std::size_t>(t) + k];
        const auto found = local.emplace(v, static_cast<int>(local.size()));
        if (found.second) {
          for (int a = 0; a < 3; ++a) coords.push_back(mesh.coords[3 * static_cast<std::size_t>(v) + a]);
        }
        triangles.push_back(found.first->second);
      }
    }
    const int vertexCount = static_cast<int>(local.size());
    const int triangleCount = static_cast<int>(face.size());
    std::unique_ptr<KorParamOperator> op(
        KorParamOperator::Create(triangles.data(), nullptr, coords.data(), triangleCount, vertexCount, 1));
    if (op->Run(nullptr) != 0) {
      ++result.refused;
      continue;
    }
    std::vector<double> uv(2 * static_cast<std::size_t>(vertexCount));
    for (int v = 0; v < vertexCount; ++v) op->GetUVforVertex(v, uv[2 * v], uv[2 * v + 1]);
    const KorParamQuality quality(coords.data(), triangles.data(), triangleCount, uv.data(), vertexCount);
    result.flipped += quality.GetFlippedTriangles();
    result.overlapping += quality.GetOverlappingPairs();
    result.meanAngle += quality.GetMeanAngleDistortion() * quality.GetSurfaceArea();
    result.areaDistortion += quality.GetAreaDistortion() * quality.GetSurfaceArea();
    result.maxAngle = std::max(result.maxAngle, quality.GetMaxAngleDistortion());
    area += quality.GetSurfaceArea();
  }
  if (area > 0.0) {
    result.meanAngle /= area;
    result.areaDistortion /= area;
  }
  return result;
}

void BM_FaceSplit(benchmark::State& state, const std::string& file, Mode mode) {
  const TestMesh mesh = Load(file);
  if (mesh.TriangleCount() == 0) {
    state.SkipWithError("mesh not readable");
    return;
  }
  KorFaceSplitOptions options;
  options.mode = mode;
  const KorFaceSplitter splitter(options);
  KorFaceSplitResult split;
  const std::vector<float> positions = mesh.Positions();
  for (auto _ : state) {
    split = splitter.Split(positions, mesh.triangles, mesh.Seams());
    benchmark::DoNotOptimize(split.faceCount);
  }
  if (!split.Ok()) {
    state.SkipWithError(split.message.c_str());
    return;
  }
  const Flattening flattening = Flatten(mesh, split);
  state.counters["triangles"] = mesh.TriangleCount();
  state.counters["faces"] = split.faceCount;
  state.counters["refused"] = flattening.refused;
  state.counters["flipped"] = static_cast<double>(flattening.flipped);
  state.counters["overlaps"] = static_cast<double>(flattening.overlapping);
  state.counters["angle_mean"] = flattening.meanAngle;
  state.counters["angle_max"] = flattening.maxAngle;
  state.counters["area_dist"] = flattening.areaDistortion;
}

const char* const kFiles[] = {
    "nefertiti.off",         "plane.off",
    "patch-01.off",          "three_peaks.off",
    "mech-holes-shark.off",  "cylinder_locally_refined.off",
    "ALSTOM_TEST4.off",      "OBJ/WusonOBJ.obj",
    "OBJ/spider.obj",        "OBJ/regr01.obj",
    "OBJ/box.obj",           "PLY/cube.ply",
    "PLY/Wuson.ply",         "STL/sphereWithHole.stl",
    "STL/Spider_binary.stl", "STL/3DSMaxExport.STL",
    "STL/Wuson.stl",
};

const bool kRegistered = [] {
  for (const char* file : kFiles) {
    for (Mode mode : {Mode::Auto, Mode::SharpEdgesOnly}) {
      const std::string name = std::string("BM_FaceSplit/") + file + (mode == Mode::Auto ? "/auto" : "/sharp");
      benchmark::RegisterBenchmark(name.c_str(), BM_FaceSplit, std::string(file), mode)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3);
    }
  }
  return true;
}();

// Times the split of a generated mesh (no seams) and gives its size and the
// faces it splits into as counters.
void TimeSplit(benchmark::State& state, const KorFaceSplitter& splitter, const TestMesh& mesh) {
  const std::vector<float> positions = mesh.Positions();
  int faces = 0;
  for (auto _ : state) {
    const KorFaceSplitResult split = splitter.Split(positions, mesh.triangles);
    if (!split.Ok()) state.SkipWithError(split.message.c_str());
    faces = split.faceCount;
  }
  state.counters["triangles"] = mesh.TriangleCount();
  state.counters["faces"] = faces;
}

// Growth with the mesh's size: a closed sphere, cut into disks either way.
void BM_FaceSplitSphere(benchmark::State& state) {
  const TestMesh mesh = korvis_test::IcoSphere(static_cast<int>(state.range(0)));
  KorFaceSplitOptions options;
  options.mode = state.range(1) != 0 ? Mode::Auto : Mode::SharpEdgesOnly;
  TimeSplit(state, KorFaceSplitter(options), mesh);
}
BENCHMARK(BM_FaceSplitSphere)
    ->ArgsProduct({{4, 6, 8}, {0, 1}})
    ->ArgNames({"level", "auto"})
    ->Unit(benchmark::kMillisecond);

// A generated scan: a height field of rolling hills over an n x n grid, the
// kind of open, gently curved surface whose split the operator decides. The
// counter gives seconds per triangle.
void BM_FaceSplitScan(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TestMesh mesh = korvis_test::Grid(n, n);
  for (std::size_t v = 0; 3 * v + 2 < mesh.coords.size(); ++v) {
    const double x = mesh.coords[3 * v] / n, y = mesh.coords[3 * v + 1] / n;
    mesh.coords[3 * v + 2] = n * (0.15 * std::sin(9.0 * x) * std::cos(7.0 * y) + 0.05 * std::sin(23.0 * x * y));
  }
  TimeSplit(state, KorFaceSplitter(KorFaceSplitOptions{}), mesh);
  state.counters["per_triangle"] = benchmark::Counter(
      mesh.TriangleCount(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FaceSplitScan)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2);

// A long tube (an open cylinder side welded at its seam, `height` radii tall,
// `around` cells round it): the split cuts it into strips. The counter gives
// seconds per triangle.
void BM_FaceSplitTube(benchmark::State& state) {
  const TestMesh mesh = korvis_test::Band(static_cast<double>(state.range(0)), static_cast<int>(state.range(1)));
  TimeSplit(state, KorFaceSplitter(KorFaceSplitOptions{}), mesh);
  state.counters["per_triangle"] = benchmark::Counter(
      mesh.TriangleCount(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FaceSplitTube)
    ->Args({4, 48})
    ->Args({20, 24})
    ->Args({20, 96})
    ->ArgNames({"height", "around"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
