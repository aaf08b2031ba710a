#pragma once

// Helpers of the tool's tests: a scratch directory, small files written on
// the fly, and readers that check what the tool wrote (OBJ, PNG header).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kortool_test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korunwrap-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

  // Every regular file below the directory, as paths relative to it.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    std::error_code error;  // a link loop is no file
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_))
      if (entry.is_regular_file(error)) files.push_back(entry.path().lexically_relative(path_).string());
    return files;
  }

 private:
  std::filesystem::path path_;
};

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What an OBJ holds, as the tool writes it.
struct ObjContents {
  std::vector<float> positions;  // 3 per v
  std::vector<float> uvs;        // 2 per vt
  std::vector<float> normals;    // 3 per vn
  // Per group ("g name", the name the rest of the line): the v/vt numbers
  // (1-based) its faces use.
  std::map<std::string, std::vector<long long>> groupCorners;
  std::vector<std::string> groupOrder;
  std::vector<std::string> materialLibraries;
  long long faces = 0;
  bool cornersMatch = true;  // every corner names the same v, vt and vn
};

inline ObjContents ReadObj(const std::string& path) {
  ObjContents obj;
  std::ifstream in(path);
  std::string group;
  for (std::string line; std::getline(in, line);) {
    std::istringstream tokens(line);
    std::string keyword;
    tokens >> keyword;
    float x = 0, y = 0, z = 0;
    if (keyword == "v" && tokens >> x >> y >> z) obj.positions.insert(obj.positions.end(), {x, y, z});
    if (keyword == "vt" && tokens >> x >> y) obj.uvs.insert(obj.uvs.end(), {x, y});
    if (keyword == "vn" && tokens >> x >> y >> z) obj.normals.insert(obj.normals.end(), {x, y, z});
    if (keyword == "mtllib") {
      std::string name;
      tokens >> name;
      obj.materialLibraries.push_back(name);
    }
    if (keyword == "g") {
      std::getline(tokens >> std::ws, group);
      obj.groupOrder.push_back(group);
    }
    if (keyword == "f") {
      ++obj.faces;
      for (std::string corner; tokens >> corner;) {
        long long v = 0, t = 0, n = 0;
        char slash = 0;
        std::istringstream parts(corner);
        parts >> v >> slash >> t >> slash >> n;
        if (v != t || v != n) obj.cornersMatch = false;
        obj.groupCorners[group].push_back(t);
      }
    }
  }
  return obj;
}

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct RunResult {
  int exitCode = -1;
  std::string stderrText;
  std::string stdoutText;
};

// Runs `executable` with `arguments` in `directory` ("" for here), its
// output kept in files of `scratch`; exit code -1 when it did not exit (a
// signal ended it).
inline RunResult RunExecutable(const std::string& executable, const std::vector<std::string>& arguments,
                               const ScratchDirectory& scratch, const std::string& directory = "") {
  std::string command = (directory.empty() ? "" : "cd " + Quote(directory) + " && ") + Quote(executable);
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  const std::string err = scratch / "stderr.txt", out = scratch / "stdout.txt";
  command += " >" + Quote(out) + " 2>" + Quote(err);
  const int status = std::system(command.c_str());
  RunResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.stderrText = ReadBytes(err);
  result.stdoutText = ReadBytes(out);
  return result;
}

// A chart's rectangle in texture space.
struct UvBox {
  double lo[2] = {1e300, 1e300};
  double hi[2] = {-1e300, -1e300};
};

inline std::vector<UvBox> GroupBoxes(const ObjContents& obj) {
  std::vector<UvBox> boxes;
  for (const std::string& group : obj.groupOrder) {
    UvBox box;
    for (long long t : obj.groupCorners.at(group))
      for (int k = 0; k < 2; ++k) {
        const double value = obj.uvs[static_cast<std::size_t>(2 * (t - 1) + k)];
        box.lo[k] = std::min(box.lo[k], value);
        box.hi[k] = std::max(box.hi[k], value);
      }
    boxes.push_back(box);
  }
  return boxes;
}

// Whether two rectangles share interior, beyond a rounding slack.
inline bool Overlap(const UvBox& a, const UvBox& b, double slack) {
  for (int k = 0; k < 2; ++k)
    if (a.hi[k] <= b.lo[k] + slack || b.hi[k] <= a.lo[k] + slack) return false;
  return true;
}

// Twice the signed area of a triangle of (u, v) points.
inline double TwiceArea(const double* a, const double* b, const double* c) {
  return (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
}

// Whether two triangles' interiors share area: no edge line of either
// separates them. Charts that touch (no spacing) may cross by the rounding
// of their coordinates: a vertex within `slack` of the line still counts as
// on it.
inline bool TrianglesOverlap(const double* const p[3], const double* const q[3], double slack = 1e-6) {
  for (const double* const* shape : {p, q})
    for (int k = 0; k < 3; ++k) {
      const double* a = shape[k];
      const double* b = shape[(k + 1) % 3];
      const double* c = shape[(k + 2) % 3];
      const double side = TwiceArea(a, b, c) > 0 ? 1.0 : -1.0;
      const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
      const double* const* other = shape == p ? q : p;
      bool separates = true;
      for (int j = 0; j < 3 && separates; ++j) separates = side * TwiceArea(a, b, other[j]) <= slack * length;
      if (separates) return false;
    }
  return true;
}

// Pairs of the file's triangles whose (u, v) images overlap, within a chart
// or between two; triangles without area in (u, v) are skipped.
inline long long OverlappingTrianglePairs(const ObjContents& obj) {
  std::vector<std::array<const double*, 3>> triangles;
  std::vector<double> uv(obj.uvs.begin(), obj.uvs.end());
  std::vector<long long> corners;
  for (const std::string& group : obj.groupOrder) {
    const std::vector<long long>& list = obj.groupCorners.at(group);
    corners.insert(corners.end(), list.begin(), list.end());
  }
  for (std::size_t c = 0; c + 2 < corners.size(); c += 3) {
    std::array<const double*, 3> t{};
    for (int k = 0; k < 3; ++k) t[k] = &uv[2 * static_cast<std::size_t>(corners[c + k] - 1)];
    if (TwiceArea(t[0], t[1], t[2]) != 0.0) triangles.push_back(t);
  }
  // A grid over the unit square; a pair is tested in the cell of the lower
  // corner of its boxes' intersection only.
  constexpr int kCells = 128;
  const auto cell = [](double value) { return std::clamp(static_cast<int>(value * kCells), 0, kCells - 1); };
  std::vector<std::array<double, 4>> boxes;
  std::vector<std::vector<std::size_t>> grid(kCells * kCells);
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    std::array<double, 4> box{1e300, 1e300, -1e300, -1e300};
    for (const double* p : triangles[t])
      box = {std::min(box[0], p[0]), std::min(box[1], p[1]), std::max(box[2], p[0]), std::max(box[3], p[1])};
    boxes.push_back(box);
    for (int y = cell(box[1]); y <= cell(box[3]); ++y)
      for (int x = cell(box[0]); x <= cell(box[2]); ++x) grid[static_cast<std::size_t>(y * kCells + x)].push_back(t);
  }
  long long pairs = 0;
  for (int y = 0; y < kCells; ++y)
    for (int x = 0; x < kCells; ++x) {
      const std::vector<std::size_t>& here = grid[static_cast<std::size_t>(y * kCells + x)];
      for (std::size_t i = 0; i < here.size(); ++i)
        for (std::size_t j = i + 1; j < here.size(); ++j) {
          const std::array<double, 4>& a = boxes[here[i]];
          const std::array<double, 4>& b = boxes[here[j]];
          if (a[2] <= b[0] || b[2] <= a[0] || a[3] <= b[1] || b[3] <= a[1]) continue;
          if (cell(std::max(a[0], b[0])) != x || cell(std::max(a[1], b[1])) != y) continue;
          if (TrianglesOverlap(triangles[here[i]].data(), triangles[here[j]].data())) ++pairs;
        }
    }
  return pairs;
}

// The charts' area in (u, v): the sum of the triangles' unsigned areas.
inline double UvArea(const ObjContents& obj) {
  double twice = 0.0;
  for (const auto& [group, corners] : obj.groupCorners)
    for (std::size_t c = 0; c + 2 < corners.size(); c += 3) {
      const double* p[3];
      std::array<std::array<double, 2>, 3> points{};
      for (int k = 0; k < 3; ++k) {
        const auto at = 2 * static_cast<std::size_t>(corners[c + k] - 1);
        points[k] = {obj.uvs[at], obj.uvs[at + 1]};
        p[k] = points[k].data();
      }
      twice += std::fabs(TwiceArea(p[0], p[1], p[2]));
    }
  return 0.5 * twice;
}

// Width and height from a PNG's IHDR chunk; 0, 0 when it is not a PNG.
inline std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  const auto be32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
  };
  return {be32(16), be32(20)};
}

}  // namespace kortool_test
