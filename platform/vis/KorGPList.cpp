#include "platform/vis/KorGPList.h"

#include <algorithm>

KorGPList::~KorGPList() {
  for (Kor3DGP* gp : gps_)
    if (gp != nullptr) gp->Release();
}

void KorGPList::Add(Kor3DGP* gp) {
  // Room made before the reference is taken, so that a failure leaves the
  // list and the count as they were; doubled, so that a rep of many GPs is
  // not copied once per GP.
  if (gps_.size() == gps_.capacity()) gps_.reserve(std::max<std::size_t>(4, 2 * gps_.size()));
  if (gp != nullptr) gp->AddRef();
  gps_.push_back(gp);
}

Kor3DGP* KorGPList::Get(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return gps_[static_cast<std::size_t>(index)];
}
