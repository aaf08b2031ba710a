/*
 * Writes small OBJ, OFF and PLY texts to a scratch directory, reads each with KorMeshReader and
 * checks whether it is accepted or at which line it is refused. One table holds all the inputs,
 * and one parameterized test turns a row into a file, a read and a verdict. Two helpers build the
 * texts a plain literal can't give: those with NUL bytes and those in UTF-16. A refusal has to be
 * a KorInputError that carries the expected line and names the file.
 */
#include <gtest/gtest.h>

#include "tests/tools/KorToolTestFiles.h"
#include "tools/io/KorInputError.h"
#include "tools/io/KorMeshReader.h"

namespace {

// The text is a std::string and not a char pointer because some rows hold NUL bytes, which have to
// reach the file with their length known.
struct CheckCase {
  const char* name;
  const char* file;
  std::string text;
  long long faultLine;  // -1: read; 0: refused without a line
};

// GoogleTest finds this overload through the argument's type and prints the row's name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Text with NUL bytes in it, all of the literal kept.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  // N counts the terminating NUL that the compiler adds, so N - 1 is the literal's own length.
  // Building the string from the pointer alone would stop at the first NUL inside the text and
  // drop the part a row is there to test.
  return std::string(text, N - 1);
}

// ASCII text as UTF-16 with its byte-order mark.
std::string Utf16(const std::string& text, bool bigEndian) {
  // The mark is two bytes: FE FF for big-endian, FF FE for little-endian.
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  // The braces select the initializer-list constructor, giving a string of exactly two chars. "v"
  // (0x76) becomes 00 76 in big-endian order and 76 00 in little-endian. The high byte is zero for
  // each character, which holds for ASCII input alone.
  for (const char c : text) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return bytes;
}

class KorTextMeshReadTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(KorTextMeshReadTest, RefusesAtTheLineAtFault) {
  const CheckCase& row = GetParam();
  // Each row gets its own directory, so rows that share a name such as a.obj don't meet.
  kortool_test::ScratchDirectory dir;
  const std::string path = dir / row.file;
  kortool_test::WriteText(path, row.text);
  // Accepted rows end here; the code below expects an exception.
  if (row.faultLine < 0) {
    EXPECT_NO_THROW(KorMeshReader().Read(path));
    return;
  }
  // A try block and not EXPECT_THROW, because the caught error's line and message are examined
  // too. An exception of another type passes the handler by, and GoogleTest reports it as a
  // failure.
  try {
    KorMeshReader().Read(path);
    FAIL() << "accepted";
  } catch (const KorInputError& error) {
    // Zero stands for a fault without a line, as with an empty PLY file or an OBJ file that has
    // vertices but no faces.
    EXPECT_EQ(error.Line(), row.faultLine) << error.what();
    EXPECT_NE(std::string(error.what()).find(row.file), std::string::npos) << error.what();
  }
}

const CheckCase kCases[] = {
    {"ObjPlain", "a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", -1},
    {"ObjSlashesAndNegative", "a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nf -3/1/1 -2/1/1 -1//1\n", -1},
    {"ObjCrLfAndComments", "a.obj", "# c\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n", -1},
    {"ObjNan", "a.obj", "v 0 0 0\nv nan 0 0\n", 2},
    {"ObjInfinity", "a.obj", "v 0 0 0\nv 1e999 0 0\n", 2},
    {"ObjWord", "a.obj", "v 0 zero 0\n", 1},
    {"ObjShortVertex", "a.obj", "v 0 0\n", 1},
    {"ObjTwoCorners", "a.obj", "v 0 0 0\nv 1 0 0\nf 1 2\n", 3},
    {"ObjForwardReference", "a.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\nv 0 1 0\n", 3},
    {"ObjZeroIndex", "a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", 4},
    {"ObjBadTexcoordReference", "a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\n", 4},
    {"ObjNoFaces", "a.obj", "v 0 0 0\n", 0},
    // Numbers and corners of every shape, plain ones and those only the full
    // checks take, the same verdict either way.
    {"ObjSignsPointsAndExponents", "a.obj", "v +1 -2.5e-3 .5\nv 1. 0 0\nv 0 1E+2 0x\nv 0 0 0\nf +1 -2 3\n", 3},
    {"ObjSignsPointsAndExponentsValid", "a.obj", "v +1 -2.5e-3 .5\nv 1. 0 0\nv 0 1E+2 0\nf +1 -2 3\n", -1},
    {"ObjLongExponents", "a.obj", "v 1e100 0 0\nv 0 1e-300 0\nv 0 0 0\nf 1 2 3\n", -1},
    {"ObjUnderflow", "a.obj", "v 0 0 0\nv 0 1e-400 0\n", 2},
    {"ObjHexadecimalAndExtraValues", "a.obj", "v 0x1p0 0 0 1 1 1\nv 0 0 0\nv 0 1 0\nvt 0.5 junk\nf 1 2 3\n", -1},
    {"ObjDotAlone", "a.obj", "v . 0 0\n", 1},
    {"ObjNegativeReferenceTooFar", "a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -4\n", 4},
    {"ObjNormalReferenceTooFar", "a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//2\n", 5},
    {"ObjCornerOfFourParts", "a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1//z 2/1 3/1\n", -1},
    {"ObjCornerOfFourPartsBadThird", "a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1/x/y 2/1 3/1\n", 5},
    {"ObjCornerWithoutVertex", "a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf /1 2/1 3/1\n", 5},
    {"ObjHugeReference", "a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999999999999\n", 4},
    {"ObjTabsAndOtherKeywords", "a.obj",
     "g part one\no x\nusemtl m\ns off\nv\t0\t0\t0\nv 1\f0 0\r\nv 0\v1 0\nf 1 2 3\n", -1},
    {"OffPlain", "a.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", -1},
    {"OffColouredWithCountsOnHeader", "a.off", "COFF 3 1 0\n0 0 0 1 1 1 1\n1 0 0 1 1 1 1\n0 1 0 1 1 1 1\n3 0 1 2\n",
     -1},
    {"OffBadHeader", "a.off", "OFX\n", 1},
    {"OffNoCounts", "a.off", "OFF\n", 1},
    {"OffShortVertex", "a.off", "OFF\n3 1 0\n0 0 0\n1 0\n", 4},
    {"OffEndsEarly", "a.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n", 4},
    {"OffIndexOutOfRange", "a.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n", 6},
    {"OffNegativeIndex", "a.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 -1 2\n", 6},
    {"OffMissingCorners", "a.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n4 0 1 2\n", 6},
    {"OffNoFaces", "a.off", "OFF\n1 0 0\n0 0 0\n", 2},
    {"OffCarriageReturnInsideLine", "a.off", "OFF\n3 1 0\n0 0 0\r1\n1 0 0\n0 1 0\n3 0 1 2\n", 3},
    {"OffFormFeedInsideLine", "a.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\f7\n", 6},
    {"OffTabsSeparateValues", "a.off", "OFF\n3 1 0\n0\t0 0\n1 0 0\n0 1 0\n3 0 1 2\n", -1},
    {"PlyPlain", "a.ply",
     "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
     "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
     -1},
    {"PlyNan", "a.ply",
     "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
     "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 nan 0\n0 1 0\n3 0 1 2\n",
     11},
    {"PlyIndexOutOfRange", "a.ply",
     "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
     "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 9\n",
     13},
    {"PlyEmpty", "a.ply", "", 0},
    {"PlyBlankLineInBody", "a.ply",
     "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
     "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n\n1 0 0\n0 1 0\n3 0 1 2\n",
     11},
    {"PlyShortList", "a.ply",
     "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
     "property list uchar float extra\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
     "0 0 0 3 1 2\n3 0 0 0\n",
     11},
    {"PlyExporterHeaderLine", "a.ply",
     "ply\nformat ascii 1.0\nCreated by an exporter\nelement vertex 3\nproperty float x\nproperty float y\n"
     "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n"
     "3 0 1 2\n",
     -1},
    {"Utf16LittleEndianObj", "a.obj", Utf16("v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n", false), -1},
    {"Utf16BigEndianOff", "a.off", Utf16("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", true), -1},
    {"Utf16ObjFaultAtItsLine", "a.obj", Utf16("v 0 0 0\nv 1 0 0\nf 1 2 3\n", false), 3},
    // Inputs that crashed, hung or exhausted the general reader.
    {"OffNulInVertexLine", "a.off", Bytes("OFF\n3 1 0\n0 0 0\n1 0 0\0\n0 1 0\n3 0 1 2\n"), 4},
    {"PlyEndHeaderRunsIntoBody", "a.ply",
     "ply\nformat ascii 1.0\nelement vertex 1\nproperty float z\nelement face 0\nend_header\v1 0\n", 6},
    {"PlyControlCharactersInHeader", "a.ply", Bytes("ply\nformat ascii 1.0\npr\xfa\xff\0y float z\n"), 3},
    {"PlyNumberForElementName", "a.ply", "ply\nformat ascii 1.0\nelement 777777777ex 4\nend_header\n", 3},
    {"PlyUnknownFormatVersion", "a.ply", "ply\nformat ascii it u1.0\n", 2},
    {"PlyUnknownPropertyType", "a.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty real x\n", 4},
    {"PlyWithoutFaces", "a.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\n0\n", 0},
    {"PlyNoEndHeader", "a.ply", "ply\nformat ascii 1.0\nelement vertex 3\n", 3},
    {"PlyBinaryVertexWithoutCoordinates", "a.ply",
     "ply\nformat binary_little_endian 1.0\nelement vertex 0\nelement face 1\n"
     "property list uchar int vertex_indices\nend_header\n\x01\x02",
     3},
};

// The row's name becomes part of the test's name, so a new row needs a name of its own made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Files, KorTextMeshReadTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

}  // namespace
