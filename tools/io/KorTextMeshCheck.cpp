#include "tools/io/KorTextMeshCheck.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "tools/io/KorInputError.h"

namespace {

std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// Splits at blanks by hand: a string stream per line would cost more than
// all the rest of the check.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> tokens;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && blank(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !blank(line[end])) ++end;
    if (end > at) tokens.emplace_back(line, at, end - at);
    at = end;
  }
  return tokens;
}

// The whole token must be the number: a NUL inside it would otherwise end
// the parse early and let the rest through.
bool ParseNumber(const std::string& token, double& value) {
  const char* begin = token.c_str();
  char* end = nullptr;
  errno = 0;
  value = std::strtod(begin, &end);
  return end != begin && end == begin + token.size() && errno != ERANGE;
}

bool ParseInteger(const std::string& token, long long& value) {
  const char* begin = token.c_str();
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(begin, &end, 10);
  return end != begin && end == begin + token.size() && errno != ERANGE;
}

// Reads a file line by line, counting lines from 1.
class LineReader {
 public:
  explicit LineReader(const std::string& path) : path_(path), stream_(path, std::ios::binary) {
    if (!stream_) throw KorInputError(path, "cannot be opened");
  }
  bool Next(std::string& line) {
    if (!std::getline(stream_, line)) return false;
    ++number_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Text holds no NUL; the general reader would stop or stumble at one.
    if (line.find('\0') != std::string::npos) Fail("the line holds a NUL byte");
    // The general reader ends a line at a lone carriage return too, and then
    // reads the rest of the file out of step with the counts.
    if (line.find('\r') != std::string::npos) Fail("a carriage return stands inside the line");
    return true;
  }
  [[noreturn]] void Fail(const std::string& reason) const { throw KorInputError(path_, number_, reason); }
  long long Number() const { return number_; }

 private:
  std::string path_;
  std::ifstream stream_;
  long long number_ = 0;
};

void ExpectFiniteNumbers(const LineReader& reader, const std::vector<std::string>& tokens, std::size_t first,
                         std::size_t count, const char* what) {
  if (tokens.size() < first + count) reader.Fail(std::string(what) + " needs " + std::to_string(count) + " numbers");
  for (std::size_t k = first; k < first + count; ++k) {
    double value = 0.0;
    if (!ParseNumber(tokens[k], value)) reader.Fail(std::string(what) + ": '" + tokens[k] + "' is not a number");
    if (!std::isfinite(value)) reader.Fail(std::string(what) + ": coordinate '" + tokens[k] + "' is not finite");
  }
}

// One OBJ reference ("3", "-1", "3/1", "3//2"): the k-th number, k counted
// from 0, when present; 0 when absent.
long long ObjReference(const LineReader& reader, const std::string& corner, int k) {
  std::size_t start = 0;
  for (int skip = 0; skip < k; ++skip) {
    start = corner.find('/', start);
    if (start == std::string::npos) return 0;
    ++start;
  }
  const std::string part = corner.substr(start, corner.find('/', start) - start);
  if (part.empty()) {
    if (k == 0) reader.Fail("face corner '" + corner + "' names no vertex");
    return 0;
  }
  long long value = 0;
  if (!ParseInteger(part, value) || value == 0) reader.Fail("face corner '" + corner + "' is not a valid reference");
  return value;
}

void CheckObjReference(const LineReader& reader, long long reference, long long defined, const char* what) {
  if (reference == 0) return;
  const long long index = reference > 0 ? reference : defined + reference + 1;
  if (index < 1 || index > defined)
    reader.Fail(std::string("face refers to ") + what + " " + std::to_string(reference) + " but only " +
                std::to_string(defined) + " are defined before it");
}

struct ObjCounts {
  long long vertices = 0, texcoords = 0, normals = 0, faces = 0;
};

// The full checks of one line, which name what is wrong.
void CheckObjLine(const LineReader& reader, const std::string& line, ObjCounts& counts) {
  const std::vector<std::string> tokens = Tokens(line);
  if (tokens.empty() || tokens[0][0] == '#') return;
  const std::string& keyword = tokens[0];
  if (keyword == "v") {
    ExpectFiniteNumbers(reader, tokens, 1, 3, "vertex");
    ++counts.vertices;
  } else if (keyword == "vt") {
    ExpectFiniteNumbers(reader, tokens, 1, 1, "texture coordinate");
    ++counts.texcoords;
  } else if (keyword == "vn") {
    ExpectFiniteNumbers(reader, tokens, 1, 3, "normal");
    ++counts.normals;
  } else if (keyword == "f") {
    if (tokens.size() < 4) reader.Fail("face needs at least 3 corners");
    for (std::size_t k = 1; k < tokens.size(); ++k) {
      CheckObjReference(reader, ObjReference(reader, tokens[k], 0), counts.vertices, "vertex");
      CheckObjReference(reader, ObjReference(reader, tokens[k], 1), counts.texcoords, "texture coordinate");
      CheckObjReference(reader, ObjReference(reader, tokens[k], 2), counts.normals, "normal");
    }
    ++counts.faces;
  }
}

// The quick checks below take only lines of the plain shapes exporters
// write, and only when the full checks would surely pass them; they add the
// same counts. Anything else, passing or not, goes to the full checks. Per
// line tokens, strings and strtod made up most of the time of reading a
// large model.
class QuickTokens {
 public:
  explicit QuickTokens(const std::string& line) : at_(line.data()), end_(line.data() + line.size()) {}
  // The next token, empty at the end of the line.
  std::string_view Next() {
    while (at_ < end_ && IsBlank(*at_)) ++at_;
    const char* start = at_;
    while (at_ < end_ && !IsBlank(*at_)) ++at_;
    return std::string_view(start, static_cast<std::size_t>(at_ - start));
  }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
  const char* at_;
  const char* end_;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits with an optional sign, point and exponent of at most two
// digits, in at most 64 characters: strtod reads it whole, and its value is
// zero or far inside the finite doubles, so no range error either.
bool IsPlainNumber(std::string_view token) {
  if (token.empty() || token.size() > 64) return false;
  std::size_t at = 0;
  if (token[at] == '-' || token[at] == '+') ++at;
  std::size_t digits = 0;
  while (at < token.size() && IsDigit(token[at])) ++at, ++digits;
  if (at < token.size() && token[at] == '.') {
    ++at;
    while (at < token.size() && IsDigit(token[at])) ++at, ++digits;
  }
  if (digits == 0) return false;
  if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
    ++at;
    if (at < token.size() && (token[at] == '-' || token[at] == '+')) ++at;
    std::size_t exponent = 0;
    while (at < token.size() && IsDigit(token[at])) ++at, ++exponent;
    if (exponent == 0 || exponent > 2) return false;
  }
  return at == token.size();
}

bool QuickNumbers(QuickTokens& tokens, int count) {
  for (int k = 0; k < count; ++k)
    if (!IsPlainNumber(tokens.Next())) return false;
  return true;
}

// A reference of an optional sign and 1 to 18 digits, not 0, that names one
// of the `defined` items before it; an absent one (empty) passes.
bool QuickReference(std::string_view part, long long defined, bool required) {
  if (part.empty()) return !required;
  std::size_t at = 0;
  const bool negative = part[0] == '-';
  if (negative || part[0] == '+') ++at;
  if (at == part.size() || part.size() - at > 18) return false;
  long long value = 0;
  for (; at < part.size(); ++at) {
    if (!IsDigit(part[at])) return false;
    value = 10 * value + (part[at] - '0');
  }
  if (value == 0) return false;
  const long long index = negative ? defined - value + 1 : value;
  return index >= 1 && index <= defined;
}

// A corner of at most three parts ("3", "3/1", "3//2", "3/1/2").
bool QuickCorner(std::string_view corner, const ObjCounts& counts) {
  std::string_view parts[3];
  int count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = corner.find('/', start);
    if (count == 3) return false;
    parts[count++] = corner.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return QuickReference(parts[0], counts.vertices, true) && QuickReference(parts[1], counts.texcoords, false) &&
         QuickReference(parts[2], counts.normals, false);
}

bool QuickObjLine(const std::string& line, ObjCounts& counts) {
  QuickTokens tokens(line);
  const std::string_view keyword = tokens.Next();
  if (keyword.empty() || keyword[0] == '#') return true;
  if (keyword == "v" || keyword == "vn") {
    if (!QuickNumbers(tokens, 3)) return false;
    ++(keyword == "v" ? counts.vertices : counts.normals);
    return true;
  }
  if (keyword == "vt") {
    if (!QuickNumbers(tokens, 1)) return false;
    ++counts.texcoords;
    return true;
  }
  if (keyword == "f") {
    int corners = 0;
    for (std::string_view corner = tokens.Next(); !corner.empty(); corner = tokens.Next(), ++corners)
      if (!QuickCorner(corner, counts)) return false;
    if (corners < 3) return false;
    ++counts.faces;
    return true;
  }
  // Other keywords carry nothing the checks look at.
  return true;
}

void CheckObj(const std::string& path) {
  LineReader reader(path);
  ObjCounts counts;
  for (std::string line; reader.Next(line);)
    if (!QuickObjLine(line, counts)) CheckObjLine(reader, line, counts);
  if (counts.faces == 0) throw KorInputError(path, "holds no faces");
}

// The next line with content, comments removed.
// OFF and PLY separate values by spaces and tabs only; the general reader
// takes other control characters for values or line ends and then reads out
// of step with the counts, past the end of its arrays.
void RefuseControlCharacters(const LineReader& reader, const std::string& line) {
  for (const char c : line)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') reader.Fail("a control character stands inside the line");
}

bool NextContent(LineReader& reader, std::vector<std::string>& tokens) {
  for (std::string line; reader.Next(line);) {
    RefuseControlCharacters(reader, line);
    line = line.substr(0, line.find('#'));
    tokens = Tokens(line);
    if (!tokens.empty()) return true;
  }
  return false;
}

long long ExpectCount(const LineReader& reader, const std::string& token, const char* what) {
  long long value = 0;
  if (!ParseInteger(token, value) || value < 0) reader.Fail(std::string(what) + " '" + token + "' is not a count");
  return value;
}

void CheckPolygon(const LineReader& reader, const std::vector<std::string>& tokens, std::size_t first,
                  long long vertexCount) {
  const long long corners = ExpectCount(reader, tokens[first], "corner count");
  if (corners < 3) reader.Fail("face needs at least 3 corners");
  if (static_cast<long long>(tokens.size() - first - 1) < corners)
    reader.Fail("face announces " + std::to_string(corners) + " corners but lists fewer");
  for (long long k = 1; k <= corners; ++k) {
    long long index = 0;
    const std::string& token = tokens[first + static_cast<std::size_t>(k)];
    if (!ParseInteger(token, index)) reader.Fail("vertex index '" + token + "' is not an integer");
    if (index < 0 || index >= vertexCount)
      reader.Fail("vertex index " + token + " is outside 0.." + std::to_string(vertexCount - 1));
  }
}

void CheckOff(const std::string& path) {
  LineReader reader(path);
  std::vector<std::string> tokens;
  if (!NextContent(reader, tokens)) throw KorInputError(path, "is empty");
  std::string header = tokens[0];
  const bool knownHeader = header == "OFF" || header == "COFF" || header == "NOFF" || header == "CNOFF";
  if (!knownHeader) reader.Fail("expected the OFF header, found '" + header + "'");
  if (tokens.size() > 1 && tokens[1] == "BINARY") return;
  // The counts may follow the header on its own line.
  tokens.erase(tokens.begin());
  if (tokens.empty() && !NextContent(reader, tokens)) reader.Fail("the counts line is missing");
  if (tokens.size() < 2) reader.Fail("the counts line needs the vertex and face counts");
  const long long vertexCount = ExpectCount(reader, tokens[0], "vertex count");
  const long long faceCount = ExpectCount(reader, tokens[1], "face count");
  if (faceCount == 0) reader.Fail("the file holds no faces");
  for (long long v = 0; v < vertexCount; ++v) {
    if (!NextContent(reader, tokens))
      reader.Fail("the file ends after " + std::to_string(v) + " of " + std::to_string(vertexCount) + " vertices");
    ExpectFiniteNumbers(reader, tokens, 0, 3, "vertex");
  }
  for (long long f = 0; f < faceCount; ++f) {
    if (!NextContent(reader, tokens))
      reader.Fail("the file ends after " + std::to_string(f) + " of " + std::to_string(faceCount) + " faces");
    CheckPolygon(reader, tokens, 0, vertexCount);
  }
}

struct PlyElement {
  std::string name;
  long long count = 0;
  // Per property: true for a list.
  std::vector<bool> isList;
  std::vector<std::string> propertyNames;
};

struct PlyHeader {
  bool ascii = false;
  std::vector<PlyElement> elements;
};

bool IsPlyType(const std::string& name) {
  static const char* const kTypes[] = {"char", "uchar", "short", "ushort", "int",   "uint",   "float",   "double",
                                       "int8", "uint8", "int16", "uint16", "int32", "uint32", "float32", "float64"};
  for (const char* type : kTypes)
    if (name == type) return true;
  return false;
}

// Control characters in a header line (a NUL, a vertical tab before the
// body) send the general reader astray; only tabs pass.
bool IsPlainText(const std::string& line) {
  for (char c : line)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || static_cast<unsigned char>(c) >= 0x7f) return false;
  return true;
}

void ReadPlyFormat(const LineReader& reader, const std::vector<std::string>& tokens, PlyHeader& header) {
  const bool known = tokens.size() == 3 &&
                     (tokens[1] == "ascii" || tokens[1] == "binary_little_endian" || tokens[1] == "binary_big_endian");
  if (!known || tokens[2] != "1.0")
    reader.Fail("the format line must read 'format ascii|binary_little_endian|binary_big_endian 1.0'");
  header.ascii = tokens[1] == "ascii";
}

void ReadPlyElement(const LineReader& reader, const std::vector<std::string>& tokens, PlyHeader& header) {
  if (tokens.size() != 3) reader.Fail("an element line needs a name and a count");
  if (!std::isalpha(static_cast<unsigned char>(tokens[1][0])))
    reader.Fail("element name '" + tokens[1] + "' is not a name");
  header.elements.push_back({tokens[1], ExpectCount(reader, tokens[2], "element count"), {}, {}});
}

void ReadPlyProperty(const LineReader& reader, const std::vector<std::string>& tokens, PlyHeader& header) {
  if (header.elements.empty()) reader.Fail("a property before any element");
  const bool isList = tokens.size() > 1 && tokens[1] == "list";
  const bool typed = isList ? tokens.size() == 5 && IsPlyType(tokens[2]) && IsPlyType(tokens[3])
                            : tokens.size() == 3 && IsPlyType(tokens[1]);
  if (!typed) reader.Fail("a property line needs a known type and a name");
  header.elements.back().isList.push_back(isList);
  header.elements.back().propertyNames.push_back(tokens.back());
}

PlyHeader ReadPlyHeader(const std::string& path, LineReader& reader) {
  std::string line;
  if (!reader.Next(line)) throw KorInputError(path, "is empty");
  if (Tokens(line) != std::vector<std::string>{"ply"}) reader.Fail("expected the 'ply' header");
  PlyHeader header;
  bool formatSeen = false;
  for (;;) {
    if (!reader.Next(line)) reader.Fail("the header has no 'end_header'");
    if (!IsPlainText(line)) reader.Fail("the header line holds control characters");
    const std::vector<std::string> tokens = Tokens(line);
    if (tokens.empty() || tokens[0] == "comment" || tokens[0] == "obj_info") continue;
    if (tokens[0] == "end_header") {
      if (tokens.size() != 1) reader.Fail("'end_header' must stand alone on its line");
      break;
    }
    if (tokens[0] == "format") {
      ReadPlyFormat(reader, tokens, header);
      formatSeen = true;
    } else if (tokens[0] == "element") {
      ReadPlyElement(reader, tokens, header);
    } else if (tokens[0] == "property") {
      ReadPlyProperty(reader, tokens, header);
    }
    // Other plain header lines (some exporters add their own) carry nothing
    // the body depends on; the general reader skips them too.
  }
  if (!formatSeen) reader.Fail("the header has no format line");
  bool faces = false;
  for (const PlyElement& element : header.elements)
    faces = faces || ((element.name == "face" || element.name == "tristrips") && element.count > 0);
  if (!faces) throw KorInputError(path, "holds no faces");
  return header;
}

// One line of an element: its properties in order, lists with their length.
void CheckPlyLine(const LineReader& reader, const PlyElement& element, const std::vector<std::string>& tokens,
                  long long vertexCount) {
  std::size_t at = 0;
  for (std::size_t p = 0; p < element.isList.size(); ++p) {
    if (at >= tokens.size()) reader.Fail("too few values for '" + element.name + "'");
    if (element.name == "face" && element.isList[p]) {
      CheckPolygon(reader, tokens, at, vertexCount);
      at += 1 + static_cast<std::size_t>(std::atoll(tokens[at].c_str()));
    } else if (element.isList[p]) {
      at += 1 + static_cast<std::size_t>(ExpectCount(reader, tokens[at], "list length"));
    } else {
      const std::string& name = element.propertyNames[p];
      if (element.name == "vertex" && (name == "x" || name == "y" || name == "z"))
        ExpectFiniteNumbers(reader, tokens, at, 1, "vertex");
      ++at;
    }
  }
  if (at > tokens.size()) reader.Fail("too few values for '" + element.name + "'");
}

void CheckPly(const std::string& path) {
  LineReader reader(path);
  const PlyHeader header = ReadPlyHeader(path, reader);
  if (!header.ascii) return;
  long long vertexCount = 0;
  for (const PlyElement& element : header.elements) {
    if (element.name == "vertex") vertexCount = element.count;
    std::vector<std::string> tokens;
    for (long long n = 0; n < element.count; ++n) {
      // Each element is one line of its own: the importer counts a blank
      // line as an element and reads everything after it out of step.
      std::string line;
      if (!reader.Next(line)) reader.Fail("the file ends inside the '" + element.name + "' elements");
      RefuseControlCharacters(reader, line);
      tokens = Tokens(line);
      if (tokens.empty()) reader.Fail("blank line inside the '" + element.name + "' elements");
      CheckPlyLine(reader, element, tokens, vertexCount);
    }
  }
}

}  // namespace

bool KorTextMeshCheck::Handles(const std::string& path) {
  const std::string extension = LowerExtension(path);
  return extension == ".obj" || extension == ".off" || extension == ".ply";
}

// Text in UTF-16 is left to the general reader, which converts it.
bool IsUtf16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char mark[2] = {0, 0};
  in.read(mark, 2);
  return (mark[0] == '\xFE' && mark[1] == '\xFF') || (mark[0] == '\xFF' && mark[1] == '\xFE');
}

void KorTextMeshCheck::Check(const std::string& path) {
  if (IsUtf16(path)) return;
  const std::string extension = LowerExtension(path);
  if (extension == ".obj") CheckObj(path);
  if (extension == ".off") CheckOff(path);
  if (extension == ".ply") CheckPly(path);
}
