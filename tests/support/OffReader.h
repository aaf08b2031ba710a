#pragma once

// Reads triangle meshes in the OFF format (also COFF: colours after each
// vertex are skipped). Polygons with more than three corners are split into
// fans. For tests only: a malformed file gives an empty mesh.

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TestSurfaces.h"

namespace korvis_test {

namespace off_detail {
// The next line that is neither empty nor a comment.
inline bool NextLine(std::istream& in, std::string& line) {
  while (std::getline(in, line)) {
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    if (line.find_first_not_of(" \t\r") != std::string::npos) return true;
  }
  return false;
}
}  // namespace off_detail

inline TestMesh ReadOff(const std::string& path) {
  TestMesh mesh;
  mesh.name = path.substr(path.find_last_of('/') + 1);
  std::ifstream in(path);
  std::string line;
  if (!off_detail::NextLine(in, line)) return {};
  std::istringstream header(line);
  std::string keyword;
  header >> keyword;
  if (keyword.find("OFF") == std::string::npos) return {};
  long vertices = -1, faces = -1, edges = 0;
  if (!(header >> vertices)) {
    if (!off_detail::NextLine(in, line)) return {};
    std::istringstream counts(line);
    counts >> vertices >> faces >> edges;
  } else {
    header >> faces >> edges;
  }
  if (vertices < 0 || faces < 0) return {};
  for (long v = 0; v < vertices; ++v) {
    double p[3];
    if (!off_detail::NextLine(in, line)) return {};
    std::istringstream row(line);
    if (!(row >> p[0] >> p[1] >> p[2])) return {};
    mesh.coords.insert(mesh.coords.end(), p, p + 3);
  }
  for (long f = 0; f < faces; ++f) {
    if (!off_detail::NextLine(in, line)) return {};
    std::istringstream row(line);
    int corners = 0;
    if (!(row >> corners) || corners < 3) return {};
    std::vector<int> polygon(static_cast<std::size_t>(corners));
    for (int& c : polygon)
      if (!(row >> c)) return {};
    for (int k = 1; k + 1 < corners; ++k)
      mesh.triangles.insert(mesh.triangles.end(), {polygon[0], polygon[k], polygon[k + 1]});
  }
  return mesh;
}

}  // namespace korvis_test
