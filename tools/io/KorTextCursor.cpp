/*
 * Cuts text into lines and tokens that are views into the caller's buffer, and converts tokens to
 * numbers with std::from_chars. NextLine has to succeed before NextToken yields anything: it
 * resets the token position and checks the line, so that tokens come from lines already checked.
 * The number parsers are static and share Start, which strips the sign and the hexadecimal prefix.
 */
#include "tools/io/KorTextCursor.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "tools/io/KorInputError.h"

KorTextCursor::KorTextCursor(std::string_view text, const std::string& path, Controls controls)
    : text_(text), path_(path), controls_(controls) {}

bool KorTextCursor::NextLine() {
  if (next_ >= text_.size()) return false;
  const char* start = text_.data() + next_;
  const std::size_t left = text_.size() - next_;
  const auto* newline = static_cast<const char*>(std::memchr(start, '\n', left));
  const std::size_t length = newline != nullptr ? static_cast<std::size_t>(newline - start) : left;
  // For "a\r\nb" this goes from 0 to 3 and then to 4. A newline at the very end of the text adds
  // no empty last line.
  next_ += length + (newline != nullptr ? 1 : 0);
  line_ = std::string_view(start, length);
  // Only one is dropped: if two stand before the newline, the other is refused below.
  if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
  token_ = 0;
  // Counted before the checks, so that Fail names this line.
  ++number_;
  if (std::memchr(line_.data(), '\0', line_.size()) != nullptr) Fail("the line holds a NUL byte");
  // A lone carriage return ends a line for some readers and not for others:
  // a file that depends on it is read out of step by one of them.
  if (std::memchr(line_.data(), '\r', line_.size()) != nullptr) Fail("a carriage return stands inside the line");
  if (controls_ == Controls::Refused)
    for (const char c : line_)
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t') Fail("a control character stands inside the line");
  return true;
}

bool KorTextCursor::IsBlank(char c) const {
  return c == ' ' || c == '\t' || (controls_ == Controls::Blanks && (c == '\f' || c == '\v'));
}

std::string_view KorTextCursor::NextToken() {
  while (token_ < line_.size() && IsBlank(line_[token_])) ++token_;
  const std::size_t start = token_;
  while (token_ < line_.size() && !IsBlank(line_[token_])) ++token_;
  return line_.substr(start, token_ - start);
}

void KorTextCursor::Fail(const std::string& reason) const { throw KorInputError(path_, number_, reason); }

namespace {

// An optional sign and, for hexadecimal digits, their "0x": what
// std::from_chars does not take itself.
struct NumberStart {
  const char* begin;
  bool negative = false;
  bool hexadecimal = false;
};

NumberStart Start(std::string_view token) {
  NumberStart start{token.data()};
  const char* end = token.data() + token.size();
  if (start.begin < end && (*start.begin == '+' || *start.begin == '-')) {
    start.negative = *start.begin == '-';
    ++start.begin;
  }
  // "0x" alone has no digit after it and stays decimal; from_chars then stops at the 'x' and the
  // token is refused.
  if (end - start.begin > 2 && start.begin[0] == '0' && (start.begin[1] == 'x' || start.begin[1] == 'X')) {
    start.hexadecimal = true;
    start.begin += 2;
  }
  return start;
}

}  // namespace

// "-0x1p3" is read as 1p3, which is 8, and then negated. "inf" and "nan" pass, since from_chars
// takes them, so a caller that needs finite values must test for them. The value counts only when
// the result is true.
bool KorTextCursor::ParseDouble(std::string_view token, double& value) {
  const NumberStart start = Start(token);
  const char* end = token.data() + token.size();
  // A second sign is no number, though from_chars would take it.
  if (start.begin == end || *start.begin == '-' || *start.begin == '+') return false;
  const auto format = start.hexadecimal ? std::chars_format::hex : std::chars_format::general;
  const auto result = std::from_chars(start.begin, end, value, format);
  if (result.ec != std::errc() || result.ptr != end) return false;
  if (start.negative) value = -value;
  return true;
}

bool KorTextCursor::ParseInteger(std::string_view token, long long& value) {
  const NumberStart start = Start(token);
  const char* end = token.data() + token.size();
  if (start.begin == end || start.hexadecimal || *start.begin == '-' || *start.begin == '+') return false;
  unsigned long long magnitude = 0;
  const auto result = std::from_chars(start.begin, end, magnitude);
  if (result.ec != std::errc() || result.ptr != end) return false;
  constexpr auto kLargest = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  // Keeps the cast and the negation below from overflowing.
  if (magnitude > kLargest) return false;
  value = start.negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return true;
}
