/*
 * Reads PLY in two stages: the header becomes a list of elements with typed properties, and that
 * list then steers the reading of the body. ASCII and binary bodies have their own readers, but
 * both translate properties into roles and pass their values through the same vertex and index
 * steps. The header has to come first, since the encoding, the vertex count and the presence of
 * normals decide how the body is read and checked. Larger polygons are set aside and split in a
 * last step.
 */
#include "tools/io/KorPlyParser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tools/io/KorInputError.h"
#include "tools/io/KorPolygonTriangulator.h"
#include "tools/io/KorTextCursor.h"

namespace {

// Keeps three indices for each triangle countable in an int: 3 * 715827882 = 2147483646.
constexpr long long kMaximumItems = std::numeric_limits<int>::max() / 3;

// None stands for an unknown type name, and as a count type it marks a property that is not a
// list.
enum class Type { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64, None };

struct TypeName {
  const char* name;
  Type type;
};

// The same eight types appear under two spellings, so "uchar" and "uint8" lead to one decoding.
constexpr std::array<TypeName, 16> kTypeNames = {{{"char", Type::Int8},
                                                  {"uchar", Type::UInt8},
                                                  {"short", Type::Int16},
                                                  {"ushort", Type::UInt16},
                                                  {"int", Type::Int32},
                                                  {"uint", Type::UInt32},
                                                  {"float", Type::Float32},
                                                  {"double", Type::Float64},
                                                  {"int8", Type::Int8},
                                                  {"uint8", Type::UInt8},
                                                  {"int16", Type::Int16},
                                                  {"uint16", Type::UInt16},
                                                  {"int32", Type::Int32},
                                                  {"uint32", Type::UInt32},
                                                  {"float32", Type::Float32},
                                                  {"float64", Type::Float64}}};

Type TypeOf(std::string_view name) {
  for (const TypeName& entry : kTypeNames)
    if (name == entry.name) return entry.type;
  return Type::None;
}

// Gives 0 only for None. ReadProperty refuses unknown types, so the sizes used as divisors in the
// binary reader are not zero.
std::size_t SizeOf(Type type) {
  switch (type) {
    case Type::Int8:
    case Type::UInt8:
      return 1;
    case Type::Int16:
    case Type::UInt16:
      return 2;
    case Type::Int32:
    case Type::UInt32:
    case Type::Float32:
      return 4;
    case Type::Float64:
      return 8;
    case Type::None:
      break;
  }
  return 0;
}

// None would pass as an integer, so callers ask only about types already known to be valid.
bool IsInteger(Type type) { return type != Type::Float32 && type != Type::Float64; }

struct Property {
  std::string name;
  Type type = Type::None;       // of the value, or of a list's items
  Type countType = Type::None;  // a list's length; None for a value
  bool IsList() const { return countType != Type::None; }
};

// The properties stand in header order, which is also the order of their values in the body.
struct Element {
  std::string name;
  long long count = 0;
  std::vector<Property> properties;
  long long line = 0;
};

enum class Encoding { Ascii, LittleEndian, BigEndian };

// What each property of the vertex and face elements feeds.
enum class Role { Skip, X, Y, Z, NX, NY, NZ, Indices, Strip };

class PlyParser {
 public:
  PlyParser(std::string_view text, const std::string& path)
      : path_(path), cursor_(text, path, KorTextCursor::Controls::Refused) {}

  KorRawMesh Parse() {
    ReadHeader();
    KorRawMesh mesh;
    KorRawPart& part = mesh.parts.emplace_back();
    // Must be set before the body is read: Roles, Reserve and AddVertex depend on it.
    hasNormals_ = HasNormals();
    if (encoding_ == Encoding::Ascii) {
      // Elements follow one another in the body as the header declares them, so even those the
      // mesh does not use have to be read through.
      for (const Element& element : elements_) ReadAsciiElement(element, part);
    } else {
      body_ = cursor_.Rest();
      for (const Element& element : elements_) ReadBinaryElement(element, part);
    }
    Triangulate(part);
    if (!hasNormals_) part.normals.clear();
    // Reached although the header announced faces when, for example, the only strip is 5 5 5,
    // whose triangle is dropped.
    if (part.triangles.empty()) throw KorInputError(path_, "holds no triangles");
    return mesh;
  }

 private:
  // A polygon of more than 3 corners, triangulated once all vertices are
  // read (a file may list its faces first).
  struct Polygon {
    // An offset into polygonCorners_ rather than a pointer, because that vector may move as
    // further faces are added.
    std::size_t first;
    int count;
    long long where;  // its line in an ASCII body, its number in a binary one
  };

  void ReadHeader() {
    if (!cursor_.NextLine()) throw KorInputError(path_, "is empty");
    if (Trimmed(cursor_.Line()) != "ply") cursor_.Fail("expected the 'ply' header");
    bool formatSeen = false;
    for (;;) {
      if (!cursor_.NextLine()) cursor_.Fail("the header has no 'end_header'");
      // Runs before the keyword is looked at, so comment lines are covered too. Without the cast,
      // bytes from 0x80 up would be negative where char is signed and slip through.
      for (const char c : cursor_.Line())
        if (static_cast<unsigned char>(c) >= 0x7f) cursor_.Fail("the header line holds control characters");
      const std::string_view keyword = cursor_.NextToken();
      if (keyword.empty() || keyword == "comment" || keyword == "obj_info") continue;
      if (keyword == "end_header") {
        if (!cursor_.NextToken().empty()) cursor_.Fail("'end_header' must stand alone on its line");
        break;
      }
      if (keyword == "format") {
        ReadFormat();
        formatSeen = true;
      } else if (keyword == "element") {
        ReadElement();
      } else if (keyword == "property") {
        ReadProperty();
      }
      // Other plain header lines (some exporters add their own) carry
      // nothing the body depends on.
    }
    // Asked only after the loop, since the format line is accepted anywhere in the header.
    if (!formatSeen) cursor_.Fail("the header has no format line");
    bool faces = false;
    for (const Element& element : elements_)
      faces = faces || ((element.name == "face" || element.name == "tristrips") && element.count > 0);
    if (!faces) throw KorInputError(path_, "holds no faces");
    // Without a vertex element the count stays 0, and AddList then refuses any index other than a
    // strip's restart mark.
    for (const Element& element : elements_)
      if (element.name == "vertex") {
        vertexCount_ = element.count;
        CheckVertexProperties(element);
      }
    // This bound is what lets AddList narrow checked indices to int.
    if (vertexCount_ > kMaximumItems) throw KorInputError(path_, "is too large to unwrap in one piece");
  }

  static std::string_view Trimmed(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
  }

  void ReadFormat() {
    const std::string_view encoding = cursor_.NextToken();
    const std::string_view version = cursor_.NextToken();
    const bool known = encoding == "ascii" || encoding == "binary_little_endian" || encoding == "binary_big_endian";
    if (!known || version != "1.0" || !cursor_.NextToken().empty())
      cursor_.Fail("the format line must read 'format ascii|binary_little_endian|binary_big_endian 1.0'");
    encoding_ = encoding == "ascii"                  ? Encoding::Ascii
                : encoding == "binary_little_endian" ? Encoding::LittleEndian
                                                     : Encoding::BigEndian;
  }

  void ReadElement() {
    const std::string_view name = cursor_.NextToken();
    const std::string_view count = cursor_.NextToken();
    if (name.empty() || count.empty() || !cursor_.NextToken().empty())
      cursor_.Fail("an element line needs a name and a count");
    // Catches a swapped line such as "element 8 vertex", where the count stands in the name's
    // place.
    if (!std::isalpha(static_cast<unsigned char>(name[0])))
      cursor_.Fail("element name '" + std::string(name) + "' is not a name");
    long long value = 0;
    if (!KorTextCursor::ParseInteger(count, value) || value < 0)
      cursor_.Fail("element count '" + std::string(count) + "' is not a count");
    // The line number is kept because some faults of an element show only after the header is
    // read, when the cursor has moved on.
    elements_.push_back({std::string(name), value, {}, cursor_.LineNumber()});
  }

  void ReadProperty() {
    // A property belongs to the element declared last before it.
    if (elements_.empty()) cursor_.Fail("a property before any element");
    std::vector<std::string_view> tokens;
    for (std::string_view token = cursor_.NextToken(); !token.empty(); token = cursor_.NextToken())
      tokens.push_back(token);
    Property property;
    // "property list uchar int vertex_indices" gives the count type UInt8 and the item type Int32;
    // "property float x" gives a plain Float32. Any other number of tokens leaves the type None
    // and fails below.
    const bool list = !tokens.empty() && tokens[0] == "list";
    if (list && tokens.size() == 4) {
      property = {std::string(tokens[3]), TypeOf(tokens[2]), TypeOf(tokens[1])};
      // An unknown count type would otherwise make the list look like a plain value, since None
      // there means "not a list". Clearing the item type sends it to the error below.
      if (property.countType == Type::None) property.type = Type::None;
    } else if (!list && tokens.size() == 2) {
      property = {std::string(tokens[1]), TypeOf(tokens[0]), Type::None};
    }
    if (property.type == Type::None) cursor_.Fail("a property line needs a known type and a name");
    if (property.IsList() && !IsInteger(property.countType)) cursor_.Fail("a list's length must be an integer type");
    elements_.back().properties.push_back(property);
  }

  // Ensures that each vertex fills its three coordinate slots. A list that happens to be called x
  // does not count.
  void CheckVertexProperties(const Element& vertex) const {
    for (const char* name : {"x", "y", "z"}) {
      const auto found = std::find_if(vertex.properties.begin(), vertex.properties.end(),
                                      [name](const Property& p) { return p.name == name && !p.IsList(); });
      if (found == vertex.properties.end())
        throw KorInputError(path_, vertex.line, "the vertex element has no '" + std::string(name) + "' value");
    }
  }

  bool HasNormals() const {
    for (const Element& element : elements_) {
      if (element.name != "vertex") continue;
      // A file with only nx and ny counts 2 and is read without normals.
      int found = 0;
      for (const Property& p : element.properties)
        found += !p.IsList() && (p.name == "nx" || p.name == "ny" || p.name == "nz");
      return found == 3;
    }
    return false;
  }

  // The property of each element that the part takes.
  std::vector<Role> Roles(const Element& element) const {
    // A skipped property is still consumed by the readers; it just feeds nothing. Elements with
    // other names keep this role throughout.
    std::vector<Role> roles(element.properties.size(), Role::Skip);
    if (element.name == "vertex") {
      for (std::size_t p = 0; p < roles.size(); ++p) {
        const std::string& name = element.properties[p].name;
        if (element.properties[p].IsList()) continue;
        if (name == "x") roles[p] = Role::X;
        if (name == "y") roles[p] = Role::Y;
        if (name == "z") roles[p] = Role::Z;
        if (hasNormals_ && name == "nx") roles[p] = Role::NX;
        if (hasNormals_ && name == "ny") roles[p] = Role::NY;
        if (hasNormals_ && name == "nz") roles[p] = Role::NZ;
      }
    } else if (element.name == "face" || element.name == "tristrips") {
      // The indices are named vertex_indices or vertex_index; failing both,
      // the first list.
      std::size_t chosen = roles.size();
      // The first list is only provisional: with the lists "flags" and "vertex_indices", the
      // choice moves from 0 to 1 and the search ends there. A value of roles.size() means none was
      // found.
      for (std::size_t p = 0; p < roles.size(); ++p) {
        const Property& property = element.properties[p];
        if (!property.IsList()) continue;
        if (chosen == roles.size() || property.name == "vertex_indices" || property.name == "vertex_index") chosen = p;
        if (property.name == "vertex_indices" || property.name == "vertex_index") break;
      }
      // An element announced with a count of 0 may lack the list, as nothing will be read from it.
      if (chosen == roles.size() && element.count > 0)
        throw KorInputError(path_, element.line, "the '" + element.name + "' element has no list of vertex indices");
      if (chosen < roles.size()) {
        if (!IsInteger(element.properties[chosen].type))
          throw KorInputError(path_, element.line, "vertex indices must be of an integer type");
        roles[chosen] = element.name == "face" ? Role::Indices : Role::Strip;
      }
    }
    return roles;
  }

  // One value of a vertex, already parsed.
  void TakeValue(Role role, double value, std::array<double, 6>& vertex, long long where, bool ascii) const {
    if (role == Role::Skip) return;
    // Relies on the order of the Role enumerators: X gives 0, NX gives 3 and NZ gives 5. Index and
    // strip roles do not come here, because Roles gives them to lists only.
    const auto slot = static_cast<std::size_t>(static_cast<int>(role) - static_cast<int>(Role::X));
    // Only slots 0 to 2, the coordinates, are tested; normals are taken as they come.
    if (slot < 3 && !std::isfinite(value)) {
      if (ascii) cursor_.Fail("vertex: a coordinate is not finite");
      throw KorInputError(path_, "vertex " + std::to_string(where) + " has a coordinate that is not finite");
    }
    vertex[slot] = value;
  }

  // Slots 0 to 2 are the position and 3 to 5 the normal. One call appends to both arrays, which
  // keeps them parallel when the file has normals.
  void AddVertex(const std::array<double, 6>& vertex, KorRawPart& part) const {
    for (std::size_t k = 0; k < 3; ++k) part.positions.push_back(static_cast<KorCoordinate>(vertex[k]));
    if (hasNormals_)
      for (std::size_t k = 3; k < 6; ++k) part.normals.push_back(static_cast<float>(vertex[k]));
  }

  // Indices of one face (Role::Indices) or strip, checked; `where` locates it
  // in messages.
  void AddList(Role role, long long where, bool ascii, KorRawPart& part) {
    // The whole list is checked before anything from it is stored. In a strip -1 starts a new run,
    // but in a face it is an error.
    for (long long index : list_) {
      const bool restart = role == Role::Strip && index == -1;
      if (!restart && (index < 0 || index >= vertexCount_)) {
        const std::string reason =
            "vertex index " + std::to_string(index) + " is outside 0.." + std::to_string(vertexCount_ - 1);
        // In an ASCII body the cursor still stands on the faulty line and can name it; a binary
        // body has no lines, so the element's number is given.
        if (ascii) cursor_.Fail(reason);
        throw KorInputError(path_, (role == Role::Strip ? "strip " : "face ") + std::to_string(where) + ": " + reason);
      }
    }
    if (role == Role::Indices) {
      if (list_.size() < 3) {
        if (ascii) cursor_.Fail("face needs at least 3 corners");
        throw KorInputError(path_, "face " + std::to_string(where) + " needs at least 3 corners");
      }
      // Triangles are stored at once and larger polygons later, so the order of triangles in the
      // part need not be the order of faces in the file.
      if (list_.size() == 3) {
        part.triangles.insert(part.triangles.end(), {int(list_[0]), int(list_[1]), int(list_[2])});
      } else {
        // The offset is taken before the corners are appended, so it points at the first of them.
        polygons_.push_back({polygonCorners_.size(), static_cast<int>(list_.size()), where});
        for (long long index : list_) polygonCorners_.push_back(static_cast<int>(index));
      }
    } else {
      // Every second triangle of a strip turns the other way; triangles that
      // name a vertex twice only join strips.
      std::size_t start = 0;
      // The strip 0 1 2 3 gives (0,1,2) and then, with its first two swapped, (2,1,3).
      for (std::size_t k = 0; k < list_.size(); ++k) {
        if (list_[k] == -1) {
          // Counting the turns starts afresh after a restart: in 0 1 2 3 -1 4 5 6 the start
          // becomes 5, and the triangle (4,5,6) at position 7 is not swapped.
          start = k + 1;
          continue;
        }
        if (k < start + 2) continue;
        int a = int(list_[k - 2]), b = int(list_[k - 1]);
        const int c = int(list_[k]);
        if ((k - start) % 2 == 1) std::swap(a, b);
        if (a != b && b != c && a != c) part.triangles.insert(part.triangles.end(), {a, b, c});
      }
    }
    if (part.triangles.size() / 3 > static_cast<std::size_t>(kMaximumItems))
      throw KorInputError(path_, "is too large to unwrap in one piece");
  }

  void Reserve(const Element& element, KorRawPart& part, long long affordable) const {
    // The announced count is capped by what the caller finds the file can hold. Faces get room for
    // one triangle each, and larger polygons let the vector grow; strips reserve nothing.
    const auto count = static_cast<std::size_t>(std::min(element.count, affordable));
    if (element.name == "vertex") {
      part.positions.reserve(3 * count);
      if (hasNormals_) part.normals.reserve(3 * count);
    } else if (element.name == "face") {
      part.triangles.reserve(3 * count);
    }
  }

  void ReadAsciiElement(const Element& element, KorRawPart& part) {
    const std::vector<Role> roles = Roles(element);
    // An element takes a line of at least two bytes.
    Reserve(element, part, static_cast<long long>(cursor_.Rest().size() / 2 + 1));
    // Shared by the vertices of the element. Each one overwrites the slots that AddVertex reads.
    std::array<double, 6> vertex{};
    for (long long n = 0; n < element.count; ++n) {
      // Each element is a line of its own: a blank line is no element.
      if (!cursor_.NextLine()) cursor_.Fail("the file ends inside the '" + element.name + "' elements");
      // At the top of the property loop, token holds the next unread value of the line.
      std::string_view token = cursor_.NextToken();
      if (token.empty()) cursor_.Fail("blank line inside the '" + element.name + "' elements");
      for (std::size_t p = 0; p < roles.size(); ++p) {
        const Property& property = element.properties[p];
        if (token.empty()) cursor_.Fail("too few values for '" + element.name + "'");
        if (property.IsList()) {
          long long length = 0;
          if (!KorTextCursor::ParseInteger(token, length) || length < 0)
            cursor_.Fail("list length '" + std::string(token) + "' is not a count");
          list_.clear();
          // The announced length is never used to reserve memory; the loop stops at the first
          // missing item.
          for (long long k = 0; k < length; ++k) {
            token = cursor_.NextToken();
            if (token.empty()) {
              if (roles[p] == Role::Indices)
                cursor_.Fail("face announces " + std::to_string(length) + " corners but lists fewer");
              cursor_.Fail("too few values for '" + element.name + "'");
            }
            long long index = 0;
            // Items of a skipped list are only stepped over, so a list of texture coordinates may
            // hold fractions.
            if (roles[p] != Role::Skip && !KorTextCursor::ParseInteger(token, index))
              cursor_.Fail("vertex index '" + std::string(token) + "' is not an integer");
            if (roles[p] != Role::Skip) list_.push_back(index);
          }
          if (roles[p] != Role::Skip) AddList(roles[p], cursor_.LineNumber(), true, part);
        } else if (roles[p] != Role::Skip) {
          double value = 0;
          if (!KorTextCursor::ParseDouble(token, value))
            cursor_.Fail("vertex: '" + std::string(token) + "' is not a number");
          TakeValue(roles[p], value, vertex, n, true);
        }
        // Moves on to the next property's value. After the last property the token is not
        // examined, so extra values on a line are ignored.
        token = cursor_.NextToken();
      }
      // Waits until the line is read through, because x, y and z may stand in any order among
      // other properties.
      if (element.name == "vertex") AddVertex(vertex, part);
    }
  }

  // The fewest bytes one element takes in a binary body.
  static long long MinimumBytes(const Element& element) {
    // A list counts with its length field alone, since it may be empty: a face of "list uchar int"
    // needs 1 byte, a vertex of three floats 12.
    long long bytes = 0;
    for (const Property& property : element.properties)
      bytes += static_cast<long long>(SizeOf(property.IsList() ? property.countType : property.type));
    return bytes;
  }

  // Takes one value off the front of body_. A double holds integers of up to 32 bits and floats
  // exactly, so indices come through unchanged.
  double ReadBinary(Type type, const Element& element) {
    const std::size_t size = SizeOf(type);
    if (body_.size() < size) throw KorInputError(path_, "the file ends inside the '" + element.name + "' elements");
    unsigned char bytes[8];
    std::memcpy(bytes, body_.data(), size);
    body_.remove_prefix(size);
    // Leaves the lowest byte first, the order in which a little-endian host reads them: 00 00 01
    // 00 becomes 00 01 00 00, which is 256.
    if (encoding_ == Encoding::BigEndian) std::reverse(bytes, bytes + size);
    switch (type) {
      case Type::Int8:
        // The cast brings back the sign: the byte 0xFF becomes -1.
        return static_cast<std::int8_t>(bytes[0]);
      case Type::UInt8:
        return bytes[0];
      case Type::Int16:
        return Decode<std::int16_t>(bytes);
      case Type::UInt16:
        return Decode<std::uint16_t>(bytes);
      case Type::Int32:
        return Decode<std::int32_t>(bytes);
      case Type::UInt32:
        return Decode<std::uint32_t>(bytes);
      case Type::Float32:
        return Decode<float>(bytes);
      case Type::Float64:
        return Decode<double>(bytes);
      case Type::None:
        break;
    }
    return 0;
  }

  // Copies instead of casting the pointer, which would break the alignment and aliasing rules.
  template <class T>
  static double Decode(const unsigned char* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return static_cast<double>(value);
  }

  void ReadBinaryElement(const Element& element, KorRawPart& part) {
    const std::vector<Role> roles = Roles(element);
    const long long minimum = MinimumBytes(element);
    // An element without properties takes no bytes whatever its count, and the division below
    // needs a divisor other than zero.
    if (minimum == 0) return;
    const auto left = static_cast<long long>(body_.size());
    // Dividing avoids the overflow that count * minimum could run into. With 1200 bytes left and
    // 12 for each vertex, up to 100 are accepted.
    if (element.count > left / minimum)
      throw KorInputError(path_, "announces " + std::to_string(element.count) + " '" + element.name +
                                     "' elements, more than the " + std::to_string(left) +
                                     " bytes left in the file can hold");
    // The count has just been bounded by the bytes left, so it serves as its own limit.
    Reserve(element, part, element.count);
    std::array<double, 6> vertex{};
    for (long long n = 0; n < element.count; ++n) {
      for (std::size_t p = 0; p < roles.size(); ++p) {
        const Property& property = element.properties[p];
        if (!property.IsList()) {
          // The value is read even when its role is Skip, because reading is what advances body_.
          TakeValue(roles[p], ReadBinary(property.type, element), vertex, n, false);
          continue;
        }
        const double length = ReadBinary(property.countType, element);
        // Possible when the count type is signed.
        if (length < 0)
          throw KorInputError(path_,
                              "a list of '" + element.name + "' " + std::to_string(n) + " has a negative length");
        const auto items = static_cast<long long>(length);
        // With 100 bytes left, a list of 4-byte items may announce at most 25. This check comes
        // before the skip below, which must not remove more than is left.
        if (items > static_cast<long long>(body_.size() / SizeOf(property.type)))
          throw KorInputError(
              path_, "a list of '" + element.name + "' " + std::to_string(n) + " runs past the end of the file");
        if (roles[p] == Role::Skip) {
          body_.remove_prefix(static_cast<std::size_t>(items) * SizeOf(property.type));
          continue;
        }
        list_.clear();
        for (long long k = 0; k < items; ++k)
          list_.push_back(static_cast<long long>(ReadBinary(property.type, element)));
        AddList(roles[p], n, false, part);
      }
      if (element.name == "vertex") AddVertex(vertex, part);
    }
  }

  // Runs after the last element, when the positions are complete. The stored number is a line for
  // ASCII files and a face number for binary ones, hence the two forms of the message.
  void Triangulate(KorRawPart& part) const {
    for (const Polygon& polygon : polygons_)
      if (!KorPolygonTriangulator::Triangulate(&polygonCorners_[polygon.first], polygon.count, part.positions,
                                               part.triangles)) {
        const std::string reason = KorPolygonTriangulator::RefusalReason(polygon.count);
        if (encoding_ == Encoding::Ascii) throw KorInputError(path_, polygon.where, reason);
        throw KorInputError(path_, "face " + std::to_string(polygon.where) + ": " + reason);
      }
  }

  // Refers to the caller's string, which must outlive the parser.
  const std::string& path_;
  KorTextCursor cursor_;
  Encoding encoding_ = Encoding::Ascii;
  std::vector<Element> elements_;
  long long vertexCount_ = 0;
  bool hasNormals_ = false;
  // The unread rest of a binary body, shortened from the front by each read.
  std::string_view body_;
  // Indices of the face or strip being read, cleared and reused for the next.
  std::vector<long long> list_;
  std::vector<Polygon> polygons_;
  // Corners of the waiting polygons, end to end: one of 4 corners followed by one of 5 start at 0
  // and 4.
  std::vector<int> polygonCorners_;
};

}  // namespace

KorRawMesh KorPlyParser::Parse(std::string_view text, const std::string& path) { return PlyParser(text, path).Parse(); }
