/*
 * Chains its meta object to Kor3DFaceGP's, so that it also counts as a face.
 */
#include "platform/vis/Kor3DPlanarFaceGP.h"

const KorMetaClass* Kor3DPlanarFaceGP::MetaObject() {
  static const KorMetaClass meta("Kor3DPlanarFaceGP", Kor3DFaceGP::MetaObject());
  return &meta;
}

const KorMetaClass* Kor3DPlanarFaceGP::GetClassMeta() const { return MetaObject(); }
