/*
 * Runs the face chart generator over lists of reps and checks what its caller gets: result code,
 * traces, charts in GP order and reference counts. Small cases fix how the walk over the list
 * ends. Generate then condenses one run over a MixedReps list into an Outcome, and the run on one
 * thread is the reference for those on several. Charts are compared by their bits through
 * ChartBits, so even a rounding difference fails. Further tests make a chosen allocation fail and
 * note which threads call each GP.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"
#include "charts/KorVisFaceChartGenerator.h"
#include "platform/vis/Kor3DCustomRep.h"
#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/Kor3DLineGP.h"
#include "platform/vis/KorRef.h"
#include "platform/vis/KorSurfacicRep.h"
#include "tests/support/AllocationFaults.h"
#include "tests/support/CadLikeModels.h"
#include "tests/support/SimpleFaces.h"
#include "tests/support/TraceCapture.h"

namespace {

using korvis_test::TraceCapture;

// A triangle with `n` vertices' worth of floats, so charts can be told apart
// by their vertex count.
KorRef<Kor3DFaceGP> Face(int n) {
  // Only vertices and normals are filled; no triangle, strip or fan is listed. n = 3 gives (0, 0,
  // 0), (1, 1, 0) and (2, 4, 0).
  Kor3DFaceGP::Geometry geometry;
  for (int i = 0; i < n; ++i) geometry.vertices.insert(geometry.vertices.end(), {float(i), float(i * i), 0.0f});
  geometry.normals.assign(geometry.vertices.size(), 0.0f);
  // A new GP already holds its creator's reference, so Adopt is right here; Share would add a
  // second one that nobody releases.
  return KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(geometry));
}

std::vector<int> VertexCounts(const KorVisChartCollection& collection) {
  std::vector<int> counts;
  for (int i = 0; i < collection.Size(); ++i) counts.push_back(collection[i]->GetVertexCount());
  return counts;
}

// gtest builds a new fixture for each test, so the collection and the list start empty.
class GeneratorTest : public ::testing::Test {
 protected:
  KorVisFaceChartGenerator generator;
  KorVisChartCollection collection;
  list<Kor3DRep> reps;
};

TEST_F(GeneratorTest, EmptyListMakesNothing) {
  TraceCapture trace;
  EXPECT_EQ(generator.GenerateCharts(reps, &collection), S_OK);
  // A null as first entry ends the walk at once, so the outcome is that of an empty list, without
  // any trace.
  reps.Append(nullptr);
  EXPECT_EQ(generator.GenerateCharts(reps, &collection), S_OK);
  EXPECT_EQ(collection.Size(), 0);
  EXPECT_EQ(trace.Text(), "");
}

TEST_F(GeneratorTest, OneChartPerGPInOrderWithTraces) {
  Kor3DCustomRep custom;
  auto line = KorRef<Kor3DLineGP>::Adopt(new Kor3DLineGP({0, 0, 0}));
  // The temporary handle gives up its reference at the end of the statement; from then on the face
  // depends on the one held by the rep.
  custom.AddGP(Face(3).get());
  custom.AddGP(line.get());
  custom.AddGP(Face(5).get());
  KorSurfacicRep none;
  reps.Append(&custom);
  reps.Append(&none);
  TraceCapture trace;
  EXPECT_EQ(generator.GenerateCharts(reps, &collection), S_OK);
  // The line is no face but still takes its slot, as a chart without vertices, so chart i keeps
  // belonging to GP i.
  EXPECT_EQ(VertexCounts(collection), (std::vector<int>{3, 0, 5}));
  EXPECT_EQ(trace.Text(),
            "Retrieved 3 GPs.\nCreating Charts...OK!\n"
            "Retrieved 0 GPs.\nCreating Charts...OK!\n");
}

// The charts of the valid rep in front are dropped as well, unlike in the edit mode case below,
// although both return E_INVALIDARG.
TEST_F(GeneratorTest, RepOfAnotherKindEmptiesTheCollection) {
  Kor3DCustomRep custom;
  custom.AddGP(Face(3).get());
  custom.AddGP(Face(4).get());
  Kor3DRep other;
  reps.Append(&custom);
  reps.Append(&other);
  EXPECT_EQ(generator.GenerateCharts(reps, &collection), E_INVALIDARG);
  EXPECT_EQ(collection.Size(), 0);
}

TEST_F(GeneratorTest, RepStillNeedingEditModeKeepsEarlierCharts) {
  Kor3DCustomRep custom;
  custom.AddGP(Face(3).get());
  custom.AddGP(Face(4).get());
  KorSurfacicRep locked(true);
  locked.AddGP(Face(6).get());
  reps.Append(&custom);
  reps.Append(&locked);
  TraceCapture trace;
  EXPECT_EQ(generator.GenerateCharts(reps, &collection), E_INVALIDARG);
  EXPECT_EQ(VertexCounts(collection), (std::vector<int>{3, 4}));
  // Nothing is traced for the locked rep, so it must be refused before its GPs are retrieved.
  EXPECT_EQ(trace.Text(), "Retrieved 2 GPs.\nCreating Charts...OK!\n");
}

TEST_F(GeneratorTest, WalkStopsAtTheFirstNull) {
  KorSurfacicRep ready(false);
  ready.AddGP(Face(3).get());
  Kor3DCustomRep custom;
  custom.AddGP(Face(7).get());
  reps.Append(&ready);
  reps.Append(nullptr);
  reps.Append(&custom);
  EXPECT_EQ(generator.GenerateCharts(reps, &collection), S_OK);
  EXPECT_EQ(VertexCounts(collection), (std::vector<int>{3}));
}

TEST(GeneratorThreadCountTest, NegativeCountIsRefusedAndTheCountStays) {
  KorVisFaceChartGenerator generator;
  EXPECT_EQ(generator.GetThreadCount(), 0);
  EXPECT_EQ(generator.SetThreadCount(3), S_OK);
  EXPECT_EQ(generator.SetThreadCount(-1), E_INVALIDARG);
  EXPECT_EQ(generator.GetThreadCount(), 3);
}

// Everything a caller can read back from one chart, floats as their bits.
std::vector<std::uint64_t> ChartBits(KorVisChart& chart) {
  // memcpy is the defined way to read a float's bits. Comparing bits tells 0 from -0 and lets
  // identical NaNs match, neither of which == on floats does.
  auto bits = [](float value) {
    std::uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return std::uint64_t{word};
  };
  std::vector<std::uint64_t> out = {std::uint64_t(chart.GetVertexCount()), bits(chart.GetWidth()),
                                    bits(chart.GetHeight()), bits(chart.GetArea())};
  for (int i = 0; i < chart.GetVertexCount(); ++i) {
    // Preset, so that a GetUV that fails without writing still gives the same bits each time; its
    // result code is recorded too.
    double uv[2] = {0, 0};
    out.push_back(std::uint64_t(std::uint32_t(chart.GetUV(i, &uv[0], &uv[1]))));
    for (double value : uv) {
      std::uint64_t word;
      std::memcpy(&word, &value, sizeof word);
      out.push_back(word);
    }
  }
  return out;
}

// How the walk over the list ends behind the reps that make charts.
enum class Ending { AllReps, RepNeedingEditMode, RepOfAnotherKind, NullEntry };

const char* EndingName(Ending ending) {
  switch (ending) {
    case Ending::AllReps:
      return "AllReps";
    case Ending::RepNeedingEditMode:
      return "RepNeedingEditMode";
    case Ending::RepOfAnotherKind:
      return "RepOfAnotherKind";
    default:
      return "NullEntry";
  }
}

// A list as a host may hand it over: faces of every kind and size, a GP that
// is no face, a null GP, a rep without GPs, one face twice in a rep and once
// more in another, and reps behind the end of the walk that must stay
// untouched.
class MixedReps {
 public:
  explicit MixedReps(Ending ending) : locked_(true) {
    // Three shapes take turns while the size cycles through 1.0 to 2.5 in steps of 0.25. The other
    // parameters have cycles of their own, so the work per face varies.
    for (int k = 0; k < 60; ++k) {
      const int kind = k % 3;
      const double size = 1.0 + 0.25 * (k % 7);
      if (kind == 0)
        faces_.push_back(korvis_test::Disk(3.0 * k, 0, size, 0, true, 8 + k % 9, 1 + k % 3));
      else if (kind == 1)
        faces_.push_back(korvis_test::CylinderSide(3.0 * k, 5, size / 3, 0, size, false, 0, 5.0, 6 + k % 5, 2));
      else
        faces_.push_back(korvis_test::SquareWithHole(size, size / 4, 0.5 * k, true, 12, 2));
    }
    for (int k = 0; k < 25; ++k) custom_.AddGP(faces_[k].get());
    custom_.AddGP(line_.get());
    custom_.AddGP(nullptr);
    // Face 3 comes back here and again in surfacic_, so one GP fills three slots across two reps.
    custom_.AddGP(faces_[3].get());
    for (int k = 25; k < 50; ++k) surfacic_.AddGP(faces_[k].get());
    surfacic_.AddGP(faces_[3].get());
    for (int k = 50; k < 55; ++k) locked_.AddGP(faces_[k].get());
    for (int k = 55; k < 60; ++k) behind_.AddGP(faces_[k].get());
    reps.Append(&custom_);
    reps.Append(&empty_);
    reps.Append(&surfacic_);
    // At most one of these goes in front of behind_. With AllReps none does and the walk reaches
    // behind_; each of the other three must end it before.
    if (ending == Ending::RepNeedingEditMode) reps.Append(&locked_);
    if (ending == Ending::RepOfAnotherKind) reps.Append(&other_);
    if (ending == Ending::NullEntry) reps.Append(nullptr);
    reps.Append(&behind_);
  }

  std::vector<int> RefCounts() const {
    std::vector<int> counts;
    // Bound by reference, since a copied KorRef would add one to the very count being read.
    for (const auto& face : faces_) counts.push_back(face->GetRefCount());
    return counts;
  }

  list<Kor3DRep> reps;

 private:
  std::vector<KorRef<Kor3DFaceGP>> faces_;
  KorRef<Kor3DLineGP> line_ = KorRef<Kor3DLineGP>::Adopt(new Kor3DLineGP({0, 0, 0, 1, 1, 1}));
  Kor3DCustomRep custom_;
  KorSurfacicRep empty_;
  KorSurfacicRep surfacic_;
  KorSurfacicRep locked_;
  Kor3DRep other_;
  Kor3DCustomRep behind_;
};

// What one GenerateCharts call leaves for its caller to see.
struct Outcome {
  HRESULT result = S_OK;
  std::string trace;
  std::vector<std::vector<std::uint64_t>> charts;
  float totalArea = 0;
  std::vector<int> refCountsWithCharts;
  std::vector<int> refCountsAfter;
};

Outcome Generate(Ending ending, int threads) {
  // Built anew for every call, so no run sees texture coordinates or references left by another.
  MixedReps model(ending);
  Outcome outcome;
  KorVisFaceChartGenerator generator;
  EXPECT_EQ(generator.SetThreadCount(threads), S_OK);
  {
    // The outer block destroys the collection between the two reference counts, which shows
    // whether its charts gave back what they held. The inner block ends the trace capture before
    // the charts are read.
    KorVisChartCollection collection;
    {
      TraceCapture trace;
      outcome.result = generator.GenerateCharts(model.reps, &collection);
      outcome.trace = trace.Text();
    }
    for (int i = 0; i < collection.Size(); ++i) outcome.charts.push_back(ChartBits(*collection[i]));
    outcome.totalArea = collection.GetTotalArea();
    outcome.refCountsWithCharts = model.RefCounts();
  }
  outcome.refCountsAfter = model.RefCounts();
  return outcome;
}

class GeneratorThreadsTest : public ::testing::TestWithParam<std::tuple<Ending, int>> {};

TEST_P(GeneratorThreadsTest, SameOutcomeAsOnOneThread) {
  const auto [ending, threads] = GetParam();
  const Outcome one = Generate(ending, 1);
  const Outcome many = Generate(ending, threads);
  EXPECT_EQ(many.result, one.result);
  EXPECT_EQ(many.trace, one.trace);
  ASSERT_EQ(many.charts.size(), one.charts.size());
  for (std::size_t i = 0; i < one.charts.size(); ++i) EXPECT_EQ(many.charts[i], one.charts[i]) << "chart " << i;
  // Float sums depend on the order of addition, so a total gathered per thread instead of per
  // chart could differ in its last bits.
  EXPECT_EQ(std::memcmp(&many.totalArea, &one.totalArea, sizeof(float)), 0);
  EXPECT_EQ(many.refCountsWithCharts, one.refCountsWithCharts);
  EXPECT_EQ(many.refCountsAfter, one.refCountsAfter);
  if (ending == Ending::AllReps) {
    // custom_ has 28 slots (25 faces, the line, the null, face 3 again), surfacic_ 26 and behind_
    // 5. The line and the null GP each get a chart too.
    EXPECT_EQ(one.charts.size(), 59u);
  }
}

// Four endings by three thread counts make 12 tests. None of 2, 7 and 15 divides the 59 slots of
// the full list evenly.
INSTANTIATE_TEST_SUITE_P(EveryEnding, GeneratorThreadsTest,
                         ::testing::Combine(::testing::Values(Ending::AllReps, Ending::RepNeedingEditMode,
                                                              Ending::RepOfAnotherKind, Ending::NullEntry),
                                            ::testing::Values(2, 7, 15)),
                         [](const ::testing::TestParamInfo<std::tuple<Ending, int>>& info) {
                           // gtest allows only letters, digits and underscores in these names,
                           // which gives for example NullEntryOn7Threads.
                           return std::string(EndingName(std::get<0>(info.param))) + "On" +
                                  std::to_string(std::get<1>(info.param)) + "Threads";
                         });

// An allocation failure on any thread ends the call as one-by-one building
// would have ended at some chart: the exception arrives, the collection holds
// the charts of the GPs before that chart, in order, and the references held
// are exactly those of the charts kept.
class GeneratorAllocationFailureTest : public ::testing::TestWithParam<int> {};

TEST_P(GeneratorAllocationFailureTest, LeavesAPrefixOfTheCharts) {
  // The charts from one thread, which every kept prefix must equal.
  const Outcome reference = Generate(Ending::AllReps, 1);
  // One model serves all attempts, so a reference lost in any of them shows in the counts.
  MixedReps model(Ending::AllReps);
  const std::vector<int> before = model.RefCounts();
  KorVisFaceChartGenerator generator;
  ASSERT_EQ(generator.SetThreadCount(GetParam()), S_OK);
  bool completed = false;
  std::size_t failures = 0;
  // n is the allocation made to fail: each of the first 300, then every 97th (397, 494 and so on)
  // to keep the test short. The loop ends at the first run that finishes before its n-th
  // allocation; the upper bound merely keeps it finite.
  for (std::size_t n = 1; !completed && n < 200000; n += n < 300 ? 1 : 97) {
    KorVisChartCollection collection;
    bool threw = false;
    {
      // Confined to this block, so that the checks on charts and counts after it can allocate
      // freely.
      korvis_test::AllocationFault fault(n);
      try {
        EXPECT_EQ(generator.GenerateCharts(model.reps, &collection), S_OK);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      completed = !fault.Fired();
      // The exception must arrive exactly when the fault fired; one swallowed on a worker thread
      // would leave threw false.
      ASSERT_EQ(threw, fault.Fired()) << "allocation " << n;
    }
    failures += threw ? 1 : 0;
    ASSERT_LE(std::size_t(collection.Size()), reference.charts.size());
    // Comparing by index rules out gaps: if GP 5 failed, charts of later GPs finished by other
    // threads must not be in the collection.
    for (int i = 0; i < collection.Size(); ++i)
      ASSERT_EQ(ChartBits(*collection[i]), reference.charts[std::size_t(i)]) << "allocation " << n << ", chart " << i;
    // The run that completes still holds its charts here; its references are checked after the
    // loop, when its collection is gone.
    if (!threw) continue;
    // A chart's reference is taken when it is built: with the collection
    // gone, every count is back where it was.
    collection.Empty();
    ASSERT_EQ(model.RefCounts(), before) << "allocation " << n;
  }
  EXPECT_TRUE(completed);
  // Without this the test would also pass if no allocation had ever been made to fail.
  EXPECT_GT(failures, 0u);
  EXPECT_EQ(model.RefCounts(), before);
}

INSTANTIATE_TEST_SUITE_P(ParallelPath, GeneratorAllocationFailureTest, ::testing::Values(2, 7),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "On" + std::to_string(info.param) + "Threads";
                         });

// A face GP that notes every thread that calls it.
class ThreadNotingFaceGP : public Kor3DFaceGP {
 public:
  explicit ThreadNotingFaceGP(Geometry geometry) : Kor3DFaceGP(std::move(geometry)) {}

  // Reports the base class's meta object, so the generator treats this GP as an ordinary face. The
  // non-virtual getters and SetTextureCoordinates, which is not overridden, leave no note.
  const KorMetaClass* GetClassMeta() const override {
    Note();
    return Kor3DFaceGP::GetClassMeta();
  }
  int AddRef() override {
    Note();
    return Kor3DFaceGP::AddRef();
  }
  int Release() override {
    // Noted before the base call, because the last Release deletes this object along with its
    // mutex and set.
    Note();
    return Kor3DFaceGP::Release();
  }
  void GetVertices(int* floatsPerVertex, const float** vertices, int* floatCount) const override {
    Note();
    Kor3DFaceGP::GetVertices(floatsPerVertex, vertices, floatCount);
  }
  void GetGeometry(int* flags, const float** vertices, int* vertexFloatCount, const float** normals,
                   int* normalFloatCount, const int** triangles, int* triangleCount, const int** strips,
                   int* stripCount, const int** stripLengths, const int** fans, int* fanCount,
                   const int** fanLengths) const override {
    Note();
    Kor3DFaceGP::GetGeometry(flags, vertices, vertexFloatCount, normals, normalFloatCount, triangles, triangleCount,
                             strips, stripCount, stripLengths, fans, fanCount, fanLengths);
  }

  // Drops the calls made while the test set itself up.
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.clear();
  }
  std::size_t ThreadsNoted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
  }
  bool Noted(std::thread::id thread) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.count(thread) != 0;
  }

 private:
  // The lock keeps the record sound even when several threads do call the GP, which is just the
  // case the test has to detect.
  void Note() const {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.insert(std::this_thread::get_id());
  }

  // Mutable because the const overrides take notes too.
  mutable std::mutex mutex_;
  mutable std::set<std::thread::id> threads_;
};

// The reference counts of the host's GPs are not made for several threads:
// while the charts are built, each GP is called by one thread only, also a
// GP that fills several slots of the list.
class GeneratorGPOwnershipTest : public ::testing::TestWithParam<int> {};

TEST_P(GeneratorGPOwnershipTest, EveryGPIsCalledByOneThread) {
  std::vector<KorRef<ThreadNotingFaceGP>> faces;
  for (int k = 0; k < 40; ++k) {
    // Copies the geometry out of a temporary disk GP, which lives until the end of this statement.
    Kor3DFaceGP::Geometry geometry = korvis_test::Disk(3.0 * k, 0, 1.0, 0, true, 8 + k % 5, 1)->GetFaceGeometry();
    faces.push_back(KorRef<ThreadNotingFaceGP>::Adopt(new ThreadNotingFaceGP(std::move(geometry))));
  }
  Kor3DCustomRep first;
  KorSurfacicRep second;
  // Each face fills three slots, two of them 40 apart in first and one in second, hence 120
  // charts. Splitting the slots into plain ranges could hand one face to several threads.
  for (int round = 0; round < 2; ++round)
    for (auto& face : faces) first.AddGP(face.get());
  for (auto& face : faces) second.AddGP(face.get());
  // AddGP took its references on this thread; with those notes kept, a face built by a worker
  // would show two threads.
  for (auto& face : faces) face->Forget();
  list<Kor3DRep> reps;
  reps.Append(&first);
  reps.Append(&second);

  KorVisFaceChartGenerator generator;
  ASSERT_EQ(generator.SetThreadCount(GetParam()), S_OK);
  KorVisChartCollection collection;
  ASSERT_EQ(generator.GenerateCharts(reps, &collection), S_OK);
  EXPECT_EQ(collection.Size(), 120);
  // Checked while the collection still lives, since the charts release their GPs on this thread
  // when it goes.
  for (std::size_t k = 0; k < faces.size(); ++k) EXPECT_EQ(faces[k]->ThreadsNoted(), 1u) << "face " << k;
  // One thread is the caller's own, with no team.
  if (GetParam() == 1) {
    for (std::size_t k = 0; k < faces.size(); ++k) EXPECT_TRUE(faces[k]->Noted(std::this_thread::get_id())) << k;
  }
}

// One thread covers the path without a team; with 7 and 15 threads, 40 faces cannot be shared out
// evenly.
INSTANTIATE_TEST_SUITE_P(Counts, GeneratorGPOwnershipTest, ::testing::Values(1, 2, 7, 15),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "On" + std::to_string(info.param) + "Threads";
                         });

// Faces large enough for the operator's supernodal solver, whose own
// parallel regions then open on several of the generator's threads at once.
TEST(GeneratorLargeFacesTest, SolverOnSeveralThreadsGivesTheSameCharts) {
  std::vector<KorRef<Kor3DFaceGP>> faces;
  Kor3DCustomRep rep;
  for (int k = 0; k < 4; ++k) {
    Kor3DFaceGP::Geometry geometry = korvis_test::GridGeometry(110 + k, 100);
    // i runs over the z coordinates, with x and y just before them. z = 0.002 * x * y makes a
    // saddle, which cannot be flattened without distortion; x = 10, y = 20 gives z = 0.4.
    for (std::size_t i = 2; i < geometry.vertices.size(); i += 3)
      geometry.vertices[i] = 0.002f * geometry.vertices[i - 2] * geometry.vertices[i - 1];
    faces.push_back(KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(std::move(geometry))));
    rep.AddGP(faces.back().get());
  }
  list<Kor3DRep> reps;
  reps.Append(&rep);
  // Takes a fresh generator and collection on each call, so nothing but the shared faces carries
  // over between runs.
  const auto charts = [&](int threads) {
    KorVisFaceChartGenerator generator;
    EXPECT_EQ(generator.SetThreadCount(threads), S_OK);
    KorVisChartCollection collection;
    EXPECT_EQ(generator.GenerateCharts(reps, &collection), S_OK);
    std::vector<std::vector<std::uint64_t>> bits;
    for (int i = 0; i < collection.Size(); ++i) bits.push_back(ChartBits(*collection[i]));
    return bits;
  };
  const auto one = charts(1);
  ASSERT_EQ(one.size(), 4u);
  // Repeating the run on one thread first shows that the solver gives the same bits twice, without
  // which the comparisons below would prove nothing.
  EXPECT_EQ(charts(1), one) << "one again";
  std::vector<std::vector<std::uint64_t>> onThread;
  // Moves the one-thread run off the test's own thread, as happens to charts built by a team. The
  // join orders the write to onThread before the comparison.
  std::thread([&] { onThread = charts(1); }).join();
  EXPECT_EQ(onThread, one) << "one on another thread";
  // With the repeat and the other thread ruled out, a difference here comes from building several
  // charts at once.
  EXPECT_EQ(charts(4), one);
}

}  // namespace
