#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "tools/io/KorJsonValue.h"

// Writes JSON text straight onto a stream, laid out as nlohmann::json's
// dump() lays it out (so that files keep their bytes): compact without an
// indent, otherwise one member or element per line, `indent` spaces per
// level, ": " after keys. Strings are written as UTF-8 with the characters
// JSON requires escaped; a string that is not valid UTF-8 throws
// std::invalid_argument. Floating-point numbers take the shortest form that
// reads back unchanged; infinities and NaN are written as null.
class KorJsonWriter {
 public:
  // `indent` < 0: compact.
  KorJsonWriter(std::ostream& out, int indent = -1);
  ~KorJsonWriter();
  KorJsonWriter(const KorJsonWriter&) = delete;
  KorJsonWriter& operator=(const KorJsonWriter&) = delete;

  // Writes `value` whole; call once per writer. Throws std::bad_alloc,
  // std::invalid_argument.
  void Write(const KorJsonValue& value);

  // Why `text` cannot be written as a JSON string ("" when it can): JSON
  // carries Unicode text, and a name that is not valid UTF-8 is not.
  static std::string TextProblem(std::string_view text);
  // Length of the UTF-8 sequence that starts at `at` (< text.size()), 0
  // when it is not a valid one (overlong forms, surrogates and code points
  // above U+10FFFF included).
  static std::size_t SequenceLength(std::string_view text, std::size_t at);

  // The JSON text of `value` as a string.
  static std::string Text(const KorJsonValue& value, int indent = -1);

 private:
  void Value(const KorJsonValue& value, int depth);
  void Container(const KorJsonValue& value, int depth);
  void String(std::string_view text);
  void Float(double value);
  void Put(std::string_view text);
  void Put(char c);
  void NewLine(int depth);
  void Flush();

  std::ostream& out_;
  int indent_;
  std::string buffer_;
};
