/*
 * Turns a JSON value into text by walking it depth first: Value picks the form for each kind, and
 * Container calls it again for every element, one level deeper. Output gathers in buffer_, which
 * goes to the stream once it reaches 64 KiB, and Write flushes the rest at the end. Strings are
 * checked as UTF-8 while they are escaped, so bad text is found midway, when earlier output may
 * already be on the stream.
 */
#include "tools/io/KorJsonWriter.h"

#include <charconv>
#include <cmath>
#include <new>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace {

constexpr std::size_t kFlushAt = 1 << 16;

}  // namespace

// The lead byte gives the length and the range of the second byte, which is where most overlong
// forms, surrogates and too large code points show; later bytes need only be 0x80 to 0xbf. The
// bytes C3 A9 give 2, while C0 80 gives 0 at the lead.
std::size_t KorJsonWriter::SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char lo = 0x80, hi = 0xbf;  // range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    // E0 80 80 would be an overlong form; ED A0 80 would be the surrogate U+D800.
    if (lead == 0xe0) lo = 0xa0;
    if (lead == 0xed) hi = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) lo = 0x90;
    if (lead == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  // Checked before the later bytes are read, which could otherwise lie past the end.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < lo || byte(at + 1) > hi) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(at + k) < 0x80 || byte(at + k) > 0xbf) return 0;
  return length;
}

KorJsonWriter::KorJsonWriter(std::ostream& out, int indent) : out_(out), indent_(indent) { buffer_.reserve(kFlushAt); }

// Does not flush: what is still buffered when Write throws is dropped.
KorJsonWriter::~KorJsonWriter() = default;

void KorJsonWriter::Write(const KorJsonValue& value) {
  Value(value, 0);
  Flush();
}

std::string KorJsonWriter::TextProblem(std::string_view text) {
  for (std::size_t k = 0; k < text.size();) {
    const std::size_t length = SequenceLength(text, k);
    if (length == 0) return "it is not valid UTF-8 (byte " + std::to_string(k) + ")";
    k += length;
  }
  return "";
}

std::string KorJsonWriter::Text(const KorJsonValue& value, int indent) {
  std::ostringstream text;
  KorJsonWriter(text, indent).Write(value);
  // A stream swallows the allocation failure of its own buffer.
  if (!text) throw std::bad_alloc();
  return text.str();
}

void KorJsonWriter::Value(const KorJsonValue& value, int depth) {
  char digits[32];
  switch (value.GetKind()) {
    case KorJsonValue::Kind::Null:
      Put("null");
      break;
    case KorJsonValue::Kind::Boolean:
      Put(value.Boolean() ? "true" : "false");
      break;
    case KorJsonValue::Kind::Integer:
      // to_chars writes no terminator, so the length comes from the returned end; 32 characters
      // hold any 64-bit integer.
      Put(std::string_view(digits, static_cast<std::size_t>(
                                       std::to_chars(digits, digits + sizeof digits, value.Integer()).ptr - digits)));
      break;
    case KorJsonValue::Kind::Unsigned:
      Put(std::string_view(digits, static_cast<std::size_t>(
                                       std::to_chars(digits, digits + sizeof digits, value.Unsigned()).ptr - digits)));
      break;
    case KorJsonValue::Kind::Float:
      Float(value.Float());
      break;
    case KorJsonValue::Kind::String:
      String(value.Text());
      break;
    case KorJsonValue::Kind::Array:
    case KorJsonValue::Kind::Object:
      Container(value, depth);
      break;
  }
}

void KorJsonWriter::Container(const KorJsonValue& value, int depth) {
  const bool object = value.GetKind() == KorJsonValue::Kind::Object;
  const std::size_t count = value.size();
  // Empty containers stay on one line even with an indent.
  if (count == 0) {
    Put(object ? "{}" : "[]");
    return;
  }
  Put(object ? '{' : '[');
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0) Put(',');
    NewLine(depth + 1);
    if (object) {
      String(value.Keys()[k]);
      Put(indent_ >= 0 ? ": " : ":");
    }
    Value(value.Items()[k], depth + 1);
  }
  NewLine(depth);
  Put(object ? '}' : ']');
}

void KorJsonWriter::NewLine(int depth) {
  if (indent_ < 0) return;
  Put('\n');
  // At depth 2 with an indent of 4 this adds 8 spaces.
  buffer_.append(static_cast<std::size_t>(depth) * static_cast<std::size_t>(indent_), ' ');
}

void KorJsonWriter::String(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  Put('"');
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t k = 0; k < text.size();) {
    const auto c = static_cast<unsigned char>(text[k]);
    const std::size_t length = SequenceLength(text, k);
    if (length == 0)
      throw std::invalid_argument("text for JSON is not valid UTF-8 (byte " + std::to_string(k) + " of \"" +
                                  std::string(text.substr(0, 64)) + "\")");
    // Bytes from 0x80 up pass here too, and k moves by whole sequences; the run is copied in one
    // piece later.
    if (c >= 0x20 && c != '"' && c != '\\') {
      k += length;
      continue;
    }
    Put(text.substr(plain, k - plain));
    switch (c) {
      case '"':
        Put("\\\"");
        break;
      case '\\':
        Put("\\\\");
        break;
      case '\b':
        Put("\\b");
        break;
      case '\f':
        Put("\\f");
        break;
      case '\n':
        Put("\\n");
        break;
      case '\r':
        Put("\\r");
        break;
      case '\t':
        Put("\\t");
        break;
      default: {
        const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        Put(std::string_view(escaped, 6));
      }
    }
    // Characters reaching this point are a single byte, so the next run starts one further on.
    plain = ++k;
  }
  Put(text.substr(plain));
  Put('"');
}

void KorJsonWriter::Float(double value) {
  if (!std::isfinite(value)) {
    Put("null");
    return;
  }
  // The files written before this writer took nlohmann's form of a number;
  // a number alone holds no children, so neither making nor destroying it
  // can end the program when memory runs out.
  Put(nlohmann::json(value).dump());
}

void KorJsonWriter::Put(std::string_view text) {
  if (text.size() >= kFlushAt) {
    // What is buffered must go first, or the large piece would overtake it.
    Flush();
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    return;
  }
  buffer_.append(text);
  if (buffer_.size() >= kFlushAt) Flush();
}

void KorJsonWriter::Put(char c) {
  buffer_.push_back(c);
  if (buffer_.size() >= kFlushAt) Flush();
}

void KorJsonWriter::Flush() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}
