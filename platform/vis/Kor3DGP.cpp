/*
 * Ends the GP class chain with a null parent and counts references without a lock, deleting the GP
 * at zero.
 */
#include "platform/vis/Kor3DGP.h"

const KorMetaClass* Kor3DGP::MetaObject() {
  static const KorMetaClass meta("Kor3DGP", nullptr);
  return &meta;
}

const KorMetaClass* Kor3DGP::GetClassMeta() const { return MetaObject(); }

int Kor3DGP::AddRef() { return ++refCount_; }

int Kor3DGP::Release() {
  const int remaining = --refCount_;
  if (remaining == 0) delete this;
  return remaining;
}
