#pragma once

#include <cstddef>
#include <vector>

#include "platform/vis/Kor3DGP.h"

// The GPs of one rep, each held by one reference; null entries allowed.
class KorGPList {
 public:
  KorGPList() = default;
  KorGPList(const KorGPList&) = delete;
  KorGPList& operator=(const KorGPList&) = delete;
  ~KorGPList();

  // Takes a reference of its own on `gp` (null is kept as a null entry).
  void Add(Kor3DGP* gp);
  int Count() const { return static_cast<int>(gps_.size()); }
  // Null for an index outside 0..Count()-1.
  Kor3DGP* Get(int index) const;

 private:
  std::vector<Kor3DGP*> gps_;
};
