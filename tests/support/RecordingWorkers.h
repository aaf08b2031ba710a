#pragma once

// Stand-ins that record how the unwrapper drives its workers and reps.

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"
#include "platform/system/list.h"
#include "platform/vis/KorSurfacicRep.h"
#include "tests/support/StandInChart.h"
#include "unwrap/KorVisChartGenerator.h"
#include "unwrap/KorVisChartPacker.h"

namespace korvis_test {

// A surfacic rep that records every SetEditMode call; `switches` false makes
// it ignore them (a rep whose edit mode does not switch).
class RecordingSurfacicRep : public KorSurfacicRep {
 public:
  explicit RecordingSurfacicRep(bool needsEditMode, bool switches = true)
      : KorSurfacicRep(needsEditMode), switches_(switches) {}
  HRESULT SetEditMode(int on) override {
    editModeCalls.push_back(on);
    return switches_ ? KorSurfacicRep::SetEditMode(on) : S_OK;
  }
  std::vector<int> editModeCalls;

 private:
  bool switches_;
};

// One ordered log shared by the stand-in workers.
using CallLog = std::vector<std::string>;

// A packer whose Pack fits whenever fits(ratio) holds; any operation can be
// made to fail (failAt = its name, result failure) or to throw std::bad_alloc
// (throwAt).
class RecordingPacker : public KorVisChartPacker {
 public:
  explicit RecordingPacker(CallLog& log) : log_(log) {}

  std::function<HRESULT(float ratio)> packResult = [](float) { return S_OK; };
  std::string failAt;
  HRESULT failure = E_FAIL;
  std::string throwAt;
  std::vector<float> ratios;
  float spacing = -1.0f;
  KorVisChartCollection* collection = nullptr;

  HRESULT SetChartCollection(KorVisChartCollection* c) override {
    collection = c;
    return Record("SetChartCollection");
  }
  HRESULT SetSpacing(float s) override {
    spacing = s;
    return Record("SetSpacing");
  }
  HRESULT SetSquareRatio(float ratio) override {
    ratios.push_back(ratio);
    return Record("SetSquareRatio");
  }
  float GetSquareRatio() const override {
    log_.push_back("GetSquareRatio");
    return ratios.empty() ? 0.0f : ratios.back();
  }
  HRESULT Pack() override {
    const HRESULT result = Record("Pack");
    return result < 0 ? result : packResult(ratios.empty() ? 0.0f : ratios.back());
  }
  float GetPackingEfficiency() const override {
    log_.push_back("GetPackingEfficiency");
    return 0.5f;
  }
  HRESULT SetGlobalTextureCoordinatesOnCharts() override { return Record("SetGlobalTextureCoordinatesOnCharts"); }

 private:
  HRESULT Record(const std::string& name) {
    log_.push_back(name);
    if (name == throwAt) throw std::bad_alloc();
    return name == failAt ? failure : S_OK;
  }
  CallLog& log_;
};

// A generator that appends `chartsPerCall` fixed charts and records the edit
// mode the reps were in when it ran.
class RecordingGenerator : public KorVisChartGenerator {
 public:
  explicit RecordingGenerator(CallLog& log) : log_(log) {}

  HRESULT result = S_OK;
  bool throws = false;
  int chartsPerCall = 2;
  int* destroyed = nullptr;
  std::function<void()> onChartDestroyed;
  std::vector<bool> needsEditModeSeen;

  HRESULT GenerateCharts(const list<Kor3DRep>& reps, KorVisChartCollection* collection) override {
    log_.push_back("GenerateCharts");
    for (int i = 0; i < reps.Size(); ++i)
      if (auto* rep = dynamic_cast<KorSurfacicRep*>(reps[i])) needsEditModeSeen.push_back(rep->NeedsEditMode());
    for (int k = 0; k < chartsPerCall; ++k) {
      auto* chart = new StandInChart(1.0f, 2.0f);
      chart->CountingDestructionIn(destroyed).OnDestroy(onChartDestroyed);
      collection->Append(chart);
    }
    if (throws) throw std::bad_alloc();
    return result;
  }

 private:
  CallLog& log_;
};

}  // namespace korvis_test
