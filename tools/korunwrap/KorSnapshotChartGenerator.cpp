/*
 * Records the sizes and local coordinates of built charts and replays them as new charts over the
 * same reps. Capture has to run first, since GenerateCharts pairs snapshots with GPs by position
 * alone. The replayed charts refer to the stored snapshots instead of copying them, so the
 * generator must outlive them and Capture must not run again while they are in use.
 */
#include "tools/korunwrap/KorSnapshotChartGenerator.h"

#include <memory>

#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"
#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/KorRef.h"
#include "platform/vis/KorSurfacicRep.h"

namespace {

using Snapshot = KorSnapshotChartGenerator::Snapshot;

// The module's face chart, rebuilt from a snapshot: same sizes, same local
// coordinates (kept as floats, as the face chart keeps them), same answers.
class SnapshotChart : public KorVisChart {
 public:
  SnapshotChart(const Snapshot& snapshot, Kor3DGP* gp) : snapshot_(snapshot) {
    // The cast is allowed only after the class check; for any other GP the sizes and coordinates
    // still come from the snapshot.
    if (gp != nullptr && gp->GetClassMeta()->IsAKindOf(Kor3DFaceGP::MetaObject()) != 0)
      face_ = KorRef<Kor3DFaceGP>::Share(static_cast<Kor3DFaceGP*>(gp));
  }

  float GetWidth() override { return snapshot_.width; }
  float GetHeight() override { return snapshot_.height; }
  float GetArea() override { return snapshot_.area; }
  int GetVertexCount() override { return snapshot_.vertexCount; }
  HRESULT GetUV(int index, double* u, double* v) override {
    // The codes differ on purpose: Capture reads E_UNEXPECTED as a chart without coordinates,
    // while E_INVALIDARG only refuses the index.
    if (!snapshot_.hasCoordinates) return E_UNEXPECTED;
    if (index < 0 || index >= snapshot_.vertexCount) return E_INVALIDARG;
    *u = static_cast<double>(snapshot_.coordinates[2 * static_cast<std::size_t>(index)]);
    *v = static_cast<double>(snapshot_.coordinates[2 * static_cast<std::size_t>(index) + 1]);
    return S_OK;
  }
  HRESULT SetOffset(float u, float v) override {
    // Zero is accepted, and a refused pair leaves the former offset in place.
    if (0.0f > u || 0.0f > v) return E_INVALIDARG;
    u_ = u;
    v_ = v;
    return S_OK;
  }
  HRESULT GetOffset(float* u, float* v) override {
    *u = u_;
    *v = v_;
    return S_OK;
  }
  HRESULT SetTextureCoordinates(const float* coords) override { return SetFaceTextureCoordinates(face_.get(), coords); }

 private:
  const Snapshot& snapshot_;
  KorRef<Kor3DFaceGP> face_;
  float u_ = 0.0f;
  float v_ = 0.0f;
};

}  // namespace

KorSnapshotChartGenerator::KorSnapshotChartGenerator() = default;

KorSnapshotChartGenerator::~KorSnapshotChartGenerator() = default;

void KorSnapshotChartGenerator::Capture(const std::vector<KorVisChart*>& charts) {
  // Filled aside and moved in at the end, so an exception midway leaves the earlier capture whole.
  std::vector<Snapshot> snapshots(charts.size());
  for (std::size_t c = 0; c < charts.size(); ++c) {
    KorVisChart& chart = *charts[c];
    Snapshot& snapshot = snapshots[c];
    snapshot.width = chart.GetWidth();
    snapshot.height = chart.GetHeight();
    snapshot.area = chart.GetArea();
    snapshot.vertexCount = chart.GetVertexCount();
    double u = 0.0, v = 0.0;
    // Index 0 is a probe. Any answer but E_UNEXPECTED counts, so a chart that merely refuses the
    // index is still marked as having coordinates.
    snapshot.hasCoordinates = chart.GetUV(0, &u, &v) != E_UNEXPECTED;
    if (!snapshot.hasCoordinates || snapshot.vertexCount <= 0) continue;
    snapshot.coordinates.resize(2 * static_cast<std::size_t>(snapshot.vertexCount));
    for (int i = 0; i < snapshot.vertexCount; ++i) {
      chart.GetUV(i, &u, &v);
      // The face chart keeps floats: the round trip through double is exact.
      snapshot.coordinates[2 * static_cast<std::size_t>(i)] = static_cast<float>(u);
      snapshot.coordinates[2 * static_cast<std::size_t>(i) + 1] = static_cast<float>(v);
    }
  }
  snapshots_ = std::move(snapshots);
}

HRESULT KorSnapshotChartGenerator::GenerateCharts(const list<Kor3DRep>& reps, KorVisChartCollection* collection) {
  // Runs on across the reps: after a first rep with 2 GPs, the second rep starts at snapshot 2.
  std::size_t next = 0;
  for (int i = 0; i < reps.Size() && reps[i] != nullptr; ++i) {
    if (reps[i]->GetClassMeta()->IsAKindOf(KorSurfacicRep::MetaObject()) == 0) return E_UNEXPECTED;
    const auto& rep = *static_cast<KorSurfacicRep*>(reps[i]);
    const int count = rep.GetGPCount();
    // next never exceeds the number of snapshots, so the subtraction cannot wrap. On a mismatch
    // the charts of earlier reps are already in the collection.
    if (static_cast<std::size_t>(count) > snapshots_.size() - next) return E_UNEXPECTED;
    TraceRepStart(count);
    for (int j = 0; j < count; ++j) {
      std::unique_ptr<SnapshotChart> chart(new SnapshotChart(snapshots_[next++], rep.GetGP(j)));
      // The pointer is released only after Append returns, so an exception from Append does not
      // leak the chart.
      collection->Append(chart.get());
      chart.release();
    }
    TraceRepEnd();
  }
  return next == snapshots_.size() ? S_OK : E_UNEXPECTED;
}
