#include "unwrap/KorVisRepUnwrapper.h"

#include "charts/KorVisChartCollection.h"
#include "charts/KorVisFaceChartGenerator.h"
#include "packing/KorVisBBoxChartPacker.h"
#include "platform/vis/KorSurfacicRep.h"
#include "unwrap/KorVisChartGenerator.h"
#include "unwrap/KorVisChartPacker.h"
#include "unwrap/KorVisUnwrapModule.h"

namespace {

bool IsSurfacicRep(const Kor3DRep* rep) {
  return rep->GetClassMeta()->IsAKindOf(KorVisUnwrapModule::SurfacicRepMeta()) != 0;
}

// Puts `worker` in `slot` when the caller has set none, and empties the slot
// again on every way out of the call.
template <class Worker>
class DefaultWorker {
 public:
  DefaultWorker(Worker*& slot, Worker& fallback) : slot_(slot), standsIn_(slot == nullptr) {
    if (standsIn_) slot_ = &fallback;
  }
  ~DefaultWorker() {
    if (standsIn_) slot_ = nullptr;
  }
  DefaultWorker(const DefaultWorker&) = delete;
  DefaultWorker& operator=(const DefaultWorker&) = delete;

 private:
  Worker*& slot_;
  bool standsIn_;
};

// Runs `restore` when the scope is left, by return or exception.
template <class Restore>
class ScopeExit {
 public:
  explicit ScopeExit(Restore restore) : restore_(restore) {}
  ~ScopeExit() { restore_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Restore restore_;
};

}  // namespace

KorVisRepUnwrapper::KorVisRepUnwrapper() : packer(nullptr), chartGenerator(nullptr), editStates(0), threadCount(0) {}

KorVisRepUnwrapper::KorVisRepUnwrapper(KorVisChartPacker* packer)
    : packer(packer), chartGenerator(nullptr), editStates(0), threadCount(0) {}

KorVisRepUnwrapper::~KorVisRepUnwrapper() {
  packer = nullptr;
  chartGenerator = nullptr;
  editStates.RemoveAll(1);
}

HRESULT KorVisRepUnwrapper::SetPacker(KorVisChartPacker* newPacker) {
  if (newPacker == nullptr) return E_INVALIDARG;
  packer = newPacker;
  return S_OK;
}

HRESULT KorVisRepUnwrapper::SetChartGenerator(KorVisChartGenerator* generator) {
  if (generator == nullptr) return E_INVALIDARG;
  chartGenerator = generator;
  return S_OK;
}

HRESULT KorVisRepUnwrapper::SetThreadCount(int count) {
  if (count < 0) return E_INVALIDARG;
  threadCount = count;
  return S_OK;
}

HRESULT KorVisRepUnwrapper::Unwrap(const list<Kor3DRep>& reps, float spacing, float tolerance) {
  KorVisFaceChartGenerator defaultGenerator;
  defaultGenerator.SetThreadCount(threadCount);
  KorVisBBoxChartPacker defaultPacker;
  DefaultWorker<KorVisChartGenerator> generatorForCall(chartGenerator, defaultGenerator);
  DefaultWorker<KorVisChartPacker> packerForCall(packer, defaultPacker);

  if (spacing < 0.0f || tolerance <= 0.0f) return E_INVALIDARG;

  KorVisChartCollection collection;
  // Declared after the collection, so the reps are switched back before the
  // collection and its charts are destroyed; armed before PushRepState, so an
  // allocation failure while recording still switches back the reps switched
  // so far.
  ScopeExit popRepState([&] { PopRepState(reps); });
  PushRepState(reps);

  HRESULT result = chartGenerator->GenerateCharts(reps, &collection);
  if (result < 0) return result;
  result = packer->SetChartCollection(&collection);
  if (result < 0) return result;
  result = packer->SetSpacing(spacing);
  if (result < 0) return result;

  KorVisUnwrapModule::Trace(KorVisUnwrapModule::UnwrapperTrace(), "Packing Charts...\n");
  result = Pack(tolerance);
  if (result < 0) return result;

  KorVisUnwrapModule::Trace(KorVisUnwrapModule::UnwrapperTrace(), "Iterative Packing SUCCEEDED:\n");
  const float bestRatio = packer->GetSquareRatio();
  const float bestEfficiency = packer->GetPackingEfficiency();
  KorVisUnwrapModule::Trace(KorVisUnwrapModule::UnwrapperTrace(), "\t best ratio: %f\n",
                            static_cast<double>(bestRatio));
  KorVisUnwrapModule::Trace(KorVisUnwrapModule::UnwrapperTrace(), "\t best efficiency: %f\n",
                            static_cast<double>(bestEfficiency));

  return packer->SetGlobalTextureCoordinatesOnCharts();
}

HRESULT KorVisRepUnwrapper::Unwrap(Kor3DRep* rep, float /*spacing*/, float /*tolerance*/) {
  if (rep == nullptr) return E_INVALIDARG;
  list<Kor3DRep> reps;
  reps.Append(rep);
  return Unwrap(reps, 20.0f, 0.01f);
}

HRESULT KorVisRepUnwrapper::Pack(float tolerance) {
  if (packer == nullptr) return E_UNEXPECTED;
  if (tolerance <= 0.0f) return E_INVALIDARG;

  HRESULT result = E_FAIL;
  float left = 1.0f;
  float right = 3.0f;
  int iteration = 0;
  const KorTrace& trace = KorVisUnwrapModule::UnwrapperTrace();
  while (right - left > tolerance) {
    const float ratio = static_cast<float>(static_cast<double>(left + right) * 0.5);
    // Once the bounds are adjacent floats the midpoint is one of them and the
    // interval can shrink no further: stop rather than repeat the same step.
    if (!(ratio > left && ratio < right)) break;

    result = packer->SetSquareRatio(ratio);
    if (result < 0) return result;
    result = packer->Pack();
    if (result < 0) return result;
    ++iteration;

    KorVisUnwrapModule::Trace(trace, "\titeration: %d\n", iteration);
    KorVisUnwrapModule::Trace(trace, "\t\tleft: %f\tright: %f\n", static_cast<double>(left),
                              static_cast<double>(right));
    KorVisUnwrapModule::Trace(trace, "\t\tratio: %f\n", static_cast<double>(ratio));
    const float efficiency = packer->GetPackingEfficiency();
    KorVisUnwrapModule::Trace(trace, "\t\tefficiency: %f\n", static_cast<double>(efficiency));

    if (result == S_FALSE)
      left = ratio;
    else
      right = ratio;
  }
  return result;
}

void KorVisRepUnwrapper::PushRepState(const list<Kor3DRep>& reps) {
  editStates.RemoveAll(1);
  for (int i = 0; i < reps.Size() && reps[i] != nullptr; ++i) {
    Kor3DRep* rep = reps[i];
    if (!IsSurfacicRep(rep)) {
      editStates.Append(1);
      continue;
    }
    auto* surfacic = static_cast<KorSurfacicRep*>(rep);
    // Recorded before switching: should recording fail, no rep is left
    // switched without an entry to switch it back.
    const bool needsEditMode = surfacic->NeedsEditMode();
    editStates.Append(needsEditMode ? 0 : 1);
    if (needsEditMode) surfacic->SetEditMode(1);
  }
}

void KorVisRepUnwrapper::PopRepState(const list<Kor3DRep>& reps) {
  // Entry i belongs to rep i. A null entry ends the list early for
  // PushRepState, so walk the entries recorded, not the list: every rep
  // switched into edit mode is switched back.
  const int recorded = editStates.Size() < reps.Size() ? editStates.Size() : reps.Size();
  for (int i = 0; i < recorded; ++i) {
    Kor3DRep* rep = reps[i];
    if (rep != nullptr && editStates[i + 1] == 0 && IsSurfacicRep(rep))
      static_cast<KorSurfacicRep*>(rep)->SetEditMode(0);
  }
  editStates.RemoveAll(1);
}
