/*
 * Runs KorProductName::Clean over a table of raw names and compares each result byte for byte. The
 * cleaned name must also pass the checks of the OBJ and JSON writers and come out unchanged from a
 * second cleaning. A separate test pins the form of the paths built from instances and faces.
 */
#include "tools/io/KorProductName.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/io/KorJsonWriter.h"
#include "tools/io/KorObjWriter.h"

namespace {

struct CleanCase {
  const char* name;
  std::string raw;
  std::string clean;
};

void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.name; }

// The limit counts bytes: 254 x's and a two-byte character make 256, and a cut at 255 would split
// that character, so it goes whole and 254 remain. A refused byte gives one underscore each: \xc3
// needs a continuation byte, "(" is none, so "(" itself stays.
const CleanCase kCleanCases[] = {
    {"PlainNameStays", "BOLT M6", "BOLT M6"},
    {"ColonsStay", "NUT::1", "NUT::1"},
    {"UnicodeStays", "Schraube \xc3\xa4\xe2\x82\xac", "Schraube \xc3\xa4\xe2\x82\xac"},
    {"SlashIsNoSeparator", "A/B", "A_B"},
    {"LineBreaksAndTabs", "a\nb\r\tc", "a_b__c"},
    {"DeleteCharacter", "a\x7f", "a_"},
    {"BytesThatAreNoUtf8", "a\xff\xc3(", "a__("},
    {"OverlongForm", "\xc0\xaf", "__"},
    {"SpacesAtTheEndsDropped", "  Part 1  ", "Part 1"},
    {"EmptyIsUnnamed", "", "unnamed"},
    {"OnlySpacesIsUnnamed", "   ", "unnamed"},
    {"EndingInABackslashStays", "dir\\", "dir\\"},
    {"LongNameCutAtACharacter", std::string(254, 'x') + "\xc3\xa4", std::string(254, 'x')},
    {"LongNameCut", std::string(300, 'y'), std::string(255, 'y')},
};

class KorProductNameCleanTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(KorProductNameCleanTest, GivesAWritableName) {
  const CleanCase& c = GetParam();
  const std::string clean = KorProductName::Clean(c.raw);
  EXPECT_EQ(clean, c.clean);
  // A name is written as the start of a face's path.
  EXPECT_EQ(KorObjWriter::NameProblem(KorProductName::Face(clean, 0)), "");
  EXPECT_EQ(KorJsonWriter::TextProblem(clean), "");
  EXPECT_EQ(KorProductName::Clean(clean), clean) << "cleaning twice changes nothing";
}

INSTANTIATE_TEST_SUITE_P(Names, KorProductNameCleanTest, ::testing::ValuesIn(kCleanCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KorProductNameTest, PathsOfInstancesAndFaces) {
  EXPECT_EQ(KorProductName::Face("ASSEMBLY/" + KorProductName::Instance("BOLT", 2), 7), "ASSEMBLY/BOLT:2/face 7");
}

}  // namespace
