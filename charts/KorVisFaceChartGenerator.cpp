#include "charts/KorVisFaceChartGenerator.h"

#include <memory>

#include "charts/KorVisChartCollection.h"
#include "charts/KorVisFaceChart.h"
#include "platform/vis/Kor3DCustomRep.h"
#include "platform/vis/KorSurfacicRep.h"
#include "unwrap/KorVisUnwrapModule.h"

namespace {

// Appends one chart per GP; the collection owns each chart once appended.
template <class Rep>
void AppendCharts(const Rep& rep, int count, KorVisChartCollection& collection) {
  const KorTrace& trace = KorVisUnwrapModule::GeneratorTrace();
  KorVisUnwrapModule::Trace(trace, "Retrieved %d GPs.\nCreating Charts...", count);
  for (int j = 0; j < count; ++j) {
    std::unique_ptr<KorVisFaceChart> chart(new KorVisFaceChart(rep.GetGP(j)));
    collection.Append(chart.get());
    chart.release();
  }
  KorVisUnwrapModule::Trace(trace, "OK!\n");
}

}  // namespace

KorVisFaceChartGenerator::KorVisFaceChartGenerator() = default;

KorVisFaceChartGenerator::~KorVisFaceChartGenerator() = default;

HRESULT KorVisFaceChartGenerator::GenerateCharts(const list<Kor3DRep>& reps, KorVisChartCollection* collection) {
  for (int i = 0; i < reps.Size() && reps[i] != nullptr; ++i) {
    Kor3DRep* rep = reps[i];
    const int isSurfacic = rep->GetClassMeta()->IsAKindOf(KorVisUnwrapModule::SurfacicRepMeta());
    const int isCustom = rep->GetClassMeta()->IsAKindOf(KorVisUnwrapModule::CustomRepMeta());
    if (isSurfacic != 0) {
      const auto& surfacic = *static_cast<KorSurfacicRep*>(rep);
      if (surfacic.NeedsEditMode()) return E_INVALIDARG;
      AppendCharts(surfacic, surfacic.GetGPCount(), *collection);
    } else if (isCustom != 0) {
      const auto& custom = *static_cast<Kor3DCustomRep*>(rep);
      AppendCharts(custom, custom.GetGPCount(), *collection);
    } else {
      collection->Empty();
      return E_INVALIDARG;
    }
  }
  return S_OK;
}
