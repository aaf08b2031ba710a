/*
 * Cuts sets of triangles into disks by growing regions from two seeds over shared edges, each
 * triangle going to the seed that reaches it by the shorter path. MakeDisks works through a stack,
 * asking KorFaceTopology about each face and pushing the pieces of a cut back to be judged again.
 * Every cut rests on Flood, which leaves its answer in the member arrays owner_ and distance_.
 * That answer must be read before the next Flood, and one refiner cannot serve two threads at
 * once.
 */
#include "tools/faces/KorFaceRefiner.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <tuple>
#include <utility>

#include "tools/faces/KorFaceMesh.h"
#include "tools/faces/KorFaceTopology.h"
#include "tools/faces/KorFaceVector_internal.h"

namespace {

using korfaces::Distance;

// (distance, triangle, seed): the triangle number breaks ties so that the
// flooding does not depend on the heap's internals.
using FloodEntry = std::tuple<double, int, int>;

}  // namespace

KorFaceRefiner::KorFaceRefiner(const KorFaceMesh& mesh)
    : mesh_(mesh),
      member_(static_cast<std::size_t>(mesh.TriangleCount()), 0),
      owner_(member_.size(), -1),
      distance_(member_.size(), 0.0) {}

void KorFaceRefiner::MakeDisks(std::vector<std::vector<int>>& faces) {
  std::vector<std::vector<int>> pending = std::move(faces);
  faces.clear();
  while (!pending.empty()) {
    std::vector<int> face = std::move(pending.back());
    pending.pop_back();
    const KorFaceTopology topology(mesh_, face, scratch_);
    switch (topology.GetVerdict()) {
      case KorFaceTopology::Verdict::Empty:
        break;
      case KorFaceTopology::Verdict::Disk:
        faces.push_back(std::move(face));
        break;
      case KorFaceTopology::Verdict::Disconnected:
        for (const auto& component : topology.GetComponents()) pending.push_back(component);
        break;
      default:
        for (auto& piece : Repair(face, topology)) pending.push_back(std::move(piece));
        break;
    }
  }
}

std::vector<std::vector<int>> KorFaceRefiner::SplitInTwo(const std::vector<int>& face) {
  // Two sweeps find far ends: the first runs from an arbitrary triangle to an extreme one, the
  // second from there to the opposite end. In a strip entered at its middle, they yield its two
  // ends.
  const int seedA = Farthest(face, face.front());
  int seedB = Farthest(face, seedA);
  // Nothing reachable over the face's edges: any other triangle keeps the
  // two pieces non-empty.
  if (seedB == seedA) seedB = face.front() != seedA ? face.front() : face.back();
  return GrowFrom(face, seedA, seedB);
}

std::vector<std::vector<int>> KorFaceRefiner::Repair(const std::vector<int>& face, const KorFaceTopology& topology) {
  const auto& pair = topology.GetSeparatedPair();
  // A negative or repeated triangle number cannot seed two pieces, so such a pair falls back to
  // seeds found by distance.
  if (pair[0] >= 0 && pair[1] >= 0 && pair[0] != pair[1]) return GrowFrom(face, pair[0], pair[1]);
  return SplitInTwo(face);
}

std::vector<std::vector<int>> KorFaceRefiner::GrowFrom(const std::vector<int>& face, int seedA, int seedB) {
  Flood(face, {seedA, seedB});
  // The third list takes triangles that neither seed reached, so none is lost. Walking the face in
  // order keeps each piece sorted.
  std::vector<std::vector<int>> pieces(3);
  for (int t : face) {
    const int owner = owner_[static_cast<std::size_t>(t)];
    pieces[owner < 0 ? 2 : static_cast<std::size_t>(owner)].push_back(t);
  }
  pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [](const std::vector<int>& p) { return p.empty(); }),
               pieces.end());
  return pieces;
}

int KorFaceRefiner::Farthest(const std::vector<int>& face, int from) {
  Flood(face, {from});
  int farthest = from;
  for (int t : face) {
    // Unreached triangles have infinite distance and would otherwise win.
    if (owner_[static_cast<std::size_t>(t)] < 0) continue;
    const double d = distance_[static_cast<std::size_t>(t)];
    const double best = distance_[static_cast<std::size_t>(farthest)];
    if (d > best || (d == best && t < farthest)) farthest = t;
  }
  return farthest;
}

// Dijkstra's algorithm with several sources; a step costs the distance between the two centroids.
void KorFaceRefiner::Flood(const std::vector<int>& face, const std::vector<int>& seeds) {
  for (int t : face) {
    member_[static_cast<std::size_t>(t)] = 1;
    owner_[static_cast<std::size_t>(t)] = -1;
    distance_[static_cast<std::size_t>(t)] = std::numeric_limits<double>::infinity();
  }
  std::priority_queue<FloodEntry, std::vector<FloodEntry>, std::greater<FloodEntry>> queue;
  for (std::size_t s = 0; s < seeds.size(); ++s) {
    distance_[static_cast<std::size_t>(seeds[s])] = 0.0;
    queue.emplace(0.0, seeds[s], static_cast<int>(s));
  }
  while (!queue.empty()) {
    const auto [d, t, seed] = queue.top();
    queue.pop();
    // Improved distances are queued again rather than updated in place. If a triangle was queued
    // at 5 and then at 3, the 3 pops first and settles it, and the 5 is dropped here.
    if (owner_[static_cast<std::size_t>(t)] >= 0) continue;
    owner_[static_cast<std::size_t>(t)] = seed;
    for (int k = 0; k < 3; ++k) {
      const int n = mesh_.Neighbour(t, k);
      if (n < 0 || member_[static_cast<std::size_t>(n)] == 0 || owner_[static_cast<std::size_t>(n)] >= 0) continue;
      const double next = d + Distance(mesh_.Centroid(t), mesh_.Centroid(n));
      if (next < distance_[static_cast<std::size_t>(n)]) {
        distance_[static_cast<std::size_t>(n)] = next;
        queue.emplace(next, n, seed);
      }
    }
  }
  // member_ must be all zero between calls, or a later flood would leak into this face. Clearing
  // just the face's entries keeps the cost to the face's size, not the mesh's.
  for (int t : face) member_[static_cast<std::size_t>(t)] = 0;
}
