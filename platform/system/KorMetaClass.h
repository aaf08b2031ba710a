#pragma once

// Run-time class descriptor: one static instance per class, linked to the
// descriptor of its base class.
class KorMetaClass {
 public:
  KorMetaClass(const char* name, const KorMetaClass* base) : name_(name), base_(base) {}
  KorMetaClass(const KorMetaClass&) = delete;
  KorMetaClass& operator=(const KorMetaClass&) = delete;

  // Non-zero when this class is `other` or derives from it; 0 for null.
  int IsAKindOf(const KorMetaClass* other) const;

  const char* GetName() const { return name_; }
  const KorMetaClass* GetBase() const { return base_; }

 private:
  const char* name_;
  const KorMetaClass* base_;
};
