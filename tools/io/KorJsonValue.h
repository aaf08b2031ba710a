#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// A JSON value to be written (KorJsonWriter): null, a boolean, an integer,
// a floating-point number, a string, an array, or an object whose members
// keep the order they were added in. Building one throws std::bad_alloc
// when memory runs out; destroying one never allocates, so that the
// exception reaches whoever handles it.
class KorJsonValue {
 public:
  enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
  using Member = std::pair<std::string, KorJsonValue>;

  KorJsonValue() = default;
  KorJsonValue(std::nullptr_t) {}
  KorJsonValue(bool value) : kind_(Kind::Boolean), boolean_(value) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  KorJsonValue(T value) {
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::Integer;
      integer_ = value;
    } else {
      kind_ = Kind::Unsigned;
      unsigned_ = value;
    }
  }
  KorJsonValue(double value) : kind_(Kind::Float), float_(value) {}
  KorJsonValue(float value) : kind_(Kind::Float), float_(value) {}
  KorJsonValue(const char* text) : kind_(Kind::String), text_(text) {}
  KorJsonValue(std::string text) : kind_(Kind::String), text_(std::move(text)) {}
  KorJsonValue(std::string_view text) : kind_(Kind::String), text_(text) {}
  // An array of the values.
  template <class T>
  KorJsonValue(const std::vector<T>& values) : kind_(Kind::Array) {
    items_.reserve(values.size());
    for (const T& value : values) items_.emplace_back(value);
  }

  static KorJsonValue Array(std::initializer_list<KorJsonValue> items = {});
  static KorJsonValue Object(std::initializer_list<Member> members = {});

  // The member of that name of an object, added (as null) when missing; a
  // null value becomes an object first.
  KorJsonValue& operator[](std::string_view key);
  // Appends to an array; a null value becomes an array first.
  void push_back(KorJsonValue value);

  Kind GetKind() const { return kind_; }
  // Elements of an array, members of an object; 0 otherwise.
  std::size_t size() const { return items_.size(); }

  bool Boolean() const { return boolean_; }
  long long Integer() const { return integer_; }
  unsigned long long Unsigned() const { return unsigned_; }
  double Float() const { return float_; }
  const std::string& Text() const { return text_; }
  // The elements of an array, or the values of an object's members.
  const std::vector<KorJsonValue>& Items() const { return items_; }
  // The names of an object's members, one per item.
  const std::vector<std::string>& Keys() const { return keys_; }

 private:
  Kind kind_ = Kind::Null;
  bool boolean_ = false;
  long long integer_ = 0;
  unsigned long long unsigned_ = 0;
  double float_ = 0.0;
  std::string text_;
  std::vector<KorJsonValue> items_;
  std::vector<std::string> keys_;
};
