/*
 * Computes texture coordinates for each triangle corner of a mesh, with figures for each face. The
 * public Unwrap methods check the input, then UnwrapMesh sorts the triangles into faces, builds
 * one scaled GP per face that has triangles, lets Pack lay them out, and has ReadBack copy the
 * coordinates out of those same GPs. The checks must come first, since the later steps index and
 * divide without testing again. A step that cannot go on throws a Refusal, which Unwrap turns into
 * a result with a status and message.
 */
#include "unwrap/KorVisArrayUnwrapper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/param/KorParamQuality.h"
#include "platform/system/list.h"
#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/KorRef.h"
#include "platform/vis/KorSurfacicRep.h"
#include "tools/faces/KorFaceSplitter.h"
#include "unwrap/KorVisArrayPacker_internal.h"
#include "unwrap/KorVisPackerChoice_internal.h"
#include "unwrap/KorVisRepUnwrapper.h"

namespace {

using Options = KorVisArrayOptions;
using Status = KorVisArrayStatus;

// The module measures charts in the units of the vertices it is given and
// has fixed thresholds in those units (the shelf packer counts chart heights
// within 1.0 as equal). Faces are handed over scaled so that their surface
// area is this value squared, which makes the result the same at any scale.
constexpr double kNormalizedSurfaceRoot = 1024.0;
// The square's side is about sqrt(chart area) times the square ratio, and the
// chart rectangles are larger than the surface they hold: a first estimate of
// the side for turning texels into model units.
constexpr double kSideEstimateFactor = 1.2;
// A padding within this share of the one asked for is kept; otherwise the
// unwrap runs once more with the spacing taken from the first side.
constexpr double kPaddingSlack = 0.1;
// Padding or spacing beyond this share of the side leaves the charts no room.
constexpr double kLargestPaddingShare = 0.25;

// Ends an unwrap with a status and its message.
class Refusal : public std::runtime_error {
 public:
  Refusal(Status status, const std::string& message) : std::runtime_error(message), status_(status) {}
  Status status() const { return status_; }

 private:
  Status status_;
};

// Takes doubles only, so callers convert counts and indices and print them with %g, which rounds
// to six significant digits. Arguments the format does not use are ignored, and text beyond 255
// characters is cut.
std::string Format(const char* format, double a, double b = 0.0, double c = 0.0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

void CheckOptions(const Options& o) {
  // A negative spacing passes: it asks for the spacing to follow from the padding.
  if (!std::isfinite(o.spacing)) throw Refusal(Status::BadOptions, "the spacing is not a finite number");
  if (o.size < 1 || o.size > Options::kLargestSize)
    throw Refusal(Status::BadOptions, Format("the size must lie in 1..%g texels", Options::kLargestSize));
  // Written as !(x >= 0) so that NaN is refused too. The size was checked just before, as the
  // limit depends on it: 1024 texels allow a padding of up to 256.
  if (!(o.paddingTexels >= 0.0) || o.paddingTexels > kLargestPaddingShare * o.size)
    throw Refusal(Status::BadOptions, Format("the padding must lie in 0..%g texels for a size of %g",
                                             kLargestPaddingShare * o.size, o.size));
  if (!(o.tolerance > 0.0f) || !std::isfinite(o.tolerance))
    throw Refusal(Status::BadOptions, "the tolerance must be a positive number");
  if (o.threads < 0) throw Refusal(Status::BadOptions, "the thread count must not be negative");
  if (o.packer != Options::Packer::Shelf && o.packer != Options::Packer::Dense && o.packer != Options::Packer::Shape)
    throw Refusal(Status::BadOptions, "unknown packer");
}

void CheckMesh(const float* positions, std::size_t vertexCount, const int* triangles, std::size_t triangleCount,
               const int* faces) {
  if (triangleCount == 0) throw Refusal(Status::NoTriangles, "the mesh has no triangles");
  // Null positions are let through for a mesh of no vertices; the index check below then refuses
  // its first triangle, as no index is in range.
  if ((positions == nullptr && vertexCount > 0) || triangles == nullptr)
    throw Refusal(Status::BadArraySize, "the positions or the triangles are missing");
  // These limits come before the loops, so the products with 3 below are formed from bounded
  // counts.
  if (triangleCount > static_cast<std::size_t>(KorFaceSplitOptions::kDefaultMaximumTriangles) ||
      vertexCount > static_cast<std::size_t>(1) << 30)
    throw Refusal(Status::BadArraySize, "the mesh is too large");
  // The message splits k back into its parts: k = 7 is coordinate 1 of vertex 2.
  for (std::size_t k = 0; k < 3 * vertexCount; ++k)
    if (!std::isfinite(positions[k]))
      throw Refusal(Status::NonFinitePosition,
                    Format("coordinate %g of vertex %g is not a finite number", double(k % 3), double(k / 3)));
  for (std::size_t k = 0; k < 3 * triangleCount; ++k)
    if (triangles[k] < 0 || static_cast<std::size_t>(triangles[k]) >= vertexCount)
      throw Refusal(Status::IndexOutOfRange, Format("triangle %g names vertex %g, outside 0..%g", double(k / 3),
                                                    double(triangles[k]), double(vertexCount) - 1.0));
  if (faces == nullptr) return;
  // Keeping face numbers below the triangle count also bounds the per-face arrays made later. A
  // caller cannot pass -1 here; that value comes only from the splitter.
  for (std::size_t t = 0; t < triangleCount; ++t)
    if (faces[t] < 0 || static_cast<std::size_t>(faces[t]) >= triangleCount)
      throw Refusal(Status::BadFaceNumber, Format("triangle %g has face number %g, outside 0..%g", double(t),
                                                  double(faces[t]), double(triangleCount) - 1.0));
}

// The mesh as the module will see it, one face at a time.
struct Mesh {
  // Both arrays are borrowed from the caller and must live as long as the Mesh.
  const float* positions;
  std::size_t vertexCount;
  const int* triangles;
  std::size_t triangleCount;
  std::vector<int> faceOf;  // per triangle; -1: in no face
  int faceCount = 0;

  std::array<double, 3> Position(int vertex) const {
    const float* p = &positions[3 * static_cast<std::size_t>(vertex)];
    return {double(p[0]), double(p[1]), double(p[2])};
  }
  // Half the length of the cross product of two edges, in the caller's own units: (0,0,0),
  // (1,0,0), (0,1,0) gives 0.5. A degenerate triangle gives 0 or close to it.
  double TriangleArea(std::size_t t) const {
    const std::array<double, 3> a = Position(triangles[3 * t]), b = Position(triangles[3 * t + 1]),
                                c = Position(triangles[3 * t + 2]);
    const double e[2][3] = {{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, {c[0] - a[0], c[1] - a[1], c[2] - a[2]}};
    const double n[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                         e[0][0] * e[1][1] - e[0][1] * e[1][0]};
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  }
};

void AssignFaces(Mesh& mesh, const int* faces) {
  if (faces != nullptr) {
    mesh.faceOf.assign(faces, faces + mesh.triangleCount);
    // Numbers may have gaps: faces 0, 2, 2 give a count of 3, with face 1 left empty. max_element
    // needs at least one triangle, which CheckMesh ensures.
    mesh.faceCount = 1 + *std::max_element(mesh.faceOf.begin(), mesh.faceOf.end());
    return;
  }
  const std::vector<float> positions(mesh.positions, mesh.positions + 3 * mesh.vertexCount);
  const std::vector<int> triangles(mesh.triangles, mesh.triangles + 3 * mesh.triangleCount);
  KorFaceSplitResult split = KorFaceSplitter().Split(positions, triangles);
  if (!split.Ok()) throw Refusal(Status::UnwrapFailed, "the mesh could not be split into faces: " + split.message);
  mesh.faceOf = std::move(split.faceOfTriangle);
  mesh.faceCount = split.faceCount;
}

// One face as a GP: its own vertices, numbered in the order its triangles
// first name them, moved so that its bounding box is centred on the origin
// and scaled, so that its chart does not depend on where it lies.
struct FaceGP {
  std::vector<int> vertices;   // mesh vertex of each GP vertex
  std::vector<int> triangles;  // GP vertex numbers
  std::vector<double> coords;  // the GP's vertices in double
  KorRef<Kor3DFaceGP> gp;
};

// `localOf` is scratch space shared by all faces, with one entry per mesh vertex, and must hold -1
// everywhere on entry. Triangles (7,3,9) and (9,3,4) give the vertices 7, 3, 9, 4 and the local
// triangles (0,1,2) and (2,1,3).
FaceGP MakeFaceGP(const Mesh& mesh, const std::vector<std::size_t>& faceTriangles, std::vector<int>& localOf,
                  double scale) {
  FaceGP face;
  for (std::size_t t : faceTriangles)
    for (std::size_t k = 0; k < 3; ++k) {
      const int vertex = mesh.triangles[3 * t + k];
      int& local = localOf[static_cast<std::size_t>(vertex)];
      if (local < 0) {
        local = static_cast<int>(face.vertices.size());
        face.vertices.push_back(vertex);
      }
      face.triangles.push_back(local);
    }
  std::array<double, 3> low{}, high{};
  for (std::size_t v = 0; v < face.vertices.size(); ++v) {
    const std::array<double, 3> p = mesh.Position(face.vertices[v]);
    for (std::size_t d = 0; d < 3; ++d) {
      low[d] = v == 0 ? p[d] : std::min(low[d], p[d]);
      high[d] = v == 0 ? p[d] : std::max(high[d], p[d]);
    }
  }
  Kor3DFaceGP::Geometry geometry;
  geometry.vertices.resize(3 * face.vertices.size());
  face.coords.resize(3 * face.vertices.size());
  for (std::size_t v = 0; v < face.vertices.size(); ++v) {
    const std::array<double, 3> p = mesh.Position(face.vertices[v]);
    for (std::size_t d = 0; d < 3; ++d) {
      // The centre is subtracted in double before the result is narrowed to float, so a face far
      // from the origin keeps its detail. The rounded value is also what goes into `coords`, so
      // distortion is later measured on the shape that was unwrapped.
      const auto local = static_cast<float>((p[d] - 0.5 * (low[d] + high[d])) * scale);
      geometry.vertices[3 * v + d] = local;
      face.coords[3 * v + d] = double(local);
    }
  }
  // Resets only the entries this face used, which restores the -1 for the next face without a
  // sweep over the whole mesh.
  for (int vertex : face.vertices) localOf[static_cast<std::size_t>(vertex)] = -1;
  // Copied, not moved: ReadBack still needs face.triangles to find each corner's coordinates.
  geometry.triangles = face.triangles;
  face.gp = KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(std::move(geometry)));
  return face;
}

std::unique_ptr<KorVisChartPacker> MakePacker(const Options& options) {
  return korvis_unwrap::MakeChartPacker(options.packer, options.size, options.spacing < 0.0,
                                        static_cast<float>(options.paddingTexels));
}

std::string ResultText(HRESULT result) {
  char text[64];
  std::snprintf(text, sizeof text, "unwrapping failed (result 0x%08X)", static_cast<unsigned>(result));
  return text;
}

// Packs the faces; returns the spacing used, in the scaled units, and the
// packer's efficiency and chart count through `result`, each chart's
// flattening through `projections` (see KorVisArrayPacker).
double Pack(const Options& options, const list<Kor3DRep>& reps, KorVisArrayResult& result,
            std::vector<int>& projections) {
  // The spacing has three sources. A value of 0 or more is used as given, for any packer. A
  // negative one is estimated from the padding for Shelf and Dense, while for Shape it is passed
  // as 0 and the padding is handed to MakePacker alone.
  const bool shape = options.packer == Options::Packer::Shape;
  const bool fromPadding = options.spacing < 0.0 && !shape;
  double spacing = 0.0;
  // A padding of 4 texels at a size of 1024 starts as 4 / 1024 * 1024 * 1.2 = 4.8 scaled units.
  if (fromPadding)
    spacing = options.paddingTexels / options.size * kNormalizedSurfaceRoot * kSideEstimateFactor;
  else if (!shape || options.spacing >= 0.0)
    spacing = std::max(options.spacing, 0.0);
  // A second pass happens only for a spacing estimated from the padding. The figures and
  // projections are overwritten on each pass, so they describe the last one.
  for (int pass = 1; pass <= 2; ++pass) {
    // Each pass starts with new objects. The inner packer is declared first because the measuring
    // packer refers to it and must be destroyed before it.
    std::unique_ptr<KorVisChartPacker> inner = MakePacker(options);
    KorVisArrayPacker packer(*inner, options.packer == Options::Packer::Shelf);
    KorVisRepUnwrapper unwrapper(&packer);
    unwrapper.SetThreadCount(options.threads);
    const HRESULT hr = unwrapper.Unwrap(reps, static_cast<float>(spacing), options.tolerance);
    // Tested before the general failure, which it would also match, so that it ends as OutOfMemory
    // and not as UnwrapFailed.
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    if (hr < 0) throw Refusal(Status::UnwrapFailed, ResultText(hr));
    result.efficiency = packer.Efficiency();
    result.chartCount = packer.ChartCount();
    projections = packer.Projections();
    if (!fromPadding || !(packer.Side() > 0.0) || !(options.paddingTexels > 0.0)) break;
    // Turns the spacing into texels of the measured side. If 4.8 units met a side of 1500, that
    // would be 4.8 / 1500 * 1024, about 3.28 texels; this misses 4 by more than the allowed 0.4,
    // so the next spacing would be 4 / 1024 * 1500, about 5.86.
    const double achieved = static_cast<float>(spacing) / packer.Side() * options.size;
    if (std::fabs(achieved - options.paddingTexels) <= kPaddingSlack * options.paddingTexels) break;
    spacing = options.paddingTexels / options.size * packer.Side();
  }
  return static_cast<float>(spacing);
}

// The absolute value makes a mirrored triangle count as positive area, so it cannot cancel the
// others in a face's sum.
double TwiceUVArea(const float* a, const float* b, const float* c) {
  return std::fabs((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(c[0]) - a[0]) * (double(b[1]) - a[1]));
}

// Copies each face's coordinates into the corners of its triangles and
// measures the face.
void ReadBack(const Mesh& mesh, const std::vector<std::vector<std::size_t>>& faceTriangles,
              const std::vector<FaceGP>& gps, bool measure, KorVisArrayResult& result) {
  // Six floats per triangle, u and v for each corner: corner 1 of triangle 2 is at 14 and 15.
  result.uvs.assign(6 * mesh.triangleCount, 0.0f);
  // Where a triangle in no face takes its corners' coordinates from.
  std::vector<float> anyUV(2 * mesh.vertexCount, 0.0f);
  for (std::size_t f = 0; f < gps.size(); ++f) {
    const FaceGP& face = gps[f];
    // A face number without triangles has no GP, and its figures stay at their defaults.
    if (!face.gp) continue;
    const std::vector<float>& coords = face.gp->GetTextureCoordinates();
    // Coordinates arrive as three floats per vertex, of which only the first two are read.
    if (face.gp->GetTextureDimension() != 3 || coords.size() != 3 * face.vertices.size())
      throw Refusal(Status::UnwrapFailed, Format("face %g received no texture coordinates", double(f)));
    std::vector<double> uv(2 * face.vertices.size());
    for (std::size_t v = 0; v < face.vertices.size(); ++v) {
      for (std::size_t d = 0; d < 2; ++d) {
        const float value = coords[3 * v + d];
        // The negated form refuses NaN as well as values out of range.
        if (!(value >= 0.0f && value <= 1.0f))
          throw Refusal(Status::UnwrapFailed, Format("face %g received coordinates outside [0, 1]", double(f)));
        uv[2 * v + d] = value;
        // Where faces share a vertex, the last face to be read sets the value.
        anyUV[2 * static_cast<std::size_t>(face.vertices[v]) + d] = value;
      }
    }
    KorVisArrayFace& figures = result.faces[f];
    for (std::size_t i = 0; i < faceTriangles[f].size(); ++i) {
      const std::size_t t = faceTriangles[f][i];
      float* corner = &result.uvs[6 * t];
      for (std::size_t k = 0; k < 3; ++k) {
        const auto local = static_cast<std::size_t>(face.triangles[3 * i + k]);
        corner[2 * k] = coords[3 * local];
        corner[2 * k + 1] = coords[3 * local + 1];
      }
      // Surface area is taken from the original positions, so it is in the caller's units; texture
      // area is a share of the unit square, and coverage is the sum of those shares.
      figures.surfaceArea += mesh.TriangleArea(t);
      figures.textureArea += 0.5 * TwiceUVArea(corner, corner + 2, corner + 4);
    }
    figures.triangles = static_cast<int>(faceTriangles[f].size());
    result.coverage += figures.textureArea;
    if (!measure) continue;
    const KorParamQuality quality(face.coords.data(), face.triangles.data(), figures.triangles, uv.data(),
                                  static_cast<int>(face.vertices.size()));
    figures.meanAngleDistortion = quality.GetMeanAngleDistortion();
    figures.areaDistortion = quality.GetAreaDistortion();
    figures.flippedTriangles = quality.GetFlippedTriangles();
  }
  // Runs after all faces are read, when anyUV is complete. A corner whose vertex lies in no face
  // gets (0, 0).
  for (std::size_t t = 0; t < mesh.triangleCount; ++t) {
    if (mesh.faceOf[t] >= 0) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      const auto vertex = static_cast<std::size_t>(mesh.triangles[3 * t + k]);
      result.uvs[6 * t + 2 * k] = anyUV[2 * vertex];
      result.uvs[6 * t + 2 * k + 1] = anyUV[2 * vertex + 1];
    }
  }
}

KorVisArrayResult UnwrapMesh(const Options& options, Mesh& mesh, const int* faces) {
  AssignFaces(mesh, faces);
  std::vector<std::vector<std::size_t>> faceTriangles(static_cast<std::size_t>(mesh.faceCount));
  double area = 0.0;
  for (std::size_t t = 0; t < mesh.triangleCount; ++t) {
    if (mesh.faceOf[t] < 0) continue;
    faceTriangles[static_cast<std::size_t>(mesh.faceOf[t])].push_back(t);
    area += mesh.TriangleArea(t);
  }
  // Also refuses a NaN or infinite sum, since the scale below divides by its root.
  if (!(area > 0.0) || !std::isfinite(area))
    throw Refusal(Status::NoSurface, "the mesh has no surface area to unwrap (every triangle is degenerate)");
  // An area of 4 gives 1024 / 2 = 512, and the scaled area is then 4 * 512 * 512 = 1024 squared.
  const double scale = kNormalizedSurfaceRoot / std::sqrt(area);
  Options scaled = options;
  // Only a given spacing is scaled; a negative one stays as it is, because Pack and MakePacker
  // test its sign. The limit is 256 scaled units, which for an area of 4 is 0.5 model units.
  if (options.spacing >= 0.0) {
    scaled.spacing = options.spacing * scale;
    if (!(scaled.spacing <= kLargestPaddingShare * kNormalizedSurfaceRoot))
      throw Refusal(Status::BadOptions, Format("the spacing %g leaves the charts no room (at most %.4g model units "
                                               "for this mesh)",
                                               options.spacing, kLargestPaddingShare * std::sqrt(area)));
  }

  std::vector<FaceGP> gps(faceTriangles.size());
  std::vector<int> localOf(mesh.vertexCount, -1);
  KorSurfacicRep rep;
  for (std::size_t f = 0; f < faceTriangles.size(); ++f) {
    if (faceTriangles[f].empty()) continue;
    gps[f] = MakeFaceGP(mesh, faceTriangles[f], localOf, scale);
    rep.AddGP(gps[f].gp.get());
  }
  list<Kor3DRep> reps;
  reps.Append(&rep);

  KorVisArrayResult result;
  std::vector<int> projections;
  // Dividing by the scale turns the spacing back into the units of the caller's mesh.
  result.spacing = Pack(scaled, reps, result, projections) / scale;
  result.faces.resize(faceTriangles.size());
  // The generator builds one chart per GP in the rep's order: the faces with
  // triangles, by ascending number.
  std::size_t chart = 0;
  // `chart` advances only for faces that have a GP: if face 1 of three is empty, projections[1]
  // belongs to face 2.
  for (std::size_t f = 0; f < gps.size(); ++f) {
    if (!gps[f].gp) continue;
    const int projected = chart < projections.size() ? projections[chart] : -1;
    ++chart;
    if (projected >= 0)
      result.faces[f].flattening =
          projected != 0 ? KorVisArrayFace::Flattening::Projection : KorVisArrayFace::Flattening::Operator;
  }
  ReadBack(mesh, faceTriangles, gps, options.measureDistortion, result);
  // Must follow ReadBack, which still reads mesh.faceOf.
  result.faceOfTriangle = std::move(mesh.faceOf);
  return result;
}

KorVisArrayResult Refused(Status status, std::string message) {
  KorVisArrayResult result;
  result.status = status;
  result.message = std::move(message);
  return result;
}

}  // namespace

// The options are checked in each Unwrap call, not here, so bad ones show up as a result's status.
KorVisArrayUnwrapper::KorVisArrayUnwrapper(KorVisArrayOptions options) : options_(options) {}

KorVisArrayResult KorVisArrayUnwrapper::Unwrap(const float* positions, std::size_t vertexCount, const int* triangles,
                                               std::size_t triangleCount, const int* faceOfTriangle) const {
  // Refusal derives from std::runtime_error, so its handler has to stand before the one for
  // std::exception, or its status would be lost.
  try {
    CheckOptions(options_);
    CheckMesh(positions, vertexCount, triangles, triangleCount, faceOfTriangle);
    Mesh mesh{positions, vertexCount, triangles, triangleCount, {}, 0};
    return UnwrapMesh(options_, mesh, faceOfTriangle);
  } catch (const Refusal& refusal) {
    return Refused(refusal.status(), refusal.what());
  } catch (const std::bad_alloc&) {
    return Refused(Status::OutOfMemory, "out of memory");
  } catch (const std::exception& error) {
    return Refused(Status::UnwrapFailed, error.what());
  }
}

KorVisArrayResult KorVisArrayUnwrapper::Unwrap(const std::vector<float>& positions, const std::vector<int>& triangles,
                                               const std::vector<int>* faceOfTriangle) const {
  if (positions.size() % 3 != 0) return Refused(Status::BadArraySize, "the positions are not 3 floats per vertex");
  if (triangles.size() % 3 != 0) return Refused(Status::BadArraySize, "the triangles are not 3 ints per triangle");
  // An empty vector counts as no face numbers, and the mesh is then split automatically.
  const bool hasFaces = faceOfTriangle != nullptr && !faceOfTriangle->empty();
  // With no triangles at all the count is not compared, so the call goes on and is refused as
  // NoTriangles instead.
  if (hasFaces && faceOfTriangle->size() != triangles.size() / 3 && !triangles.empty())
    return Refused(Status::BadArraySize, "the face numbers are not one per triangle");
  return Unwrap(positions.data(), positions.size() / 3, triangles.data(), triangles.size() / 3,
                hasFaces ? faceOfTriangle->data() : nullptr);
}
