#pragma once

#include "platform/system/KorMetaClass.h"

// A graphic primitive: the reference-counted base of every GP. A new GP holds
// one reference, its creator's; the last Release deletes it.
class Kor3DGP {
 public:
  Kor3DGP() = default;
  Kor3DGP(const Kor3DGP&) = delete;
  Kor3DGP& operator=(const Kor3DGP&) = delete;

  static const KorMetaClass* MetaObject();
  virtual const KorMetaClass* GetClassMeta() const;

  // Both return the reference count after the call.
  virtual int AddRef();
  virtual int Release();

  int GetRefCount() const { return refCount_; }

 protected:
  virtual ~Kor3DGP() = default;

 private:
  int refCount_ = 1;
};
