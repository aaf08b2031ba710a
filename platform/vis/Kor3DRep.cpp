/*
 * Gives reps a root meta object, separate from that of GPs.
 */
#include "platform/vis/Kor3DRep.h"

const KorMetaClass* Kor3DRep::MetaObject() {
  static const KorMetaClass meta("Kor3DRep", nullptr);
  return &meta;
}

const KorMetaClass* Kor3DRep::GetClassMeta() const { return MetaObject(); }
