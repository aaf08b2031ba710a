#pragma once

#include <utility>

// Owning handle on one reference of a reference-counted host object
// (AddRef/Release). Adopt takes over a reference the caller already holds,
// as a freshly created GP's; Share adds one.
template <class T>
class KorRef {
 public:
  KorRef() = default;
  static KorRef Adopt(T* object) { return KorRef(object); }
  static KorRef Share(T* object) {
    if (object != nullptr) object->AddRef();
    return KorRef(object);
  }

  KorRef(const KorRef& other) : object_(other.object_) {
    if (object_ != nullptr) object_->AddRef();
  }
  KorRef(KorRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  KorRef& operator=(KorRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~KorRef() {
    if (object_ != nullptr) object_->Release();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit KorRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};
