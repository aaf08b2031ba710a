#pragma once

#include "platform/vis/Kor3DFaceGP.h"

// A face that lies in one plane; its first normal is the plane's normal.
class Kor3DPlanarFaceGP : public Kor3DFaceGP {
 public:
  using Kor3DFaceGP::Kor3DFaceGP;

  static const KorMetaClass* MetaObject();
  const KorMetaClass* GetClassMeta() const override;
};
