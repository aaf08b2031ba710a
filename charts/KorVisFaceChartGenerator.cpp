#include "charts/KorVisFaceChartGenerator.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "charts/KorVisChartCollection.h"
#include "charts/KorVisFaceChart.h"
#include "charts/KorVisWorkerTeam.h"
#include "platform/vis/Kor3DCustomRep.h"
#include "platform/vis/KorSurfacicRep.h"
#include "unwrap/KorVisUnwrapModule.h"

namespace {

constexpr std::size_t kNoSlot = std::numeric_limits<std::size_t>::max();

// Appends one chart per GP; the collection owns each chart once appended.
template <class Rep>
void AppendCharts(const Rep& rep, KorVisChartCollection& collection) {
  const int count = rep.GetGPCount();
  KorVisChartGenerator::TraceRepStart(count);
  for (int j = 0; j < count; ++j) {
    std::unique_ptr<KorVisFaceChart> chart(new KorVisFaceChart(rep.GetGP(j)));
    collection.Append(chart.get());
    chart.release();
  }
  KorVisChartGenerator::TraceRepEnd();
}

// How a walk over the reps ended: at the list's end or its first null
// entry, at a surfacic rep that needs edit mode, or at a rep of a kind
// without charts (after which the collection is emptied).
enum class WalkEnd { Done, NeedsEditMode, Foreign };

// The one walk over the reps both ways of generating share: `visit` is
// called, in order, with every surfacic or custom rep before the walk ends.
// The one-thread way builds in `visit` as it goes; the threaded way only
// reads what to build.
template <class Visit>
WalkEnd WalkReps(const list<Kor3DRep>& reps, Visit&& visit) {
  for (int i = 0; i < reps.Size() && reps[i] != nullptr; ++i) {
    Kor3DRep* rep = reps[i];
    const int isSurfacic = rep->GetClassMeta()->IsAKindOf(KorVisUnwrapModule::SurfacicRepMeta());
    const int isCustom = rep->GetClassMeta()->IsAKindOf(KorVisUnwrapModule::CustomRepMeta());
    if (isSurfacic != 0) {
      const auto& surfacic = *static_cast<KorSurfacicRep*>(rep);
      if (surfacic.NeedsEditMode()) return WalkEnd::NeedsEditMode;
      visit(surfacic);
    } else if (isCustom != 0) {
      visit(*static_cast<Kor3DCustomRep*>(rep));
    } else {
      return WalkEnd::Foreign;
    }
  }
  return WalkEnd::Done;
}

// What the walk over the reps finds, read on the caller's thread before any
// chart is built: every GP in chart order, each visited rep's GP count, and
// how the walk ended.
struct ChartPlan {
  std::vector<Kor3DGP*> gps;
  std::vector<int> counts;
  HRESULT ending = S_OK;
  bool emptyAtEnd = false;
};

template <class Rep>
void PlanRep(const Rep& rep, ChartPlan& plan) {
  const int count = rep.GetGPCount();
  plan.counts.push_back(count);
  for (int j = 0; j < count; ++j) plan.gps.push_back(rep.GetGP(j));
}

ChartPlan PlanCharts(const list<Kor3DRep>& reps) {
  ChartPlan plan;
  const WalkEnd end = WalkReps(reps, [&plan](const auto& rep) { PlanRep(rep, plan); });
  plan.ending = end == WalkEnd::Done ? S_OK : E_INVALIDARG;
  plan.emptyAtEnd = end == WalkEnd::Foreign;
  return plan;
}

// Builds the chart of every slot of the plan, slots taken in ascending order
// by whichever thread is free. A GP that fills several slots is built from
// by one thread only, slot after slot, so that no two threads ever touch the
// same GP, its reference count included. When a construction throws, the
// lowest slot that failed and its exception are kept; slots above it are no
// longer started, since one-by-one building would never have reached them.
class ChartBuild {
 public:
  explicit ChartBuild(const std::vector<Kor3DGP*>& gps)
      : gps_(gps), nextSame_(gps.size(), kNoSlot), firstOfGP_(gps.size(), 1), charts_(gps.size()) {
    std::unordered_map<Kor3DGP*, std::size_t> lastSlot;
    for (std::size_t slot = 0; slot < gps.size(); ++slot) {
      if (gps[slot] == nullptr) continue;
      auto [entry, added] = lastSlot.try_emplace(gps[slot], slot);
      if (added) continue;
      nextSame_[entry->second] = slot;
      firstOfGP_[slot] = 0;
      entry->second = slot;
    }
    distinct_ = static_cast<std::size_t>(std::count(firstOfGP_.begin(), firstOfGP_.end(), 1));
  }

  // Slots whose GP no earlier slot holds: the units of work to share out.
  std::size_t Distinct() const { return distinct_; }

  // Run by every thread of the team; never throws.
  void Work() {
    for (;;) {
      const std::size_t slot = nextSlot_.fetch_add(1);
      if (slot >= gps_.size() || slot > failedSlot_.load() || stopped_.load()) return;
      if (firstOfGP_[slot] != 0) BuildFrom(slot);
    }
  }

  void Stop() { stopped_.store(true); }

  // Read once every thread has finished.
  std::size_t FailedSlot() const { return failedSlot_.load(); }
  [[noreturn]] void RethrowFailure() const { std::rethrow_exception(failure_); }
  std::unique_ptr<KorVisFaceChart>& Chart(std::size_t slot) { return charts_[slot]; }

 private:
  void BuildFrom(std::size_t slot) {
    for (std::size_t s = slot; s != kNoSlot; s = nextSame_[s]) {
      if (s > failedSlot_.load()) return;
      try {
        charts_[s].reset(new KorVisFaceChart(gps_[s]));
      } catch (...) {
        Fail(s, std::current_exception());
        return;
      }
    }
  }

  void Fail(std::size_t slot, std::exception_ptr failure) {
    std::lock_guard<std::mutex> lock(failureMutex_);
    if (slot >= failedSlot_.load()) return;
    failure_ = std::move(failure);
    failedSlot_.store(slot);
  }

  const std::vector<Kor3DGP*>& gps_;
  std::vector<std::size_t> nextSame_;
  std::vector<char> firstOfGP_;
  std::size_t distinct_ = 0;
  std::vector<std::unique_ptr<KorVisFaceChart>> charts_;
  std::atomic<std::size_t> nextSlot_{0};
  std::atomic<std::size_t> failedSlot_{kNoSlot};
  std::atomic<bool> stopped_{false};
  std::mutex failureMutex_;
  std::exception_ptr failure_;
};

}  // namespace

KorVisFaceChartGenerator::KorVisFaceChartGenerator() : threadCount(0) {}

KorVisFaceChartGenerator::~KorVisFaceChartGenerator() = default;

HRESULT KorVisFaceChartGenerator::SetThreadCount(int count) {
  if (count < 0) return E_INVALIDARG;
  threadCount = count;
  return S_OK;
}

int KorVisFaceChartGenerator::GetThreadCount() const { return threadCount; }

HRESULT KorVisFaceChartGenerator::GenerateCharts(const list<Kor3DRep>& reps, KorVisChartCollection* collection) {
  const int threads = KorVisWorkerTeam::ResolveThreadCount(threadCount);
  if (threads <= 1) return GenerateOnOneThread(reps, *collection);
  return GenerateOnThreads(reps, *collection, threads);
}

HRESULT KorVisFaceChartGenerator::GenerateOnOneThread(const list<Kor3DRep>& reps, KorVisChartCollection& collection) {
  const WalkEnd end = WalkReps(reps, [&collection](const auto& rep) { AppendCharts(rep, collection); });
  if (end == WalkEnd::Foreign) collection.Empty();
  return end == WalkEnd::Done ? S_OK : E_INVALIDARG;
}

HRESULT KorVisFaceChartGenerator::GenerateOnThreads(const list<Kor3DRep>& reps, KorVisChartCollection& collection,
                                                    int threads) {
  // The reps and the collection are the caller's thread's alone: the walk
  // over the reps comes first, the appends and trace lines after the build.
  const ChartPlan plan = PlanCharts(reps);
  ChartBuild build(plan.gps);
  {
    const std::size_t team = std::min(static_cast<std::size_t>(threads), build.Distinct());
    KorVisWorkerTeam helpers(
        team > 1 ? static_cast<int>(team) - 1 : 0, [&build] { build.Work(); }, [&build] { build.Stop(); });
    build.Work();
  }

  // Appended, and traced, as one-by-one building would have: the charts
  // before a failed slot go into the collection, the exception follows, and
  // the charts built past it are destroyed with the build.
  std::size_t slot = 0;
  for (const int count : plan.counts) {
    KorVisChartGenerator::TraceRepStart(count);
    for (int j = 0; j < count; ++j, ++slot) {
      if (slot == build.FailedSlot()) build.RethrowFailure();
      std::unique_ptr<KorVisFaceChart>& chart = build.Chart(slot);
      collection.Append(chart.get());
      chart.release();
    }
    KorVisChartGenerator::TraceRepEnd();
  }
  if (plan.emptyAtEnd) collection.Empty();
  return plan.ending;
}
