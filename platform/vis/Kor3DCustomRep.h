#pragma once

#include "platform/vis/Kor3DRep.h"
#include "platform/vis/KorGPList.h"

// A rep whose GPs its owner assembles freely; it has no edit mode.
class Kor3DCustomRep : public Kor3DRep {
 public:
  static const KorMetaClass* MetaObject();
  const KorMetaClass* GetClassMeta() const override;

  virtual int GetGPCount() const { return gps_.Count(); }
  virtual Kor3DGP* GetGP(int index) const { return gps_.Get(index); }
  // The rep takes a reference of its own on `gp`.
  void AddGP(Kor3DGP* gp) { gps_.Add(gp); }

 private:
  KorGPList gps_;
};
