// The writer lays JSON out byte for byte as nlohmann::json's dump() did
// before it, so that reports and glTF files keep their bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>

#include "tools/io/KorJsonValue.h"
#include "tools/io/KorJsonWriter.h"

namespace {

using Ordered = nlohmann::ordered_json;

// Rebuilds the value as nlohmann's own type, one nesting level per call, so that its dump() gives
// the bytes to compare with. The ordered variant matters: plain nlohmann::json sorts its keys, and
// the members z, a, m of NestedOrderKept would come out as a, m, z.
Ordered Reference(const KorJsonValue& value) {
  switch (value.GetKind()) {
    case KorJsonValue::Kind::Null:
      return nullptr;
    case KorJsonValue::Kind::Boolean:
      return value.Boolean();
    case KorJsonValue::Kind::Integer:
      return value.Integer();
    // Kept apart from the signed kind because the largest unsigned long long in the Integers case
    // does not fit in a long long.
    case KorJsonValue::Kind::Unsigned:
      return value.Unsigned();
    case KorJsonValue::Kind::Float:
      return value.Float();
    case KorJsonValue::Kind::String:
      return value.Text();
    case KorJsonValue::Kind::Array: {
      Ordered array = Ordered::array();
      for (const KorJsonValue& item : value.Items()) array.push_back(Reference(item));
      return array;
    }
    case KorJsonValue::Kind::Object: {
      Ordered object = Ordered::object();
      for (std::size_t k = 0; k < value.size(); ++k) object[value.Keys()[k]] = Reference(value.Items()[k]);
      return object;
    }
  }
  return nullptr;
}

struct JsonCase {
  // Becomes part of the test's name, so it has to be unique among the cases and made of letters
  // and digits.
  const char* name;
  KorJsonValue value;
};

std::vector<JsonCase> Cases() {
  using J = KorJsonValue;
  const double inf = std::numeric_limits<double>::infinity();
  return {
      {"Null", J()},
      {"Booleans", J::Array({true, false})},
      {"EmptyContainers",
       J::Object({{"array", J::Array()}, {"object", J::Object()}, {"nested", J::Array({J::Array()})}})},
      {"Integers", J::Array({0, -1, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max(),
                             std::numeric_limits<unsigned long long>::max(), std::size_t{42}})},
      {"Floats", J::Array({0.1, 1e-7, 1e21, 1e300, 5e-324, -0.0, 1.0, 123456789.0, 0.1f, 1e-5f, 12345.678f,
                           std::nan(""), inf, -inf})},
      {"Escapes", J(std::string("quote\" backslash\\ \b\f\n\r\t \x01\x1f\x7f /slash", 34))},
      {"Utf8", J("\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80")},
      {"NestedOrderKept", J::Object({{"z", 1},
                                     {"a", J::Object({{"list", J::Array({1, "two", J::Object({{"three", 3.5}})})}})},
                                     {"m", nullptr}})},
  };
}

class KorJsonWriterTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(KorJsonWriterTest, SameBytesAsTheEarlierDump) {
  // An indent of -1 is nlohmann's compact form on one line; 1 and 2 break the lines and indent by
  // that many spaces a level.
  for (const int indent : {-1, 1, 2}) {
    const KorJsonValue& value = GetParam().value;
    EXPECT_EQ(KorJsonWriter::Text(value, indent), Reference(value).dump(indent)) << "indent " << indent;
  }
}

INSTANTIATE_TEST_SUITE_P(Values, KorJsonWriterTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<JsonCase>& info) { return std::string(info.param.name); });

TEST(KorJsonWriterNumbersTest, RandomDoublesMatchTheEarlierDump) {
  std::mt19937_64 random(7);
  for (int k = 0; k < 20000; ++k) {
    double value = 0.0;
    const std::uint64_t bits = random();
    std::memcpy(&value, &bits, sizeof value);
    // Raw bits mostly give extreme exponents, so each even k takes a plainer number. The shift
    // leaves 53 bits, which a double holds exactly, and ldexp brings them below 1 and halves them
    // k % 40 times more: for k = 2 the exponent is -55 and the value stays under 0.25.
    if (k % 2 == 0) value = std::ldexp(static_cast<double>(bits >> 11), -53 - static_cast<int>(k % 40));
    ASSERT_EQ(KorJsonWriter::Text(KorJsonValue(value)), Ordered(value).dump()) << k;
  }
}

TEST(KorJsonWriterTest, TextThatIsNotUtf8IsRefused) {
  // In order: a byte UTF-8 never uses, an overlong slash, a surrogate, a code point above
  // U+10FFFF, a sequence cut short and a continuation byte without its lead.
  for (const char* bad : {"\xff", "a\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80"}) {
    EXPECT_THROW(KorJsonWriter::Text(KorJsonValue(bad)), std::invalid_argument) << bad;
    EXPECT_THROW(Ordered(bad).dump(), nlohmann::json::exception) << "the earlier dump refused it too";
  }
}

TEST(KorJsonValueTest, MembersAreFoundAgainAndAddedInOrder) {
  KorJsonValue object;
  object["b"] = 1;
  object["a"] = 2;
  // Assigning to a key that exists replaces its value in place, so b stays ahead of a.
  object["b"] = 3;
  EXPECT_EQ(KorJsonWriter::Text(object), R"({"b":3,"a":2})");
  KorJsonValue array;
  array.push_back("x");
  EXPECT_EQ(KorJsonWriter::Text(array), R"(["x"])");
  EXPECT_THROW(array["key"], std::logic_error);
}

}  // namespace
