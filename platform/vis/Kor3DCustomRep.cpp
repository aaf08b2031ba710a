/*
 * Supplies the rep's class descriptor, a function-local static built on first call and linked to
 * Kor3DRep's.
 */
#include "platform/vis/Kor3DCustomRep.h"

const KorMetaClass* Kor3DCustomRep::MetaObject() {
  static const KorMetaClass meta("Kor3DCustomRep", Kor3DRep::MetaObject());
  return &meta;
}

const KorMetaClass* Kor3DCustomRep::GetClassMeta() const { return MetaObject(); }
