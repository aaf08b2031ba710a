/*
 * Builds JSON values in memory; an object is two parallel lists, names in keys_ and values in
 * items_, kept equally long and in order of insertion.
 */
#include "tools/io/KorJsonValue.h"

#include <stdexcept>

KorJsonValue KorJsonValue::Array(std::initializer_list<KorJsonValue> items) {
  KorJsonValue array;
  array.kind_ = Kind::Array;
  array.items_.assign(items.begin(), items.end());
  return array;
}

// Names are not compared: a duplicate is kept, and operator[] finds the first.
KorJsonValue KorJsonValue::Object(std::initializer_list<Member> members) {
  KorJsonValue object;
  object.kind_ = Kind::Object;
  object.keys_.reserve(members.size());
  object.items_.reserve(members.size());
  for (const Member& member : members) {
    object.keys_.push_back(member.first);
    object.items_.push_back(member.second);
  }
  return object;
}

KorJsonValue& KorJsonValue::operator[](std::string_view key) {
  if (kind_ == Kind::Null) kind_ = Kind::Object;
  if (kind_ != Kind::Object) throw std::logic_error("a JSON member of a value that is no object");
  // A linear search, so building a large object this way costs quadratic time.
  for (std::size_t k = 0; k < keys_.size(); ++k)
    if (keys_[k] == key) return items_[k];
  // Both grow before either changes, so that a failure leaves them in step.
  keys_.reserve(keys_.size() + 1);
  items_.reserve(items_.size() + 1);
  keys_.emplace_back(key);
  items_.emplace_back();
  // Valid until the next member is added, which may move the items.
  return items_.back();
}

void KorJsonValue::push_back(KorJsonValue value) {
  if (kind_ == Kind::Null) kind_ = Kind::Array;
  if (kind_ != Kind::Array) throw std::logic_error("a JSON element of a value that is no array");
  items_.push_back(std::move(value));
}
