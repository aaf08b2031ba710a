#include "tools/faces/KorFaceMerger.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <queue>
#include <set>
#include <tuple>
#include <utility>

#include "tools/faces/KorFaceFlattenCheck.h"
#include "tools/faces/KorFaceJoin.h"
#include "tools/faces/KorFaceMesh.h"
#include "tools/faces/KorFaceTopology.h"
#include "tools/faces/KorFaceVector_internal.h"

namespace {

using korfaces::kPi;
using korfaces::Length;
using korfaces::Unit;
using korfaces::Vector;

// Normals within this angle of an axis: a height field over the plane
// across it.
constexpr double kHeightFieldCone = 0.5 * kPi;
// A face with at most this share of a neighbour's area is minor beside it.
constexpr double kMinorAreaShare = 0.05;
// A face with at most this share of its neighbour's area is negligible beside it.
constexpr double kNegligibleAreaShare = 0.01;
// Faces of fewer triangles are flattened whole with what they take in: that
// costs little, and the operator's chart of a small face is the one that
// strays most from its extension.
constexpr std::size_t kExtendedFaceTriangles = 64;
// The share of each merge limit within which an extension answers.
constexpr double kExtensionMargin = 0.6;
// Relative margin between surface areas summed here and in a flattening.
constexpr double kHullRounding = 1e-9;

// Angle between two unit vectors; 0 when either is zero (no normal to
// disagree with).
double Angle(const Vector& a, const Vector& b) {
  const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  if (Length(a) == 0.0 || Length(b) == 0.0) return 0.0;
  return std::acos(std::clamp(dot, -1.0, 1.0));
}

// Bounding cone of a face's normals: the area-weighted normal sum, its
// direction and the largest angle of a triangle normal from it.
struct Cone {
  Vector sum{0.0, 0.0, 0.0};
  Vector axis{0.0, 0.0, 0.0};
  double halfAngle = 0.0;
};

// The largest angle between the unit vector `axis` and the normals of the
// triangles of `faces`, as Angle gives it: one arc cosine of the least
// cosine, since the arc cosine only falls as the cosine grows.
double LargestAngle(const KorFaceMesh& mesh, const Vector& axis, std::initializer_list<const std::vector<int>*> faces) {
  if (Length(axis) == 0.0) return 0.0;
  double least = HUGE_VAL;
  for (const std::vector<int>* face : faces) {
    for (int t : *face) {
      const Vector& normal = mesh.Normal(t);
      if (normal[0] == 0.0 && normal[1] == 0.0 && normal[2] == 0.0) continue;
      least = std::min(least, axis[0] * normal[0] + axis[1] * normal[1] + axis[2] * normal[2]);
    }
  }
  return least == HUGE_VAL ? 0.0 : std::acos(std::clamp(least, -1.0, 1.0));
}

Cone ConeOf(const KorFaceMesh& mesh, const std::vector<int>& face) {
  Cone cone;
  for (int t : face) {
    for (int a = 0; a < 3; ++a) cone.sum[a] += mesh.Area(t) * mesh.Normal(t)[a];
  }
  cone.axis = Unit(cone.sum);
  cone.halfAngle = LargestAngle(mesh, cone.axis, {&face});
  return cone;
}

// Half-angle of the tightest cone around the normals of two faces together,
// about their area-weighted mean normal.
double JointCone(const KorFaceMesh& mesh, const std::vector<int>& a, const std::vector<int>& b) {
  Vector sum{0.0, 0.0, 0.0};
  for (const std::vector<int>* face : {&a, &b}) {
    for (int t : *face) {
      for (int k = 0; k < 3; ++k) sum[k] += mesh.Area(t) * mesh.Normal(t)[k];
    }
  }
  return LargestAngle(mesh, Unit(sum), {&a, &b});
}

// A cone holding both; wider than the tightest one, never narrower.
Cone Join(const Cone& a, const Cone& b) {
  Cone joined;
  for (int k = 0; k < 3; ++k) joined.sum[k] = a.sum[k] + b.sum[k];
  joined.axis = Unit(joined.sum);
  joined.halfAngle = std::max(Angle(joined.axis, a.axis) + a.halfAngle, Angle(joined.axis, b.axis) + b.halfAngle);
  return joined;
}

// A neighbouring face and what the two share.
struct Contact {
  int face;
  double length;
  bool smooth;
};

// Faces across Smooth or Sharp edges from `face`, each once in ascending
// order, with whether any of the shared edges is Smooth.
std::vector<std::pair<int, bool>> Neighbours(const KorFaceMesh& mesh, const std::vector<int>& face,
                                             const std::vector<int>& faceOf, int self) {
  std::vector<std::pair<int, bool>> neighbours;
  for (int t : face) {
    for (int k = 0; k < 3; ++k) {
      const int n = mesh.Neighbour(t, k);
      if (n < 0) continue;
      const int other = faceOf[static_cast<std::size_t>(n)];
      if (other != self) neighbours.emplace_back(other, mesh.Kind(t, k) == KorFaceMesh::EdgeKind::Smooth);
    }
  }
  // Smooth (true) after Sharp for each face, so the last entry of a face tells.
  std::sort(neighbours.begin(), neighbours.end());
  std::vector<std::pair<int, bool>> unique;
  for (const auto& n : neighbours) {
    if (!unique.empty() && unique.back().first == n.first) {
      unique.back().second = unique.back().second || n.second;
    } else {
      unique.push_back(n);
    }
  }
  return unique;
}

// The triangles of `face` (sorted) outside every one of `pieces`.
std::vector<int> Without(const std::vector<int>& face, const std::vector<std::vector<int>>& pieces) {
  std::vector<int> taken;
  for (const auto& piece : pieces) taken.insert(taken.end(), piece.begin(), piece.end());
  std::sort(taken.begin(), taken.end());
  std::vector<int> rest;
  std::set_difference(face.begin(), face.end(), taken.begin(), taken.end(), std::back_inserter(rest));
  return rest;
}

// (merged cone, first face, second face, their versions when queued).
using PairEntry = std::tuple<double, int, int, int, int>;

}  // namespace

KorFaceMerger::KorFaceMerger(const KorFaceMesh& mesh, Settings settings) : mesh_(mesh), settings_(settings) {}

void KorFaceMerger::Merge(std::vector<std::vector<int>>& faces) const {
  std::vector<int> faceOf(static_cast<std::size_t>(mesh_.TriangleCount()), -1);
  std::vector<Cone> cones(faces.size());
  std::vector<int> order;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    for (int t : faces[f]) faceOf[static_cast<std::size_t>(t)] = static_cast<int>(f);
    cones[f] = ConeOf(mesh_, faces[f]);
    if (static_cast<int>(faces[f].size()) < settings_.minimumTriangles) order.push_back(static_cast<int>(f));
  }
  std::sort(order.begin(), order.end(), [&faces](int a, int b) {
    const auto& fa = faces[static_cast<std::size_t>(a)];
    const auto& fb = faces[static_cast<std::size_t>(b)];
    if (fa.size() != fb.size()) return fa.size() < fb.size();
    return fa.front() < fb.front();
  });
  KorFaceTopology::Scratch scratch;
  std::vector<int> loops(faces.size(), 1);
  for (std::size_t f = 0; f < faces.size(); ++f)
    loops[f] = KorFaceTopology(mesh_, faces[f], scratch).GetBoundaryLoopCount();
  const KorFaceJoin join(mesh_, faceOf);
  const double smoothLimit = settings_.smoothConeDegrees * kPi / 180.0;
  const double sharpLimit = settings_.sharpConeDegrees * kPi / 180.0;

  for (int small : order) {
    std::vector<int>& face = faces[static_cast<std::size_t>(small)];
    if (face.empty() || static_cast<int>(face.size()) >= settings_.minimumTriangles) continue;
    std::vector<Contact> contacts;
    for (int t : face) {
      for (int k = 0; k < 3; ++k) {
        const int n = mesh_.Neighbour(t, k);
        if (n < 0 || faceOf[static_cast<std::size_t>(n)] == small) continue;
        contacts.push_back({faceOf[static_cast<std::size_t>(n)], mesh_.EdgeLength(t, k),
                            mesh_.Kind(t, k) == KorFaceMesh::EdgeKind::Smooth});
      }
    }
    std::sort(contacts.begin(), contacts.end(), [](const Contact& a, const Contact& b) { return a.face < b.face; });
    std::vector<Contact> merged;
    for (const Contact& c : contacts) {
      if (!merged.empty() && merged.back().face == c.face) {
        merged.back().length += c.length;
        merged.back().smooth = merged.back().smooth || c.smooth;
      } else {
        merged.push_back(c);
      }
    }
    // The longest shared border first: the merged face stays round.
    std::sort(merged.begin(), merged.end(), [](const Contact& a, const Contact& b) {
      if (a.length != b.length) return a.length > b.length;
      return a.face < b.face;
    });
    for (const Contact& contact : merged) {
      if (contact.face < 0) continue;
      const Cone joined = Join(cones[static_cast<std::size_t>(small)], cones[static_cast<std::size_t>(contact.face)]);
      if (joined.halfAngle > (contact.smooth ? smoothLimit : sharpLimit)) continue;
      const int joinedLoops = join.JoinedLoops(face, small, loops[static_cast<std::size_t>(small)], contact.face,
                                               loops[static_cast<std::size_t>(contact.face)]);
      if (joinedLoops < 0) continue;
      std::vector<int>& target = faces[static_cast<std::size_t>(contact.face)];
      std::vector<int> together;
      together.reserve(face.size() + target.size());
      std::merge(face.begin(), face.end(), target.begin(), target.end(), std::back_inserter(together));
      loops[static_cast<std::size_t>(contact.face)] = joinedLoops;
      for (int t : face) faceOf[static_cast<std::size_t>(t)] = contact.face;
      target = std::move(together);
      face.clear();
      cones[static_cast<std::size_t>(contact.face)] = joined;
      break;
    }
  }
  faces.erase(std::remove_if(faces.begin(), faces.end(), [](const std::vector<int>& f) { return f.empty(); }),
              faces.end());
}

void KorFaceMerger::MergeByFlattening(std::vector<std::vector<int>>& faces, const KorFaceFlattenCheck& check,
                                      const FlatteningLimits& limits) const {
  // Faces given back after a pass may still merge elsewhere, as they would
  // have where the operator had refused them at once; a second pass asks
  // the operator alone, its verdicts on faces met before remembered.
  if (MergePass(faces, check, limits, true)) MergePass(faces, check, limits, false);
}

bool KorFaceMerger::MergePass(std::vector<std::vector<int>>& faces, const KorFaceFlattenCheck& check,
                              const FlatteningLimits& limits, bool extending) const {
  std::vector<int> faceOf(static_cast<std::size_t>(mesh_.TriangleCount()), -1);
  std::vector<Cone> cones(faces.size());
  std::vector<int> versions(faces.size(), 0);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    for (int t : faces[f]) faceOf[static_cast<std::size_t>(t)] = static_cast<int>(f);
    cones[f] = ConeOf(mesh_, faces[f]);
  }
  const double coneLimit = limits.coneDegrees * kPi / 180.0;
  const double sharpLimit = settings_.sharpConeDegrees * kPi / 180.0;
  std::vector<double> areas(faces.size(), 0.0);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    for (int t : faces[f]) areas[f] += mesh_.Area(t);
  }
  std::priority_queue<PairEntry, std::vector<PairEntry>, std::greater<PairEntry>> queue;
  // Across sharp edges only a small face may merge: its sharp edges are more
  // likely facets of a coarse surface than features.
  auto small = [&](int f) {
    return static_cast<int>(faces[static_cast<std::size_t>(f)].size()) < settings_.minimumTriangles;
  };
  // A face of next to no area beside a neighbour, such as a sliver folded
  // back on the surface: its normals say nothing about a feature, so it is
  // offered first and only the flattening decides.
  auto negligible = [&](int a, int b) {
    const double smaller = std::min(areas[static_cast<std::size_t>(a)], areas[static_cast<std::size_t>(b)]);
    const double larger = std::max(areas[static_cast<std::size_t>(a)], areas[static_cast<std::size_t>(b)]);
    return smaller <= kNegligibleAreaShare * larger && (small(a) || small(b));
  };
  auto offer = [&](int a) {
    for (const auto& [b, smooth] : Neighbours(mesh_, faces[static_cast<std::size_t>(a)], faceOf, a)) {
      const int first = std::min(a, b), second = std::max(a, b);
      if (negligible(a, b)) {
        queue.emplace(-1.0, first, second, versions[static_cast<std::size_t>(first)],
                      versions[static_cast<std::size_t>(second)]);
        continue;
      }
      if (!smooth && !small(a) && !small(b)) continue;
      const double limit = smooth ? coneLimit : sharpLimit;
      double cone = Join(cones[static_cast<std::size_t>(a)], cones[static_cast<std::size_t>(b)]).halfAngle;
      if (cone > limit) {
        // The joined bound only grows with merges. Two faces whose normals
        // together lie within a hemisphere form a height field over the
        // plane of their mean normal, which projects onto it without overlap:
        // their own normals decide before such a pair is given up.
        cone = JointCone(mesh_, faces[static_cast<std::size_t>(a)], faces[static_cast<std::size_t>(b)]);
        if (cone > std::min(limit, kHeightFieldCone)) continue;
      }
      queue.emplace(cone, first, second, versions[static_cast<std::size_t>(first)],
                    versions[static_cast<std::size_t>(second)]);
    }
  };
  for (std::size_t f = 0; f < faces.size(); ++f) offer(static_cast<int>(f));

  // Hull areas of the faces as they are, flattened when first needed; a face
  // the operator refuses takes no room, so nothing merges into it.
  std::vector<double> hulls(faces.size(), -1.0);
  auto hullOf = [&](int f) {
    double& hull = hulls[static_cast<std::size_t>(f)];
    if (hull < 0.0) hull = check.Flatten(faces[static_cast<std::size_t>(f)]).hullArea;
    return hull;
  };
  // A valid flattening at its surface's area has a hull at least that
  // large, so a merged hull within the parts' areas and slack (less a
  // rounding margin) fits without flattening the parts apart. A part the
  // operator would refuse then no longer keeps a merge out that flattens
  // well.
  auto hullFits = [&](int a, int b, double merged) {
    const double areaA = areas[static_cast<std::size_t>(a)], areaB = areas[static_cast<std::size_t>(b)];
    if (merged <= (1.0 - kHullRounding) * (areaA + areaB + limits.hullSlack * std::min(areaA, areaB))) return true;
    return merged <= hullOf(a) + hullOf(b) + limits.hullSlack * std::min(hullOf(a), hullOf(b));
  };
  KorFaceTopology::Scratch scratch;
  int trials = 0;
  auto within = [&](const KorFaceFlattenCheck::Flattening& flattening) {
    return flattening.accepted && flattening.meanAngleDistortion <= limits.angleDistortion &&
           flattening.areaDistortion <= limits.areaDistortion &&
           flattening.maxAngleDistortion <= limits.maxAngleDistortion;
  };
  // An extension answers for a merge only well within the limits: the
  // operator's own map of the merged face, asked at the end, strays from it
  // by a few hundredths.
  auto wellWithin = [&](const KorFaceFlattenCheck::Flattening& flattening) {
    return flattening.accepted &&
           flattening.meanAngleDistortion - 1.0 <= kExtensionMargin * (limits.angleDistortion - 1.0) &&
           flattening.areaDistortion <= kExtensionMargin * limits.areaDistortion &&
           flattening.maxAngleDistortion - 1.0 <= kExtensionMargin * (limits.maxAngleDistortion - 1.0);
  };
  // Per face, its chart as last flattened or extended (null where none is
  // known), and the faces it took in by extending that chart since the
  // operator last flattened it: a sliver or minor neighbour is placed beside
  // a large face's chart without flattening the large face again, and the
  // operator's own verdict on the merged face comes at the end.
  std::vector<std::shared_ptr<const std::vector<double>>> charts(faces.size());
  std::vector<std::vector<std::vector<int>>> extensions(faces.size());
  // The merged face's flattening by extending the large face's chart, none
  // where there is none to extend. One not accepted means the small faces
  // fold over the chart even where it gives way round them: the operator's
  // first map of the merged face then refused nearly every such merge of the
  // shared, assimp and OpenCASCADE meshes too, and is not asked.
  auto extend = [&](const std::vector<int>& together, int large) -> std::optional<KorFaceFlattenCheck::Flattening> {
    const std::vector<double>* chart = charts[static_cast<std::size_t>(large)].get();
    if (!extending || chart == nullptr || faces[static_cast<std::size_t>(large)].size() < kExtendedFaceTriangles)
      return std::nullopt;
    return check.Extend(together, faces[static_cast<std::size_t>(large)], *chart);
  };
  // `into` takes in `face` by extension: the faces to give back should the
  // operator not flatten the result within the limits are those it took in
  // so before, and `face` as its last flattening left it with what that
  // took in by extension since.
  auto recordExtension = [&](int into, int face) {
    auto& pieces = extensions[static_cast<std::size_t>(into)];
    auto& own = extensions[static_cast<std::size_t>(face)];
    pieces.push_back(Without(faces[static_cast<std::size_t>(face)], own));
    for (auto& piece : own) pieces.push_back(std::move(piece));
    own.clear();
  };
  // Boundary loops per face as it is.
  std::vector<int> loops(faces.size(), 1);
  for (std::size_t f = 0; f < faces.size(); ++f)
    loops[f] = KorFaceTopology(mesh_, faces[f], scratch).GetBoundaryLoopCount();
  const KorFaceJoin join(mesh_, faceOf);
  // Per face, how often it has merged with a face that was not negligible
  // beside it, and that count when all its negligible neighbours together
  // last failed to merge with it.
  std::vector<int> shapes(faces.size(), 0);
  std::vector<int> fringeFailedAt(faces.size(), -1);
  // Per face, the neighbour beside which it is negligible and that
  // neighbour's count above when the two failed to merge: taking in other
  // slivers leaves that verdict standing.
  std::vector<std::pair<int, int>> sliverFailedAt(faces.size(), {-1, -1});
  // All negligible neighbours of a face in one flattening (on the first map,
  // as below), since a face fringed with slivers would otherwise be
  // flattened once per sliver. Once a sliver has spoilt that, the others
  // are taken in one at a time, and the whole fringe is not asked again
  // until the face has merged with more than a sliver: a fringe asked after
  // each sliver it lost failed again for the one left out, a flattening of
  // the whole face each time.
  auto absorbNegligible = [&](int big) {
    if (fringeFailedAt[static_cast<std::size_t>(big)] == shapes[static_cast<std::size_t>(big)]) return false;
    std::vector<int> absorbed;
    std::vector<int> together = faces[static_cast<std::size_t>(big)];
    for (const auto& [n, smooth] : Neighbours(mesh_, faces[static_cast<std::size_t>(big)], faceOf, big)) {
      if (!negligible(big, n) || areas[static_cast<std::size_t>(n)] > areas[static_cast<std::size_t>(big)]) continue;
      absorbed.push_back(n);
      together.insert(together.end(), faces[static_cast<std::size_t>(n)].begin(),
                      faces[static_cast<std::size_t>(n)].end());
    }
    if (absorbed.size() < 2) return false;
    std::sort(together.begin(), together.end());
    const KorFaceTopology topology(mesh_, together, scratch);
    if (topology.GetVerdict() != KorFaceTopology::Verdict::Disk) return false;
    ++trials;
    const std::optional<KorFaceFlattenCheck::Flattening> extension = extend(together, big);
    const bool extended = extension && wellWithin(*extension);
    const KorFaceFlattenCheck::Flattening flattening =
        extension && (extended || !extension->accepted)
            ? *extension
            : check.Flatten(together, KorFaceFlattenCheck::Effort::FirstMap);
    if (!within(flattening)) {
      fringeFailedAt[static_cast<std::size_t>(big)] = shapes[static_cast<std::size_t>(big)];
      return false;
    }
    hulls[static_cast<std::size_t>(big)] = flattening.hullArea;
    loops[static_cast<std::size_t>(big)] = topology.GetBoundaryLoopCount();
    charts[static_cast<std::size_t>(big)] = flattening.chart;
    if (!extended) extensions[static_cast<std::size_t>(big)].clear();
    for (int n : absorbed) {
      if (extended) {
        recordExtension(big, n);
      } else {
        extensions[static_cast<std::size_t>(n)].clear();
      }
      charts[static_cast<std::size_t>(n)] = nullptr;
      for (int t : faces[static_cast<std::size_t>(n)]) faceOf[static_cast<std::size_t>(t)] = big;
      faces[static_cast<std::size_t>(n)].clear();
      areas[static_cast<std::size_t>(big)] += areas[static_cast<std::size_t>(n)];
      ++versions[static_cast<std::size_t>(n)];
    }
    faces[static_cast<std::size_t>(big)] = std::move(together);
    ++versions[static_cast<std::size_t>(big)];
    offer(big);
    return true;
  };
  // A face's own distortion, diluted by the other one's share of the area
  // as if that flattened perfectly, must already lie within the limits: a
  // neighbour rarely brings a face that flattens beyond them back within,
  // and asking costs a flattening of both.
  auto mayFit = [&](const KorFaceFlattenCheck::Flattening& alone, int face, int other) {
    if (!alone.accepted) return true;
    const double share = areas[static_cast<std::size_t>(face)] /
                         (areas[static_cast<std::size_t>(face)] + areas[static_cast<std::size_t>(other)]);
    return share * alone.areaDistortion <= limits.areaDistortion &&
           1.0 + share * (alone.meanAngleDistortion - 1.0) <= limits.angleDistortion;
  };
  // A pair refused is not asked again until either face has merged with more
  // than a minor or negligible neighbour of its own: a large face that takes
  // in its small neighbours one by one was otherwise flattened with the same
  // large partner after each, all refused. Per face, a stamp renewed on such
  // a merge, and the pairs refused with both stamps.
  std::vector<int> stamps(faces.size(), 0);
  int stamp = 0;
  std::set<std::tuple<int, int, int, int>> refusedPairs;
  while (!queue.empty() && trials < limits.maximumTrials) {
    const auto [cone, a, b, versionA, versionB] = queue.top();
    queue.pop();
    if (versions[static_cast<std::size_t>(a)] != versionA || versions[static_cast<std::size_t>(b)] != versionB)
      continue;
    if (cone < 0.0 &&
        absorbNegligible(areas[static_cast<std::size_t>(a)] >= areas[static_cast<std::size_t>(b)] ? a : b)) {
      continue;
    }
    const bool aLarger = areas[static_cast<std::size_t>(a)] >= areas[static_cast<std::size_t>(b)];
    const int large = aLarger ? a : b, minor = aLarger ? b : a;
    if (cone < 0.0 && sliverFailedAt[static_cast<std::size_t>(minor)] ==
                          std::make_pair(large, shapes[static_cast<std::size_t>(large)]))
      continue;
    const bool minorPair = cone >= 0.0 && areas[static_cast<std::size_t>(minor)] <=
                                              kMinorAreaShare * areas[static_cast<std::size_t>(large)];
    // A minor neighbour does not bring a face that flattens beyond the limits
    // on its own back within them. Asked before the first such merge, this
    // spares the operator a failed flattening of the large face with each of
    // its minor neighbours; the face's own flattening is asked for anyway
    // should it stay as it is, and a merge that is accepted keeps its
    // flattening as the merged face's.
    if (minorPair) {
      KorFaceFlattenCheck::Flattening alone = check.Flatten(faces[static_cast<std::size_t>(large)]);
      if (!within(alone)) continue;
      if (charts[static_cast<std::size_t>(large)] == nullptr)
        charts[static_cast<std::size_t>(large)] = std::move(alone.chart);
    }
    const KorFaceFlattenCheck::Flattening* largeAlone = check.Known(faces[static_cast<std::size_t>(large)]);
    if (cone >= 0.0 && largeAlone != nullptr && !mayFit(*largeAlone, large, minor)) continue;
    if (cone >= 0.0 &&
        refusedPairs.count({a, b, stamps[static_cast<std::size_t>(a)], stamps[static_cast<std::size_t>(b)]}) != 0)
      continue;
    std::vector<int>& first = faces[static_cast<std::size_t>(a)];
    std::vector<int>& second = faces[static_cast<std::size_t>(b)];
    const int smaller = first.size() <= second.size() ? a : b, larger = smaller == a ? b : a;
    const int joinedLoops =
        join.JoinedLoops(faces[static_cast<std::size_t>(smaller)], smaller, loops[static_cast<std::size_t>(smaller)],
                         larger, loops[static_cast<std::size_t>(larger)]);
    if (joinedLoops < 0) continue;
    std::vector<int> together;
    together.reserve(first.size() + second.size());
    std::merge(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(together));
    // Trials that the operator's relaxation would rarely rescue are judged
    // on its first map: a negligible face keeps its neighbour's shape, and a
    // bad sliver sets off tens of milliseconds of relaxation on a face of a
    // thousand triangles; two faces that meet along two arcs close a ring,
    // as the charts of a tube do, which flattened whole squeezes one loop
    // against the other and can relax for seconds before it is refused.
    // Planar faces round a hole flatten exactly on the first map. A minor
    // neighbour that leaves a face needing the operator's embedding folds
    // it, and the embedding relaxes for milliseconds into a refusal; where
    // the first map holds, it gave the relaxed map's verdict on every trial
    // pair of the shared and assimp meshes and generated scans tried, and
    // where it was refused, the embedding's relaxed chart was beyond the
    // limits on all of them too. A merge accepted on the first map is
    // within limits that the relaxation leaves as they are, so the merged
    // face is not flattened again should it stay as it is.
    const bool closesLoop = joinedLoops > loops[static_cast<std::size_t>(a)] + loops[static_cast<std::size_t>(b)] - 1;
    ++trials;
    const std::optional<KorFaceFlattenCheck::Flattening> extension =
        cone < 0.0 || minorPair ? extend(together, large) : std::nullopt;
    const bool extended = extension && wellWithin(*extension);
    KorFaceFlattenCheck::Flattening flattening = extension && (extended || !extension->accepted)
                                                     ? *extension
                                                     : check.Flatten(together, KorFaceFlattenCheck::Effort::FirstMap);
    // Where the first map folds, the operator's embedding and its relaxation
    // may still give a chart within the limits, at many times the cost: only
    // where each face's own flattening (asked once, and kept for the face's
    // other pairs) leaves room for that, diluted by the other as above.
    if (!flattening.accepted && !(cone < 0.0 || closesLoop || minorPair) &&
        mayFit(check.Flatten(faces[static_cast<std::size_t>(large)]), large, minor) &&
        mayFit(check.Flatten(faces[static_cast<std::size_t>(minor)]), minor, large))
      flattening = check.Flatten(together, KorFaceFlattenCheck::Effort::FirstMapUnlessRefused);
    if (!within(flattening)) {
      if (cone < 0.0)
        sliverFailedAt[static_cast<std::size_t>(minor)] = {large, shapes[static_cast<std::size_t>(large)]};
      if (cone >= 0.0)
        refusedPairs.insert({a, b, stamps[static_cast<std::size_t>(a)], stamps[static_cast<std::size_t>(b)]});
      continue;
    }
    if (cone >= 0.0 && !hullFits(a, b, flattening.hullArea)) continue;
    hulls[static_cast<std::size_t>(a)] = flattening.hullArea;
    loops[static_cast<std::size_t>(a)] = joinedLoops;
    if (extended) {
      recordExtension(large, minor);
      if (large != a) extensions[static_cast<std::size_t>(a)] = std::move(extensions[static_cast<std::size_t>(large)]);
    } else {
      extensions[static_cast<std::size_t>(a)].clear();
      extensions[static_cast<std::size_t>(b)].clear();
    }
    charts[static_cast<std::size_t>(a)] = std::move(flattening.chart);
    charts[static_cast<std::size_t>(b)] = nullptr;
    for (int t : second) faceOf[static_cast<std::size_t>(t)] = a;
    first = std::move(together);
    second.clear();
    if ((cone >= 0.0 && !minorPair) || large != a) stamps[static_cast<std::size_t>(a)] = ++stamp;
    // A negligible face leaves the cone of its neighbour as it was.
    if (cone >= 0.0) {
      ++shapes[static_cast<std::size_t>(a)];
      cones[static_cast<std::size_t>(a)] = Join(cones[static_cast<std::size_t>(a)], cones[static_cast<std::size_t>(b)]);
    } else if (areas[static_cast<std::size_t>(b)] > areas[static_cast<std::size_t>(a)]) {
      cones[static_cast<std::size_t>(a)] = cones[static_cast<std::size_t>(b)];
      shapes[static_cast<std::size_t>(a)] = shapes[static_cast<std::size_t>(b)];
      fringeFailedAt[static_cast<std::size_t>(a)] = fringeFailedAt[static_cast<std::size_t>(b)];
    }
    areas[static_cast<std::size_t>(a)] += areas[static_cast<std::size_t>(b)];
    ++versions[static_cast<std::size_t>(a)];
    ++versions[static_cast<std::size_t>(b)];
    offer(a);
  }
  // The operator's own verdict on each face grown by extension, on its first
  // map as merges are judged (and as the refinement is then answered). Where
  // it is not within the limits, the face goes back to what the operator
  // last flattened, and takes in what it took in by extension again one at
  // a time, each only where the operator flattens the result within the
  // limits; the rest become faces of their own.
  const std::size_t grown = faces.size();
  bool gaveBack = false;
  for (std::size_t f = 0; f < grown; ++f) {
    if (extensions[f].empty() || within(check.Flatten(faces[f], KorFaceFlattenCheck::Effort::FirstMap))) continue;
    std::vector<int> face = Without(faces[f], extensions[f]);
    for (auto& piece : extensions[f]) {
      std::vector<int> together;
      together.reserve(face.size() + piece.size());
      std::merge(face.begin(), face.end(), piece.begin(), piece.end(), std::back_inserter(together));
      if (KorFaceTopology(mesh_, together, scratch).GetVerdict() == KorFaceTopology::Verdict::Disk &&
          within(check.Flatten(together, KorFaceFlattenCheck::Effort::FirstMap))) {
        face = std::move(together);
      } else {
        faces.push_back(std::move(piece));
        gaveBack = true;
      }
    }
    faces[f] = std::move(face);
  }
  faces.erase(std::remove_if(faces.begin(), faces.end(), [](const std::vector<int>& f) { return f.empty(); }),
              faces.end());
  return gaveBack;
}
