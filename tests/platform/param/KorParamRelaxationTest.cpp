#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/param/KorParamConformalMap_internal.h"
#include "platform/param/KorParamEmbedding_internal.h"
#include "platform/param/KorParamQuality.h"
#include "platform/param/KorParamRelaxation_internal.h"
#include "platform/param/KorParamValidity_internal.h"
#include "tests/support/TestSurfaces.h"

namespace {

using korvis_test::TestMesh;
using Energy = KorParamRelaxation::Energy;

KorParamQuality Measure(const KorParamMesh::Component& part, const std::vector<double>& uv) {
  return KorParamQuality(part.coords.data(), part.triangles.data(), part.TriangleCount(), uv.data(),
                         part.VertexCount());
}

bool IsValid(const KorParamMesh::Component& part, const std::vector<double>& uv) {
  return KorParamValidity(uv, part.triangles, &part.boundaryLoops).IsValid();
}

// From the circle embedding, relaxing must lower the energy and the
// distortion and keep the flattening valid.
class RelaxedSurface : public ::testing::TestWithParam<TestMesh> {};

TEST_P(RelaxedSurface, StaysValidAndLowersDistortion) {
  const TestMesh& mesh = GetParam();
  const KorParamMesh cleaned(mesh.triangles, mesh.TriangleCount(), mesh.coords, mesh.VertexCount());
  const auto& part = cleaned.Components().front();
  const KorParamEmbedding start(part);
  ASSERT_TRUE(start.Succeeded());
  const KorParamRelaxation relaxed(part, start.UV());
  EXPECT_GT(relaxed.Steps(), 0);
  EXPECT_LT(relaxed.FinalEnergy(), relaxed.InitialEnergy());
  EXPECT_TRUE(KorParamValidity(relaxed.UV(), part.triangles).IsValid());
  EXPECT_LT(Measure(part, relaxed.UV()).GetAreaDistortion(), Measure(part, start.UV()).GetAreaDistortion());
}

INSTANTIATE_TEST_SUITE_P(Surfaces, RelaxedSurface,
                         ::testing::Values(korvis_test::Hemisphere(12), korvis_test::PlanarPatchWithHoles(12),
                                           korvis_test::GradedDome(12)),
                         [](const auto& info) { return info.param.name; });

// Both energies, and MIPS raised to a power, from the embedding and from
// random valid starts near it, on surfaces with holes, a band, slivers and
// uneven triangles: the result is valid (no flip, no overlap, the holes
// still open), no step raises the energy, and angles get better.
struct StartCase {
  std::string name;
  TestMesh mesh;
  Energy energy;
  double exponent;
  double jitter;  // of interior vertices, in units of their shortest edge; 0: the embedding itself
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class RelaxationStart : public ::testing::TestWithParam<StartCase> {
 protected:
  // The embedding with each interior vertex moved at random, kept only where
  // it leaves the flattening valid.
  static std::vector<double> Start(const KorParamMesh::Component& part, double jitter) {
    std::vector<double> uv = KorParamEmbedding(part).UV();
    if (jitter == 0.0) return uv;
    std::vector<char> onBoundary(static_cast<std::size_t>(part.VertexCount()), 0);
    for (const auto& loop : part.boundaryLoops)
      for (int v : loop) onBoundary[v] = 1;
    std::vector<double> shortest(static_cast<std::size_t>(part.VertexCount()), HUGE_VAL);
    for (std::size_t t = 0; t < part.triangles.size(); ++t) {
      const int a = part.triangles[t], b = part.triangles[3 * (t / 3) + (t + 1) % 3];
      const double length = std::hypot(uv[2 * a] - uv[2 * b], uv[2 * a + 1] - uv[2 * b + 1]);
      shortest[a] = std::min(shortest[a], length);
      shortest[b] = std::min(shortest[b], length);
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<double> offset(-jitter, jitter);
    for (int v = 0; v < part.VertexCount(); ++v) {
      if (onBoundary[v]) continue;
      const double du = offset(random) * shortest[v], dv = offset(random) * shortest[v];
      uv[2 * v] += du;
      uv[2 * v + 1] += dv;
      if (!IsValid(part, uv)) {
        uv[2 * v] -= du;
        uv[2 * v + 1] -= dv;
      }
    }
    return uv;
  }
};

TEST_P(RelaxationStart, StaysValidAndNeverRaisesTheEnergy) {
  const StartCase& c = GetParam();
  const KorParamMesh cleaned(c.mesh.triangles, c.mesh.TriangleCount(), c.mesh.coords, c.mesh.VertexCount());
  const auto& part = cleaned.Components().front();
  const std::vector<double> start = Start(part, c.jitter);
  ASSERT_TRUE(IsValid(part, start));
  KorParamRelaxation::Options options;
  options.energy = c.energy;
  options.exponent = c.exponent;
  // A run of k + 1 steps continues the run of k: its energy is never higher.
  double previous = HUGE_VAL;
  for (int steps : {0, 1, 2, 3, 5, 8, 13, 100}) {
    options.iterations = steps;
    const KorParamRelaxation relaxed(part, start, options);
    EXPECT_TRUE(IsValid(part, relaxed.UV())) << steps << " steps";
    EXPECT_LE(relaxed.FinalEnergy(), relaxed.InitialEnergy()) << steps << " steps";
    EXPECT_LE(relaxed.FinalEnergy(), previous) << steps << " steps";
    previous = relaxed.FinalEnergy();
  }
  // The power trades the mean for the worst triangle.
  const KorParamRelaxation relaxed(part, start, options);
  const KorParamQuality before = Measure(part, start), after = Measure(part, relaxed.UV());
  if (c.exponent == 1.0)
    EXPECT_LT(after.GetMeanAngleDistortion(), before.GetMeanAngleDistortion());
  else
    EXPECT_LT(after.GetMaxAngleDistortion(), before.GetMaxAngleDistortion());
}

std::vector<StartCase> StartCases() {
  std::vector<StartCase> cases;
  const struct {
    const char* name;
    Energy energy;
    double exponent;
  } energies[] = {{"mips", Energy::Mips, 1.0},
                  {"dirichlet", Energy::SymmetricDirichlet, 1.0},
                  {"mips_to_the_4th", Energy::Mips, 4.0}};
  const TestMesh meshes[] = {korvis_test::PlanarPatchWithHoles(12), korvis_test::Annulus(24, 4),
                             korvis_test::SliverStrip(1e-6), korvis_test::GradedDome(10), korvis_test::Saddle(10)};
  for (const auto& e : energies)
    for (const TestMesh& mesh : meshes)
      for (double jitter : {0.0, 0.3})
        cases.push_back(
            {mesh.name + "_" + e.name + (jitter > 0.0 ? "_jittered" : ""), mesh, e.energy, e.exponent, jitter});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Starts, RelaxationStart, ::testing::ValuesIn(StartCases()),
                         [](const auto& info) { return info.param.name; });

// A developable face's conformal chart is already a similarity: relaxing
// it toward better angles must leave it one.
class DevelopableChart : public ::testing::TestWithParam<TestMesh> {};

TEST_P(DevelopableChart, StaysAtDistortionOne) {
  const TestMesh& mesh = GetParam();
  const KorParamMesh cleaned(mesh.triangles, mesh.TriangleCount(), mesh.coords, mesh.VertexCount());
  const auto& part = cleaned.Components().front();
  const KorParamConformalMap map(part);
  ASSERT_TRUE(map.Succeeded());
  std::vector<double> uv = map.UV();
  if (Measure(part, uv).GetFlippedTriangles() > 0)
    for (std::size_t i = 1; i < uv.size(); i += 2) uv[i] = -uv[i];
  KorParamRelaxation::Options options;
  options.energy = Energy::Mips;
  options.iterations = 100;
  const KorParamRelaxation relaxed(part, uv, options);
  const KorParamQuality q = Measure(part, relaxed.UV());
  EXPECT_LE(q.GetMaxAngleDistortion(), 1.0 + 1e-6);
  EXPECT_EQ(q.GetFlippedTriangles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, DevelopableChart,
                         ::testing::Values(korvis_test::CylinderStrip(), korvis_test::ConePatch(),
                                           korvis_test::PlanarPatchWithHoles(), korvis_test::FilletStrip()),
                         [](const auto& info) { return info.param.name; });

// A strip of two point rows zipped together, of length 1 and height
// `height`, bent around a cylinder: the lower row is graded toward one end
// by `ratio` per point, down to micro triangles there: every vertex lies on
// the boundary and the graded end holds sub-degree slivers.
TestMesh GradedStrip(const std::string& name, int lower, double ratio, int upper, double height) {
  TestMesh mesh;
  mesh.name = name;
  const auto at = [&](double s, double z) {
    mesh.coords.insert(mesh.coords.end(), {3.0 * std::cos(s), 3.0 * std::sin(s), z});
  };
  // Gaps growing by 1 / ratio from the graded end, scaled to length 1.
  std::vector<double> gaps(static_cast<std::size_t>(lower));
  double gap = std::pow(ratio, lower - 1), sum = 0.0;
  for (double& g : gaps) {
    g = gap;
    sum += gap;
    gap /= ratio;
  }
  std::vector<double> xs = {0.0};
  for (double g : gaps) xs.push_back(xs.back() + g / sum);
  for (double x : xs) at(x, 0.0);
  const int top = mesh.VertexCount();
  for (int j = 0; j <= upper; ++j) at(static_cast<double>(j) / upper, height);
  int i = 0, j = 0;
  while (i < lower || j < upper) {
    const double xi = i < lower ? xs[i + 1] : 2.0, xj = j < upper ? static_cast<double>(j + 1) / upper : 2.0;
    if (xi <= xj) {
      mesh.triangles.insert(mesh.triangles.end(), {i, i + 1, top + j});
      ++i;
    } else {
      mesh.triangles.insert(mesh.triangles.end(), {i, top + j + 1, top + j});
      ++j;
    }
  }
  return mesh;
}

// From the embedding, a strip graded down to micro slivers at one end: the
// steps are cut short just before a flip; with the weights kept over a few
// steps the relaxation must still get past the slivers.
TEST(SliverStart, KeptWeightsGetPastTheSlivers) {
  const TestMesh mesh = GradedStrip("graded_strip", 40, 0.7, 40, 0.01);
  const KorParamMesh cleaned(mesh.triangles, mesh.TriangleCount(), mesh.coords, mesh.VertexCount());
  const auto& part = cleaned.Components().front();
  const KorParamEmbedding start(part);
  ASSERT_TRUE(start.Succeeded());
  ASSERT_GT(Measure(part, start.UV()).GetMaxAngleDistortion(), 1e5);
  KorParamRelaxation::Options options;
  options.energy = Energy::Mips;
  options.iterations = 100;
  options.tolerance = 1e-2;
  options.renewWhenCutShort = false;
  const KorParamRelaxation relaxed(part, start.UV(), options);
  EXPECT_TRUE(IsValid(part, relaxed.UV()));
  const KorParamQuality q = Measure(part, relaxed.UV());
  EXPECT_LE(q.GetMeanAngleDistortion(), 1.05);
  EXPECT_LE(q.GetMaxAngleDistortion(), 10.0);
}

}  // namespace
