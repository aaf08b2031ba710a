#pragma once

// Checks, independently of the face splitter, that a face assignment cuts a
// plain mesh into topological disks (or disks with holes) as a flattening
// sees them: each face's triangles glued by their vertex numbers. Free of
// gtest, so that benchmarks can use it too.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/PlainMeshes.h"

namespace korvis_test {

namespace face_check_detail {

using Edge = std::pair<int, int>;

inline Edge Key(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

inline int Corner(const PlainMesh& mesh, int t, int k) { return mesh.triangles[3 * static_cast<std::size_t>(t) + k]; }

// Triangles reachable from `start` among `allowed`, stepping over the given
// edges (each a list of its triangles).
inline std::set<int> Reach(int start, const std::map<Edge, std::vector<int>>& edges, const std::set<int>& allowed,
                           const PlainMesh& mesh, int throughVertex) {
  std::set<int> seen{start};
  std::vector<int> stack{start};
  while (!stack.empty()) {
    const int t = stack.back();
    stack.pop_back();
    for (int k = 0; k < 3; ++k) {
      const int a = Corner(mesh, t, k), b = Corner(mesh, t, (k + 1) % 3);
      if (throughVertex >= 0 && a != throughVertex && b != throughVertex) continue;
      for (int other : edges.at(Key(a, b))) {
        if (allowed.count(other) != 0 && seen.insert(other).second) stack.push_back(other);
      }
    }
  }
  return seen;
}

inline std::string CheckFace(const PlainMesh& mesh, int face, const std::vector<int>& triangles) {
  const std::string name = "face " + std::to_string(face) + ": ";
  std::map<Edge, std::vector<int>> edges;
  std::map<Edge, std::vector<int>> directions;  // first vertex of the edge in each triangle
  std::map<int, std::set<int>> fans;            // vertex -> its triangles in the face
  for (int t : triangles) {
    for (int k = 0; k < 3; ++k) {
      const int a = Corner(mesh, t, k), b = Corner(mesh, t, (k + 1) % 3);
      edges[Key(a, b)].push_back(t);
      directions[Key(a, b)].push_back(a);
      fans[a].insert(t);
    }
  }
  std::map<int, std::vector<Edge>> boundaryAt;
  int boundaryEdges = 0;
  for (const auto& [edge, list] : edges) {
    if (list.size() > 2) return name + "edge of " + std::to_string(list.size()) + " triangles";
    if (list.size() == 2 && directions[edge][0] == directions[edge][1]) return name + "opposite windings";
    if (list.size() == 2 && !mesh.seams.empty()) {
      // Both ends must carry equal seam ids in the two triangles.
      for (int end : {edge.first, edge.second}) {
        std::set<int> ids;
        for (int t : list) {
          for (int k = 0; k < 3; ++k) {
            if (Corner(mesh, t, k) == end) ids.insert(mesh.seams[3 * static_cast<std::size_t>(t) + k]);
          }
        }
        if (ids.size() > 1) return name + "a seam runs inside";
      }
    }
    if (list.size() == 1) {
      ++boundaryEdges;
      boundaryAt[edge.first].push_back(edge);
      boundaryAt[edge.second].push_back(edge);
    }
  }
  const std::set<int> all(triangles.begin(), triangles.end());
  if (Reach(triangles.front(), edges, all, mesh, -1).size() != all.size()) return name + "not connected";
  for (const auto& [vertex, fan] : fans) {
    if (Reach(*fan.begin(), edges, fan, mesh, vertex).size() != fan.size()) {
      return name + "two fans meet at vertex " + std::to_string(vertex);
    }
  }
  // Walk the boundary loops; with manifold fans each boundary vertex has two
  // boundary edges.
  std::set<Edge> walked;
  int loops = 0;
  for (const auto& [vertex, list] : boundaryAt) {
    if (list.size() != 2) return name + "boundary vertex with " + std::to_string(list.size()) + " boundary edges";
  }
  for (const auto& [vertex, list] : boundaryAt) {
    if (walked.count(list[0]) != 0) continue;
    ++loops;
    int at = vertex;
    Edge edge = list[0];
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
    return name + "Euler characteristic " + std::to_string(euler) + " with " + std::to_string(loops) + " boundary loops";
  }
  return {};
}

}  // namespace face_check_detail

// Empty when faceOf gives every triangle a face id in 0..faceCount-1 (-1
// only for a triangle that names a vertex twice), no face is empty, and
// every face is a connected, edge- and vertex-manifold, consistently wound
// disk with holes allowed, with no seam inside. Otherwise the first problem.
inline std::string FaceProblems(const PlainMesh& mesh, const std::vector<int>& faceOf, int faceCount) {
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
