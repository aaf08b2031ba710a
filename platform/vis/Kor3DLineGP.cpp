/*
 * Names Kor3DGP's meta object as the parent of its own, built at first call.
 */
#include "platform/vis/Kor3DLineGP.h"

const KorMetaClass* Kor3DLineGP::MetaObject() {
  static const KorMetaClass meta("Kor3DLineGP", Kor3DGP::MetaObject());
  return &meta;
}

const KorMetaClass* Kor3DLineGP::GetClassMeta() const { return MetaObject(); }
