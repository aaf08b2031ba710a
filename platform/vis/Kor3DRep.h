#pragma once

#include <string>

#include "platform/system/KorMetaClass.h"

// A representation of a 3D object. Reps are owned by their creator.
class Kor3DRep {
 public:
  Kor3DRep() = default;
  Kor3DRep(const Kor3DRep&) = delete;
  Kor3DRep& operator=(const Kor3DRep&) = delete;
  virtual ~Kor3DRep() = default;

  static const KorMetaClass* MetaObject();
  virtual const KorMetaClass* GetClassMeta() const;

  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& GetName() const { return name_; }

 private:
  std::string name_;
};
