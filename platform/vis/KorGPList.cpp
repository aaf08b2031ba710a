#include "platform/vis/KorGPList.h"

KorGPList::~KorGPList() {
  for (Kor3DGP* gp : gps_)
    if (gp != nullptr) gp->Release();
}

void KorGPList::Add(Kor3DGP* gp) {
  gps_.reserve(gps_.size() + 1);
  if (gp != nullptr) gp->AddRef();
  gps_.push_back(gp);
}

Kor3DGP* KorGPList::Get(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return gps_[static_cast<std::size_t>(index)];
}
