#pragma once

// Checks, independently of the face splitter, that a face assignment cuts a
// plain mesh into topological disks (or disks with holes) as a flattening
// sees them: each face's triangles glued by their vertex numbers. Free of
// gtest, so that benchmarks can use it too.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tests/support/PlainMeshes.h"

namespace korvis_test {

namespace face_check_detail {

inline int Corner(const TestMesh& mesh, int t, int k) { return mesh.triangles[3 * static_cast<std::size_t>(t) + k]; }

// The face's triangles on one edge, with the vertex each starts the edge at.
struct EdgeUse {
  int count = 0;
  int triangles[2] = {-1, -1};
  int from[2] = {-1, -1};
};

using EdgeKey = std::pair<int, int>;

struct EdgeKeyHash {
  std::size_t operator()(const EdgeKey& key) const {
    return std::hash<long long>()((static_cast<long long>(key.first) << 32) ^ static_cast<long long>(key.second));
  }
};

using EdgeMap = std::unordered_map<EdgeKey, EdgeUse, EdgeKeyHash>;

inline EdgeKey Key(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

// Number of triangles of `allowed` (ascending) reachable from its first one
// over shared edges; with throughVertex >= 0 only over edges that end at that
// vertex.
inline std::size_t Reach(const std::vector<int>& allowed, const EdgeMap& edges, const TestMesh& mesh,
                         int throughVertex) {
  std::vector<char> seen(allowed.size(), 0);
  seen[0] = 1;
  std::size_t count = 1;
  std::vector<int> stack{allowed.front()};
  while (!stack.empty()) {
    const int t = stack.back();
    stack.pop_back();
    for (int k = 0; k < 3; ++k) {
      const int a = Corner(mesh, t, k), b = Corner(mesh, t, (k + 1) % 3);
      if (throughVertex >= 0 && a != throughVertex && b != throughVertex) continue;
      const EdgeUse& use = edges.at(Key(a, b));
      for (int i = 0; i < use.count && i < 2; ++i) {
        const auto slot = std::lower_bound(allowed.begin(), allowed.end(), use.triangles[i]);
        if (slot == allowed.end() || *slot != use.triangles[i]) continue;
        char& mark = seen[static_cast<std::size_t>(slot - allowed.begin())];
        if (mark == 0) {
          mark = 1;
          ++count;
          stack.push_back(use.triangles[i]);
        }
      }
    }
  }
  return count;
}

// Both ends of a shared edge must carry equal seam ids in its two triangles.
inline bool SeamInside(const TestMesh& mesh, const EdgeKey& edge, const EdgeUse& use) {
  for (int end : {edge.first, edge.second}) {
    int ids[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      for (int k = 0; k < 3; ++k) {
        if (Corner(mesh, use.triangles[i], k) == end)
          ids[i] = mesh.seams[3 * static_cast<std::size_t>(use.triangles[i]) + k];
      }
    }
    if (ids[0] != ids[1]) return true;
  }
  return false;
}

inline std::string CheckFace(const TestMesh& mesh, int face, const std::vector<int>& triangles) {
  const std::string name = "face " + std::to_string(face) + ": ";
  EdgeMap edges;
  std::map<int, std::vector<int>> fans;  // vertex -> its triangles in the face
  for (int t : triangles) {
    for (int k = 0; k < 3; ++k) {
      const int a = Corner(mesh, t, k), b = Corner(mesh, t, (k + 1) % 3);
      EdgeUse& use = edges[Key(a, b)];
      if (use.count < 2) {
        use.triangles[use.count] = t;
        use.from[use.count] = a;
      }
      ++use.count;
      fans[a].push_back(t);
    }
  }
  std::map<int, std::vector<EdgeKey>> boundaryAt;
  int boundaryEdges = 0;
  for (const auto& [edge, use] : edges) {
    if (use.count > 2) return name + "edge of " + std::to_string(use.count) + " triangles";
    if (use.count == 2 && use.from[0] == use.from[1]) return name + "opposite windings";
    if (use.count == 2 && !mesh.seams.empty() && SeamInside(mesh, edge, use)) return name + "a seam runs inside";
    if (use.count == 1) {
      ++boundaryEdges;
      boundaryAt[edge.first].push_back(edge);
      boundaryAt[edge.second].push_back(edge);
    }
  }
  if (Reach(triangles, edges, mesh, -1) != triangles.size()) return name + "not connected";
  if (!mesh.seams.empty()) {
    // Corners of one vertex agree on their seam id, so the face keeps its
    // shape when built from the file's own vertices.
    std::map<int, int> seamOfVertex;
    for (int t : triangles) {
      for (int k = 0; k < 3; ++k) {
        const int id = mesh.seams[3 * static_cast<std::size_t>(t) + k];
        if (seamOfVertex.emplace(Corner(mesh, t, k), id).first->second != id) {
          return name + "two seam ids at vertex " + std::to_string(Corner(mesh, t, k));
        }
      }
    }
  }
  for (const auto& [vertex, fan] : fans) {
    if (Reach(fan, edges, mesh, vertex) != fan.size())
      return name + "two fans meet at vertex " + std::to_string(vertex);
  }
  // Walk the boundary loops; with manifold fans each boundary vertex has two
  // boundary edges.
  for (const auto& [vertex, list] : boundaryAt) {
    if (list.size() != 2) return name + "boundary vertex with " + std::to_string(list.size()) + " boundary edges";
  }
  std::set<EdgeKey> walked;
  int loops = 0;
  for (const auto& [vertex, list] : boundaryAt) {
    if (walked.count(list[0]) != 0) continue;
    ++loops;
    int at = vertex;
    EdgeKey edge = list[0];
    while (walked.insert(edge).second) {
      at = edge.first == at ? edge.second : edge.first;
      const auto& next = boundaryAt[at];
      edge = walked.count(next[0]) == 0 ? next[0] : next[1];
    }
  }
  if (static_cast<int>(walked.size()) != boundaryEdges) return name + "boundary walk missed edges";
  const int euler = static_cast<int>(fans.size()) - static_cast<int>(edges.size()) + static_cast<int>(triangles.size());
  if (loops < 1) return name + "closed";
  if (euler != 2 - loops) {
    return name + "Euler characteristic " + std::to_string(euler) + " with " + std::to_string(loops) +
           " boundary loops";
  }
  return {};
}

}  // namespace face_check_detail

// Empty when faceOf gives every triangle a face id in 0..faceCount-1 (-1
// only for a triangle that names a vertex twice), no face is empty, and
// every face is a connected, edge- and vertex-manifold, consistently wound
// disk with holes allowed, with no seam inside. Otherwise the first problem.
inline std::string FaceProblems(const TestMesh& mesh, const std::vector<int>& faceOf, int faceCount) {
  if (static_cast<int>(faceOf.size()) != mesh.TriangleCount()) return "one face id per triangle expected";
  std::vector<std::vector<int>> faces(static_cast<std::size_t>(std::max(faceCount, 0)));
  for (int t = 0; t < mesh.TriangleCount(); ++t) {
    const int a = face_check_detail::Corner(mesh, t, 0), b = face_check_detail::Corner(mesh, t, 1),
              c = face_check_detail::Corner(mesh, t, 2);
    const bool degenerate = a == b || b == c || a == c;
    const int face = faceOf[static_cast<std::size_t>(t)];
    if (degenerate != (face == -1)) return "triangle " + std::to_string(t) + " has face " + std::to_string(face);
    if (face < -1 || face >= faceCount) return "triangle " + std::to_string(t) + " has face id out of range";
    if (face >= 0) faces[static_cast<std::size_t>(face)].push_back(t);
  }
  for (int f = 0; f < faceCount; ++f) {
    if (faces[static_cast<std::size_t>(f)].empty()) return "face " + std::to_string(f) + " is empty";
    std::string problem = face_check_detail::CheckFace(mesh, f, faces[static_cast<std::size_t>(f)]);
    if (!problem.empty()) return problem;
  }
  return {};
}

}  // namespace korvis_test
