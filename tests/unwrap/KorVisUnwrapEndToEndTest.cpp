// Whole unwraps with the module's own generator, packer and flattening, on
// small CAD-like models.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench/MixedFaces.h"
#include "platform/vis/Kor3DCustomRep.h"
#include "platform/vis/KorSurfacicRep.h"
#include "tests/support/AllocationFaults.h"
#include "tests/support/CadLikeModels.h"
#include "tests/support/TraceCapture.h"
#include "unwrap/KorVisRepUnwrapper.h"

namespace {

using korvis_test::BoxWithHole;
using korvis_test::CappedCylinder;
using korvis_test::FilletStrip;

struct Box {
  // The bounds start inverted so that the first point replaces all four. A box that never receives
  // a point keeps a negative width and height, which Overlap turns into 0.
  double minU = 1e300, minV = 1e300, maxU = -1e300, maxV = -1e300;
};

struct FaceOutcome {
  Box box;
  double area3d = 0;
  double area2d = 0;
  int flipped = 0;
};

double TriangleArea3d(const float* p, const float* q, const float* r) {
  // Half the length of the cross product of the two edges leaving p, so a degenerate triangle
  // gives 0 and the winding has no influence on the result.
  const double a[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  const double b[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// Reads back what the unwrap wrote onto one face.
FaceOutcome Inspect(const Kor3DFaceGP& face) {
  FaceOutcome outcome;
  const auto& geometry = face.GetFaceGeometry();
  const std::vector<float>& uv = face.GetTextureCoordinates();
  EXPECT_EQ(face.GetTextureDimension(), 3);
  // A failed EXPECT records the failure and carries on, and a function that returns a value cannot
  // use ASSERT. The return below therefore guards the indexing that follows, leaving the caller an
  // outcome with zero areas.
  EXPECT_EQ(uv.size(), geometry.vertices.size());
  if (uv.size() != geometry.vertices.size()) return outcome;
  // Texture coordinates use the stride of the vertices, three floats each: u, v and a third that
  // must be exactly 0.
  for (size_t i = 0; i < uv.size(); i += 3) {
    EXPECT_TRUE(std::isfinite(uv[i]) && std::isfinite(uv[i + 1]));
    EXPECT_EQ(uv[i + 2], 0.0f);
    outcome.box.minU = std::min(outcome.box.minU, double(uv[i]));
    outcome.box.maxU = std::max(outcome.box.maxU, double(uv[i]));
    outcome.box.minV = std::min(outcome.box.minV, double(uv[i + 1]));
    outcome.box.maxV = std::max(outcome.box.maxV, double(uv[i + 1]));
  }
  int positive = 0, negative = 0;
  for (size_t t = 0; t < geometry.triangles.size(); t += 3) {
    // Triangles hold vertex numbers, not float offsets, hence the factor 3 in every access below.
    const int a = geometry.triangles[t], b = geometry.triangles[t + 1], c = geometry.triangles[t + 2];
    // Positive when the corners turn counter-clockwise in (u, v): (0,0), (1,0), (0,1) gives 0.5,
    // and swapping the last two gives -0.5. An area of exactly 0 is counted with the negative
    // ones.
    const double signedArea = 0.5 * ((uv[3 * b] - uv[3 * a]) * double(uv[3 * c + 1] - uv[3 * a + 1]) -
                                     (uv[3 * c] - uv[3 * a]) * double(uv[3 * b + 1] - uv[3 * a + 1]));
    (signedArea > 0 ? positive : negative) += 1;
    outcome.area2d += std::fabs(signedArea);
    outcome.area3d += TriangleArea3d(&geometry.vertices[3 * a], &geometry.vertices[3 * b], &geometry.vertices[3 * c]);
  }
  // The minority winding counts as flipped: 10 positive and 2 negative triangles give 2. A chart
  // mirrored as a whole gives 0, because this measures consistency within the face and not
  // agreement with its normals.
  outcome.flipped = std::min(positive, negative);
  return outcome;
}

double Overlap(const Box& a, const Box& b) {
  // The width and height of the intersection; either is zero or negative when the boxes are apart
  // or merely touch, so charts that share an edge do not overlap.
  const double w = std::min(a.maxU, b.maxU) - std::max(a.minU, b.minU);
  const double h = std::min(a.maxV, b.maxV) - std::max(a.minV, b.minV);
  return w > 0 && h > 0 ? w * h : 0.0;
}

struct ModelCase {
  const char* name;
  // A plain function pointer, which the captureless lambdas below convert to. The faces are thus
  // built when the test runs, not when the cases are registered.
  std::vector<KorRef<Kor3DFaceGP>> (*surfacicFaces)();
  bool withCustomRep;
};

class UnwrapEndToEndTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(UnwrapEndToEndTest, EveryFaceGetsAValidChartInOneSquare) {
  std::vector<KorRef<Kor3DFaceGP>> faces = GetParam().surfacicFaces();
  KorSurfacicRep surfacic(true);
  for (auto& face : faces) surfacic.AddGP(face.get());
  Kor3DCustomRep custom;
  list<Kor3DRep> reps;
  reps.Append(&surfacic);
  if (GetParam().withCustomRep) {
    // The strip joins the same vector as the other faces, so the checks below also hold between
    // the two reps: their charts must share one square without overlapping.
    faces.push_back(FilletStrip());
    custom.AddGP(faces.back().get());
    reps.Append(&custom);
  }

  KorVisRepUnwrapper unwrapper;
  ASSERT_EQ(unwrapper.Unwrap(reps, 0.0f, 0.01f), S_OK);
  EXPECT_FALSE(surfacic.NeedsEditMode() && surfacic.GetEditMode() != 0);
  EXPECT_EQ(surfacic.GetEditMode(), 0);

  std::vector<FaceOutcome> outcomes;
  for (auto& face : faces) outcomes.push_back(Inspect(*face));
  // Both totals must be complete before any face is judged, since the density check compares
  // shares: a face with 20% of the 3D area must hold between 19% and 21% of the charts' area.
  double totalArea3d = 0, totalArea2d = 0;
  for (const FaceOutcome& o : outcomes) {
    totalArea3d += o.area3d;
    totalArea2d += o.area2d;
  }
  const float rounding = 1e-5f;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const FaceOutcome& o = outcomes[i];
    EXPECT_EQ(o.flipped, 0) << "face " << i;
    EXPECT_GE(o.box.minU, -rounding);
    EXPECT_GE(o.box.minV, -rounding);
    EXPECT_LE(o.box.maxU, 1 + rounding);
    EXPECT_LE(o.box.maxV, 1 + rounding);
    // One texel density for every chart: each face's share of the square
    // follows its share of the model's area.
    EXPECT_NEAR(o.area2d / totalArea2d, o.area3d / totalArea3d, 0.05 * o.area3d / totalArea3d) << "face " << i;
    // Starting at i + 1 visits each pair once. Bounding boxes are compared, which is stricter than
    // keeping the triangles themselves apart.
    for (size_t j = i + 1; j < outcomes.size(); ++j)
      EXPECT_LE(Overlap(o.box, outcomes[j].box), 1e-9) << "faces " << i << " and " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, UnwrapEndToEndTest,
    ::testing::Values(ModelCase{"BoxWithHole", [] { return BoxWithHole(); }, false},
                      ModelCase{"CappedCylinder", [] { return CappedCylinder(); }, true},
                      ModelCase{"FilletStrip", [] { return std::vector<KorRef<Kor3DFaceGP>>{FilletStrip()}; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Instantiated cases carry the prefix Models/, so this plain test forms a suite of its own despite
// the shared name.
TEST(UnwrapEndToEndTest, SingleRepNeedsNothingButTheRep) {
  std::vector<KorRef<Kor3DFaceGP>> faces = BoxWithHole();
  KorSurfacicRep rep;
  for (auto& face : faces) rep.AddGP(face.get());
  KorVisRepUnwrapper unwrapper;
  EXPECT_EQ(unwrapper.Unwrap(&rep, 0.0f, 0.0f), S_OK);
  for (auto& face : faces) EXPECT_EQ(face->GetTextureCoordinates().size(), face->GetFaceGeometry().vertices.size());
  // The unwrap holds no reference once it returns.
  for (auto& face : faces) EXPECT_EQ(face->GetRefCount(), 2);
}

}  // namespace

namespace {

// An allocation failure anywhere in a whole unwrap leaves the caller's world
// as it was: the exception arrives, the rep is out of edit mode again and no
// reference is left behind.
TEST(UnwrapEndToEndTest, AllocationFailureAnywhereRestoresEverything) {
  std::vector<KorRef<Kor3DFaceGP>> faces = {korvis_test::GridFace(
      3, 2,
      [](double s, double t) {
        return korvis_test::Vec3{2 * s, t, s * t};
      },
      [](double, double) {
        return korvis_test::Vec3{0, 0, 1};
      },
      false)};
  faces.push_back(korvis_test::Disk(0, 0, 1, 0, true, 6, 1));
  KorSurfacicRep rep(true);
  for (auto& face : faces) rep.AddGP(face.get());
  list<Kor3DRep> reps;
  reps.Append(&rep);

  bool completed = false;
  size_t failures = 0;
  // n selects the allocation that fails: each one up to 400, then every 13th (413, 426 and so on).
  // The loop ends at the first n beyond what an unwrap allocates; the upper limit only stops a run
  // that never completes, which the check after the loop reports.
  for (size_t n = 1; !completed && n < 20000; n += n < 400 ? 1 : 13) {
    // A fresh unwrapper each round carries no state over from a failed call, and it is constructed
    // before the fault is armed.
    KorVisRepUnwrapper unwrapper;
    try {
      // Being inside the try block, the fault is destroyed before the handler and the checks below
      // run.
      korvis_test::AllocationFault fault(n);
      const HRESULT result = unwrapper.Unwrap(reps, 0.0f, 0.01f);
      completed = !fault.Fired();
      if (completed) {
        EXPECT_EQ(result, S_OK);
      }
    } catch (const std::bad_alloc&) {
      ++failures;
    }
    ASSERT_EQ(rep.GetEditMode(), 0) << "allocation " << n;
    // One reference belongs to the faces vector and one to the rep; a higher count means that the
    // unwrap kept one.
    for (auto& face : faces) ASSERT_EQ(face->GetRefCount(), 2) << "allocation " << n;
  }
  EXPECT_TRUE(completed);
  // Without a single failure the loop would have shown nothing about recovery.
  EXPECT_GT(failures, 0u);
}

// Faces of the generated mixed model the thread tests unwrap: the whole
// 10,000 in an optimised build, a tenth under the sanitizers' slowdown.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kMixedModelFaces = 1000;
#else
constexpr int kMixedModelFaces = 10000;
#endif

// What an Unwrap of the mixed model leaves for its caller to see.
struct UnwrapRecord {
  // The result and edit mode start at values that the thread tests reject, so a record that was
  // never filled in cannot pass.
  HRESULT result = E_FAIL;
  std::string trace;
  std::vector<std::vector<float>> coordinates;
  std::vector<int> refCounts;
  int editMode = -1;
};

// The mixed model in a surfacic rep that needs edit mode, its last hundred
// faces, and again its first, in a custom rep behind it.
UnwrapRecord UnwrapMixedModel(int threads) {
  std::vector<KorRef<Kor3DFaceGP>> faces;
  for (int k = 0; k < kMixedModelFaces; ++k) faces.push_back(korvis_bench::MixedFace(k));
  KorSurfacicRep surfacic(true);
  Kor3DCustomRep custom;
  for (int k = 0; k < kMixedModelFaces - 100; ++k) surfacic.AddGP(faces[std::size_t(k)].get());
  for (int k = kMixedModelFaces - 100; k < kMixedModelFaces; ++k) custom.AddGP(faces[std::size_t(k)].get());
  // Face 0 now sits in both reps and is met twice by one unwrap. Its reference count is 3, against
  // 2 for the others.
  custom.AddGP(faces[0].get());
  list<Kor3DRep> reps;
  reps.Append(&surfacic);
  reps.Append(&custom);

  UnwrapRecord record;
  KorVisRepUnwrapper unwrapper;
  EXPECT_EQ(unwrapper.SetThreadCount(threads), S_OK);
  {
    // The capture lives only for this block, so the recorded text excludes the building of the
    // model.
    korvis_test::TraceCapture trace;
    record.result = unwrapper.Unwrap(reps, 0.01f, 0.01f);
    record.trace = trace.Text();
  }
  for (const auto& face : faces) {
    // Copied, because the faces are released when this function returns.
    record.coordinates.push_back(face->GetTextureCoordinates());
    record.refCounts.push_back(face->GetRefCount());
  }
  record.editMode = surfacic.GetEditMode();
  return record;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  // Comparing bytes tells 0.0 from -0.0, which == would not. The empty case is handled first
  // because data() may then be null, which memcmp must not be given.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

class UnwrapThreadsTest : public ::testing::TestWithParam<int> {
 protected:
  // The single-threaded reference is computed once and shared by all thread counts; the tests only
  // read it.
  static void SetUpTestSuite() { oneThread = new UnwrapRecord(UnwrapMixedModel(1)); }
  static void TearDownTestSuite() {
    delete oneThread;
    oneThread = nullptr;
  }
  static UnwrapRecord* oneThread;
};

UnwrapRecord* UnwrapThreadsTest::oneThread = nullptr;

TEST_P(UnwrapThreadsTest, SameBytesTraceAndReferencesAsOnOneThread) {
  const UnwrapRecord& one = *oneThread;
  ASSERT_EQ(one.result, S_OK);
  const UnwrapRecord many = UnwrapMixedModel(GetParam());
  EXPECT_EQ(many.result, one.result);
  // Equal text also requires the same order of messages, however the threads were scheduled.
  EXPECT_EQ(many.trace, one.trace);
  EXPECT_EQ(many.refCounts, one.refCounts);
  EXPECT_EQ(many.editMode, 0);
  ASSERT_EQ(many.coordinates.size(), one.coordinates.size());
  std::size_t differing = 0;
  for (std::size_t k = 0; k < one.coordinates.size(); ++k) {
    // Two empty arrays would count as equal below, so the reference must have coordinates for
    // every face.
    EXPECT_FALSE(one.coordinates[k].empty()) << "face " << k;
    differing += SameBits(many.coordinates[k], one.coordinates[k]) ? 0 : 1;
  }
  EXPECT_EQ(differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(Counts, UnwrapThreadsTest, ::testing::Values(2, 7, 15),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "On" + std::to_string(info.param) + "Threads";
                         });

// The allocation test above, with the charts built on a team of threads: a
// failure on any of them ends the call with the exception, after the rep is
// switched back and every reference released.
class UnwrapAllocationFailureThreadsTest : public ::testing::TestWithParam<int> {};

TEST_P(UnwrapAllocationFailureThreadsTest, RestoresEverything) {
  std::vector<KorRef<Kor3DFaceGP>> faces;
  for (int k = 0; k < 12; ++k) faces.push_back(korvis_bench::SizedFace(k % korvis_bench::kMixedFaceKinds, 24));
  KorSurfacicRep rep(true);
  for (auto& face : faces) rep.AddGP(face.get());
  // The same face twice in one rep, which is why its expected reference count below is 3.
  rep.AddGP(faces[0].get());
  list<Kor3DRep> reps;
  reps.Append(&rep);

  bool completed = false;
  size_t failures = 0;
  for (size_t n = 1; !completed && n < 100000; n += n < 400 ? 1 : 13) {
    KorVisRepUnwrapper unwrapper;
    ASSERT_EQ(unwrapper.SetThreadCount(GetParam()), S_OK);
    bool threw = false;
    // Declared outside the try block, unlike in the single-threaded test, because Fired() is still
    // read after the handler.
    korvis_test::AllocationFault fault(n);
    try {
      const HRESULT result = unwrapper.Unwrap(reps, 0.0f, 0.01f);
      if (!fault.Fired()) {
        EXPECT_EQ(result, S_OK);
      }
    } catch (const std::bad_alloc&) {
      threw = true;
      ++failures;
    }
    completed = !fault.Fired();
    // The exception must arrive exactly when the fault fired: a failure swallowed on a worker
    // thread fails here, as does a bad_alloc without a fault.
    ASSERT_EQ(threw, fault.Fired()) << "allocation " << n;
    ASSERT_EQ(rep.GetEditMode(), 0) << "allocation " << n;
    ASSERT_EQ(faces[0]->GetRefCount(), 3) << "allocation " << n;
    for (std::size_t k = 1; k < faces.size(); ++k) ASSERT_EQ(faces[k]->GetRefCount(), 2) << "allocation " << n;
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(failures, 0u);
}

INSTANTIATE_TEST_SUITE_P(Counts, UnwrapAllocationFailureThreadsTest, ::testing::Values(2, 7),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "On" + std::to_string(info.param) + "Threads";
                         });

}  // namespace
