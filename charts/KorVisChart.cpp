#include "charts/KorVisChart.h"

#include "platform/vis/Kor3DFaceGP.h"

KorVisChart::KorVisChart() = default;

KorVisChart::~KorVisChart() = default;

HRESULT KorVisChart::SetFaceTextureCoordinates(Kor3DFaceGP* face, const float* coords) {
  if (face == nullptr) return E_UNEXPECTED;
  if (coords == nullptr) return E_INVALIDARG;
  const HRESULT result = face->SetTextureCoordinates(coords, 3, 16);
  return result < 0 ? result : S_OK;
}
