#include "tools/faces/KorFaceSplitter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "tools/faces/KorAnnulusCutter.h"
#include "tools/faces/KorChartGrower.h"
#include "tools/faces/KorFaceFlattenCheck.h"
#include "tools/faces/KorFaceMerger.h"
#include "tools/faces/KorFaceMesh.h"
#include "tools/faces/KorFaceRefiner.h"

namespace {

// Regrowing rounds after the first greedy growth; more change little.
constexpr int kGrowthRounds = 3;
// No merged face may distort any triangle's angles more than this.
constexpr double kMergeMaxAngleDistortion = 4.0;
// A merged face's convex hull may exceed its parts' by this share of the
// smaller part's: the gap between the two in a packing is saved.
constexpr double kMergeHullSlack = 0.15;
// A first map at least this good the operator's relaxation leaves as it is,
// whatever the merge limits: it gave the full operator's answer to the bit
// on all 6,600 trial and final faces of the shared and assimp meshes and
// generated scans, spheres and tubes where it held.
constexpr KorFaceFlattenCheck::Settled kSettledFirstMap{1.1, 4.0, 0.25};
// Merges by flattening first try pairs whose normals stay within this
// multiple of the normal cone, and at most this many flattenings per face.
constexpr double kFlatteningMergeConeFactor = 2.0;
constexpr int kFlatteningTrialsPerFace = 4;

using Faces = std::vector<std::vector<int>>;

KorFaceSplitResult Failure(KorFaceSplitStatus status, std::string message) {
  KorFaceSplitResult result;
  result.status = status;
  result.message = std::move(message);
  return result;
}

bool IsAngle(double degrees) { return std::isfinite(degrees) && degrees > 0.0 && degrees <= 180.0; }

KorFaceSplitResult CheckOptions(const KorFaceSplitOptions& options) {
  if (!IsAngle(options.sharpAngleDegrees) || !IsAngle(options.normalConeDegrees) ||
      !IsAngle(options.sharpMergeConeDegrees)) {
    return Failure(KorFaceSplitStatus::BadOptions, "face split angles must lie above 0 and at most 180 degrees");
  }
  if (!std::isfinite(options.mergeAngleDistortion) || options.mergeAngleDistortion < 1.0 ||
      !std::isfinite(options.splitAngleDistortion) || options.splitAngleDistortion < 1.0 ||
      !std::isfinite(options.mergeAreaDistortion) || options.mergeAreaDistortion < 0.0) {
    return Failure(KorFaceSplitStatus::BadOptions,
                   "face merge limits must be finite, at least 1 for angle and 0 for area distortion");
  }
  if (!std::isfinite(options.compactness) || options.compactness < 0.0 || options.minimumFaceTriangles < 0 ||
      options.maximumRefinementRounds < 0 || options.maximumTriangles < 1) {
    return Failure(KorFaceSplitStatus::BadOptions,
                   "face split compactness and counts must not be negative, and the triangle limit must be positive");
  }
  return {};
}

KorFaceSplitResult CheckInput(const std::vector<float>& positions, const std::vector<int>& triangles,
                              const std::vector<int>* cornerSeamIds, long long maximumTriangles) {
  if (positions.size() % 3 != 0 || triangles.size() % 3 != 0) {
    return Failure(KorFaceSplitStatus::BadArraySize, "positions and triangles must come in groups of 3 numbers");
  }
  if (cornerSeamIds != nullptr && cornerSeamIds->size() != triangles.size()) {
    return Failure(KorFaceSplitStatus::BadArraySize, "seam ids must be given for every triangle corner");
  }
  if (triangles.empty()) return Failure(KorFaceSplitStatus::EmptyMesh, "the mesh has no triangles");
  const long long triangleCount = static_cast<long long>(triangles.size() / 3);
  const std::size_t intLimit = static_cast<std::size_t>(std::numeric_limits<int>::max());
  if (triangleCount > maximumTriangles || triangles.size() >= intLimit || positions.size() / 3 >= intLimit) {
    return Failure(KorFaceSplitStatus::TooLarge, "the mesh has " + std::to_string(triangleCount) +
                                                     " triangles, more than the " + std::to_string(maximumTriangles) +
                                                     " the face split accepts");
  }
  const long long vertexCount = static_cast<long long>(positions.size() / 3);
  for (std::size_t c = 0; c < triangles.size(); ++c) {
    const int vertex = triangles[c];
    if (vertex < 0 || vertex >= vertexCount) {
      return Failure(KorFaceSplitStatus::IndexOutOfRange,
                     "triangle " + std::to_string(c / 3) + " names vertex " + std::to_string(vertex) +
                         ", but the mesh has vertices 0 to " + std::to_string(vertexCount - 1));
    }
    for (int axis = 0; axis < 3; ++axis) {
      if (!std::isfinite(positions[3 * static_cast<std::size_t>(vertex) + axis])) {
        return Failure(KorFaceSplitStatus::NonFinitePosition,
                       "vertex " + std::to_string(vertex) + " has a coordinate that is not a finite number");
      }
    }
  }
  return {};
}

Faces InitialFaces(const KorFaceMesh& mesh, const KorFaceSplitOptions& options) {
  const bool automatic = options.mode == KorFaceSplitOptions::Mode::Auto;
  // A cone of 180 degrees admits every triangle: the growth then floods whole
  // regions between sharp edges and seams.
  KorChartGrower::Settings settings{automatic ? options.normalConeDegrees : 180.0, options.compactness,
                                    automatic ? kGrowthRounds : 0};
  return KorChartGrower(mesh, settings).Grow();
}

// Auto: small faces into neighbours, then neighbours that the operator
// flattens well together.
void MergeFaces(const KorFaceMesh& mesh, const KorFaceFlattenCheck& check, const KorFaceSplitOptions& options,
                Faces& faces) {
  const KorFaceMerger::Settings settings{options.minimumFaceTriangles, options.normalConeDegrees,
                                         options.sharpMergeConeDegrees};
  const KorFaceMerger merger(mesh, settings);
  merger.Merge(faces);
  if (options.maximumRefinementRounds <= 0 || !KorFaceFlattenCheck::OperatorWorks()) return;
  const KorFaceMerger::FlatteningLimits limits{std::min(180.0, kFlatteningMergeConeFactor * options.normalConeDegrees),
                                               options.mergeAngleDistortion,
                                               kMergeMaxAngleDistortion,
                                               options.mergeAreaDistortion,
                                               kMergeHullSlack,
                                               kFlatteningTrialsPerFace * static_cast<int>(faces.size()) + 64};
  merger.MergeByFlattening(faces, check, limits);
}

// The most a face with two or more boundary loops may distort before it is
// cut into strips: the limits merged faces keep.
struct StripLimits {
  double angleDistortion;
  double maxAngleDistortion;
  double areaDistortion;

  bool Keeps(const KorFaceFlattenCheck::Flattening& f) const {
    return f.accepted && f.meanAngleDistortion <= angleDistortion && f.maxAngleDistortion <= maxAngleDistortion &&
           f.areaDistortion <= areaDistortion;
  }
};

// The pieces of a face that must be split: strips along shortest seams when
// it has two loops or more, two grown halves otherwise; all disks.
Faces Cut(KorFaceRefiner& refiner, KorAnnulusCutter& cutter, const std::vector<int>& face) {
  Faces pieces = cutter.Cut(face);
  if (pieces.empty()) pieces = refiner.SplitInTwo(face);
  refiner.MakeDisks(pieces);
  return pieces;
}

// A band or tube that flattens whole only by squeezing one loop against the
// other, cut into strips where every strip then flattens within the limits;
// empty when the cut does not bring it under them.
Faces Strips(const KorFaceFlattenCheck& check, KorFaceRefiner& refiner, KorAnnulusCutter& cutter,
             const StripLimits& limits, const std::vector<int>& face) {
  Faces pieces = cutter.Cut(face);
  if (pieces.empty()) return {};
  refiner.MakeDisks(pieces);
  for (const auto& piece : pieces)
    if (!limits.Keeps(check.Flatten(piece))) return {};
  return pieces;
}

// Splits the faces the operator refuses, and with a distortion limit above 0
// those it flattens with a larger mean angle distortion, for a bounded number
// of rounds; cuts bands and tubes that flatten beyond the strip limits into
// strips that flatten within them. Answers how many faces it still refuses. Only new pieces are asked
// again.
int RefineForOperator(const KorFaceFlattenCheck& check, KorFaceRefiner& refiner, KorAnnulusCutter& cutter, int rounds,
                      double angleLimit, const StripLimits& strips, Faces& faces) {
  if (rounds <= 0) return 0;
  if (!KorFaceFlattenCheck::OperatorWorks()) return static_cast<int>(faces.size());
  Faces accepted;
  Faces pending = std::move(faces);
  for (int round = 0;; ++round) {
    Faces refused;
    Faces distorted;
    Faces stretched;
    for (auto& face : pending) {
      const KorFaceFlattenCheck::Flattening flattening = check.Flatten(face);
      if (!flattening.accepted) {
        refused.push_back(std::move(face));
      } else if (angleLimit > 0.0 && flattening.meanAngleDistortion > angleLimit && face.size() > 1) {
        distorted.push_back(std::move(face));
      } else if (!strips.Keeps(flattening) && face.size() > 1) {
        stretched.push_back(std::move(face));
      } else {
        accepted.push_back(std::move(face));
      }
    }
    pending.clear();
    if ((refused.empty() && distorted.empty() && stretched.empty()) || round == rounds) {
      const int refusedCount = static_cast<int>(refused.size());
      for (Faces* list : {&refused, &distorted, &stretched})
        for (auto& face : *list) accepted.push_back(std::move(face));
      faces = std::move(accepted);
      return refusedCount;
    }
    for (auto& face : stretched) {
      Faces pieces = Strips(check, refiner, cutter, strips, face);
      if (pieces.empty()) accepted.push_back(std::move(face));
      for (auto& piece : pieces) pending.push_back(std::move(piece));
    }
    for (Faces* list : {&refused, &distorted}) {
      for (auto& face : *list) {
        if (face.size() < 2) {
          // A single triangle cannot be cut; it stays refused.
          accepted.push_back(std::move(face));
          continue;
        }
        for (auto& piece : Cut(refiner, cutter, face)) pending.push_back(std::move(piece));
      }
    }
  }
}

KorFaceSplitResult Numbered(const KorFaceMesh& mesh, Faces faces, int refusedCount) {
  std::sort(faces.begin(), faces.end(),
            [](const std::vector<int>& a, const std::vector<int>& b) { return a.front() < b.front(); });
  KorFaceSplitResult result;
  result.faceCount = static_cast<int>(faces.size());
  result.faceOfTriangle.assign(static_cast<std::size_t>(mesh.TriangleCount()), -1);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    for (int t : faces[f]) result.faceOfTriangle[static_cast<std::size_t>(t)] = static_cast<int>(f);
  }
  result.refusedFaceCount = refusedCount;
  return result;
}

}  // namespace

KorFaceSplitter::KorFaceSplitter(KorFaceSplitOptions options) : options_(options) {}

KorFaceSplitResult KorFaceSplitter::Split(const std::vector<float>& positions, const std::vector<int>& triangles,
                                          const std::vector<int>* cornerSeamIds) const {
  KorFaceSplitResult check = CheckOptions(options_);
  if (!check.Ok()) return check;
  check = CheckInput(positions, triangles, cornerSeamIds, options_.maximumTriangles);
  if (!check.Ok()) return check;

  const KorFaceMesh mesh(positions, triangles, cornerSeamIds, options_.sharpAngleDegrees);
  KorFaceRefiner refiner(mesh);
  Faces faces = InitialFaces(mesh, options_);
  refiner.MakeDisks(faces);
  const bool automatic = options_.mode == KorFaceSplitOptions::Mode::Auto;
  const KorFaceFlattenCheck flattenCheck(mesh, kSettledFirstMap);
  if (automatic) MergeFaces(mesh, flattenCheck, options_, faces);
  KorAnnulusCutter cutter(mesh);
  const StripLimits strips{options_.mergeAngleDistortion, kMergeMaxAngleDistortion, options_.mergeAreaDistortion};
  const int refused = RefineForOperator(flattenCheck, refiner, cutter, options_.maximumRefinementRounds,
                                        automatic ? options_.splitAngleDistortion : 0.0, strips, faces);
  return Numbered(mesh, std::move(faces), refused);
}
