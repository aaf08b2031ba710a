#include "tools/faces/KorChartExtender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A face in local numbers with the triangle across each edge found from the
// vertex pairs.
struct LocalFace {
  std::vector<int> triangles;
  std::vector<int> neighbours;
  std::vector<double> coords;

  KorChartExtender::Face View() const { return {triangles, neighbours, coords}; }
  int VertexCount() const { return static_cast<int>(coords.size() / 3); }

  void Link() {
    std::map<std::pair<int, int>, int> slotOf;
    neighbours.assign(triangles.size(), -1);
    for (std::size_t slot = 0; slot < triangles.size(); ++slot) {
      const int a = triangles[slot], b = triangles[slot - slot % 3 + (slot + 1) % 3];
      const auto across = slotOf.find({b, a});
      if (across != slotOf.end()) {
        neighbours[slot] = across->second / 3;
        neighbours[static_cast<std::size_t>(across->second)] = static_cast<int>(slot / 3);
      } else {
        slotOf[{a, b}] = static_cast<int>(slot);
      }
    }
  }
};

// A rows x columns grid of unit squares bent by `height` (z of x, y), two
// counter-clockwise triangles per square.
LocalFace Grid(int rows, int columns, const std::function<double(double, double)>& height) {
  LocalFace face;
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) face.coords.insert(face.coords.end(), {double(c), double(r), height(c, r)});
  auto at = [&](int r, int c) { return r * (columns + 1) + c; };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      face.triangles.insert(face.triangles.end(), {at(r, c), at(r, c + 1), at(r + 1, c + 1)});
      face.triangles.insert(face.triangles.end(), {at(r, c), at(r + 1, c + 1), at(r + 1, c)});
    }
  }
  face.Link();
  return face;
}

// The chart to hold: x, y of every vertex (exact on a flat grid), mirrored
// on request; vertices with x above `heldUpTo` free, and the triangles that
// reach one added.
struct HeldChart {
  std::vector<double> uv;
  std::vector<char> free;
  std::vector<int> added;
};

HeldChart HoldUpTo(const LocalFace& face, double heldUpTo, bool mirrored = false) {
  HeldChart setup;
  for (int v = 0; v < face.VertexCount(); ++v) {
    const double x = face.coords[3 * std::size_t(v)], y = face.coords[3 * std::size_t(v) + 1];
    setup.uv.insert(setup.uv.end(), {x, mirrored ? -y : y});
    setup.free.push_back(x > heldUpTo ? 1 : 0);
  }
  for (std::size_t t = 0; 3 * t < face.triangles.size(); ++t) {
    bool reaches = false;
    for (int k = 0; k < 3; ++k) reaches = reaches || setup.free[std::size_t(face.triangles[3 * t + k])] != 0;
    if (reaches) setup.added.push_back(static_cast<int>(t));
  }
  return setup;
}

double Flat(double, double) { return 0.0; }

TEST(KorChartExtenderTest, PlacesAFlatStripWhereItLiesAndKeepsAMirroredChartsTurn) {
  const LocalFace face = Grid(4, 6, Flat);
  for (bool mirrored : {false, true}) {
    HeldChart setup = HoldUpTo(face, 4.5, mirrored);
    ASSERT_TRUE(KorChartExtender::Extend(face.View(), setup.free, setup.added, setup.uv)) << mirrored;
    for (int v = 0; v < face.VertexCount(); ++v) {
      const double y = face.coords[3 * std::size_t(v) + 1];
      EXPECT_NEAR(setup.uv[2 * std::size_t(v)], face.coords[3 * std::size_t(v)], 1e-9) << v;
      EXPECT_NEAR(setup.uv[2 * std::size_t(v) + 1], mirrored ? -y : y, 1e-9) << v;
    }
  }
}

TEST(KorChartExtenderTest, FlattensACurvedStripBesideItsChart) {
  // A quarter turn of a prism of radius 3 round the y axis, held on its
  // first two thirds by its exact unrolling: columns a chord apart.
  LocalFace face = Grid(3, 6, Flat);
  for (int v = 0; v < face.VertexCount(); ++v) {
    const double angle = face.coords[3 * std::size_t(v)] / 6.0 * 0.5 * kPi;
    face.coords[3 * std::size_t(v)] = 3.0 * std::sin(angle);
    face.coords[3 * std::size_t(v) + 2] = 3.0 * (1.0 - std::cos(angle));
  }
  HeldChart setup = HoldUpTo(Grid(3, 6, Flat), 3.5);
  const double chord = 6.0 * std::sin(kPi / 24.0);
  for (std::size_t v = 0; v < setup.uv.size() / 2; ++v) setup.uv[2 * v] *= chord;
  ASSERT_TRUE(KorChartExtender::Extend(face.View(), setup.free, setup.added, setup.uv));
  for (std::size_t v = 0; v < setup.uv.size() / 2; ++v) {
    EXPECT_NEAR(setup.uv[2 * v], chord * double(v % 7), 1e-9) << v;
    EXPECT_NEAR(setup.uv[2 * v + 1], double(v / 7), 1e-9) << v;
  }
}

TEST(KorChartExtenderTest, RefusesWhatCannotLieBesideTheHeldChart) {
  struct Case {
    const char* name;
    std::function<void(LocalFace&, HeldChart&)> spoil;
  };
  const Case cases[] = {
      // An added triangle without area.
      {"flat triangle",
       [](LocalFace& face, HeldChart&) {
         face.coords[3 * 6 + 0] = 5.0;
         face.coords[3 * 6 + 1] = 0.0;
       }},
      // Every triangle added: no chart to hold.
      {"nothing held", [](LocalFace& face, HeldChart& setup) { setup = HoldUpTo(face, -1.0); }},
      {"more free vertices than placed at most",
       [](LocalFace& face, HeldChart& setup) {
         face = Grid(30, 30, Flat);
         setup = HoldUpTo(face, 0.5);
       }},
  };
  for (const Case& c : cases) {
    LocalFace face = Grid(2, 6, Flat);
    HeldChart setup = HoldUpTo(face, 4.5);
    c.spoil(face, setup);
    EXPECT_FALSE(KorChartExtender::Extend(face.View(), setup.free, setup.added, setup.uv)) << c.name;
  }
}

TEST(KorChartExtenderTest, RefusesAFanThatWrapsPastAFullTurn) {
  // Eight triangles of 60 degrees round a centre close a saddle of 480
  // degrees; five held in the plane leave 180 degrees for three.
  LocalFace face;
  face.coords = {0.0, 0.0, 0.0};
  for (int k = 0; k < 8; ++k) {
    const double angle = k * kPi / 3.0;
    face.coords.insert(face.coords.end(), {std::cos(angle), std::sin(angle), 0.3 * (k % 2)});
  }
  for (int k = 0; k < 8; ++k) face.triangles.insert(face.triangles.end(), {0, 1 + k, 1 + (k + 1) % 8});
  face.Link();
  HeldChart setup;
  for (int v = 0; v < face.VertexCount(); ++v) {
    const double angle = (v - 1) * kPi / 3.0;
    const bool held = v == 0 || v <= 6;
    setup.uv.insert(setup.uv.end(), {v == 0 ? 0.0 : std::cos(angle), v == 0 ? 0.0 : std::sin(angle)});
    setup.free.push_back(held ? 0 : 1);
  }
  setup.added = {5, 6, 7};
  EXPECT_FALSE(KorChartExtender::Extend(face.View(), setup.free, setup.added, setup.uv));
}

}  // namespace
