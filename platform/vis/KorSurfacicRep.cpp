/*
 * Places the rep under Kor3DRep and sets its edit mode flag, which a refused value leaves as it
 * was.
 */
#include "platform/vis/KorSurfacicRep.h"

const KorMetaClass* KorSurfacicRep::MetaObject() {
  static const KorMetaClass meta("KorSurfacicRep", Kor3DRep::MetaObject());
  return &meta;
}

const KorMetaClass* KorSurfacicRep::GetClassMeta() const { return MetaObject(); }

HRESULT KorSurfacicRep::SetEditMode(int on) {
  if (on != 0 && on != 1) return E_INVALIDARG;
  editMode_ = on;
  return S_OK;
}
