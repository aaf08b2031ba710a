#pragma once

#include "platform/system/KorResult.h"
#include "platform/vis/Kor3DRep.h"
#include "platform/vis/KorGPList.h"

// A rep made of surface GPs. A rep built with needsEditMode must be switched
// into edit mode before its GPs may be read.
class KorSurfacicRep : public Kor3DRep {
 public:
  explicit KorSurfacicRep(bool needsEditMode = false) : needsEditMode_(needsEditMode) {}

  static const KorMetaClass* MetaObject();
  const KorMetaClass* GetClassMeta() const override;

  // True while the rep needs edit mode and is not in it.
  virtual bool NeedsEditMode() const { return needsEditMode_ && editMode_ == 0; }
  // 1: on, 0: off. S_OK, or E_INVALIDARG for any other value.
  virtual HRESULT SetEditMode(int on);
  int GetEditMode() const { return editMode_; }

  virtual int GetGPCount() const { return gps_.Count(); }
  virtual Kor3DGP* GetGP(int index) const { return gps_.Get(index); }
  // The rep takes a reference of its own on `gp`.
  void AddGP(Kor3DGP* gp) { gps_.Add(gp); }

 private:
  bool needsEditMode_;
  int editMode_ = 0;
  KorGPList gps_;
};
