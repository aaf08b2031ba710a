/*
 * Turns unwrapped models into one glTF document, written as text or as GLB. Write takes the models
 * in turn, through WriteTree where a product tree can be kept and as one flat mesh otherwise. Both
 * paths send their faces through Primitive, which appends vertex data to one shared BufferBuilder
 * and gets accessor numbers back, while ColourMaterials hands out material numbers. The parts
 * refer to each other by array index, so entries are only ever appended, and the arrays move into
 * the document after the last index has been handed out.
 */
#include "tools/io/KorGltfWriter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>

#include "tools/io/KorJsonValue.h"
#include "tools/io/KorJsonWriter.h"
#include "tools/io/KorObjWriter.h"

namespace {

using Json = KorJsonValue;

constexpr int kFloat = 5126;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;

// The binary buffer and the views and accessors that describe it.
class BufferBuilder {
 public:
  // Appends the values as one view and one accessor; returns the accessor.
  template <class T>
  int Add(const std::vector<T>& values, int components, int componentType, int target, const char* type,
          bool withBounds) {
    // The padding after each append keeps the buffer's size a multiple of four, so this offset is
    // aligned for 4-byte components without further work.
    const std::size_t offset = bytes_.size();
    bytes_.resize(offset + values.size() * sizeof(T));
    // With no values, offset equals the buffer's size and there is no element there to take the
    // address of.
    if (!values.empty()) std::memcpy(&bytes_[offset], values.data(), values.size() * sizeof(T));
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);

    views_.push_back(Json::Object(
        {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", values.size() * sizeof(T)}, {"target", target}}));
    // The count is of elements, not numbers: 12 floats of 3 components give a count of 4.
    Json accessor = Json::Object({{"bufferView", views_.size() - 1},
                                  {"componentType", componentType},
                                  {"count", values.size() / static_cast<std::size_t>(components)},
                                  {"type", type}});
    if (withBounds) AddBounds(accessor, values, components);
    accessors_.push_back(std::move(accessor));
    return static_cast<int>(accessors_.size() - 1);
  }

  // Appends raw bytes as one view without a target; returns the view.
  int AddBytes(const std::string& raw) {
    // The view's length leaves the padding out: 5 raw bytes take up 8 in the buffer, are recorded
    // as 5, and the next view starts 8 further on.
    const std::size_t offset = bytes_.size();
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    views_.push_back(Json::Object({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", raw.size()}}));
    return static_cast<int>(views_.size() - 1);
  }

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  Json& Views() { return views_; }
  Json& Accessors() { return accessors_; }

 private:
  // Finds the smallest and largest value of each component. glTF requires these bounds on
  // POSITION, which is why Primitive asks for them there alone.
  template <class T>
  static void AddBounds(Json& accessor, const std::vector<T>& values, int components) {
    std::vector<T> lo(static_cast<std::size_t>(components), std::numeric_limits<T>::max());
    // lowest() rather than min(), which for floats is the smallest positive number and would give
    // a wrong maximum for an axis with only negative coordinates.
    std::vector<T> hi(static_cast<std::size_t>(components), std::numeric_limits<T>::lowest());
    for (std::size_t k = 0; k < values.size(); ++k) {
      const std::size_t c = k % static_cast<std::size_t>(components);
      lo[c] = std::min(lo[c], values[k]);
      hi[c] = std::max(hi[c], values[k]);
    }
    accessor["min"] = lo;
    accessor["max"] = hi;
  }

  std::vector<std::uint8_t> bytes_;
  // Views and accessors are numbered by their place here, so nothing may be removed or reordered
  // once Add or AddBytes has returned a number.
  Json views_ = Json::Array();
  Json accessors_ = Json::Array();
};

// Packs each three bytes into 24 bits and writes them as four 6-bit characters, with '=' for those
// that have no input byte behind them. The single byte 0x4D makes the chunk 0x4D0000, whose groups
// 19, 16, 0, 0 come out as "TQ==".
std::string Base64(const std::vector<std::uint8_t>& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // The exact final length, as a started group of three still gives four characters: 4 bytes give
  // (4 + 2) / 3 * 4 = 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t k = 0; k < bytes.size(); k += 3) {
    const std::size_t left = bytes.size() - k;
    const std::uint32_t chunk = (std::uint32_t(bytes[k]) << 16) | (left > 1 ? std::uint32_t(bytes[k + 1]) << 8 : 0u) |
                                (left > 2 ? std::uint32_t(bytes[k + 2]) : 0u);
    text.push_back(alphabet[(chunk >> 18) & 63]);
    text.push_back(alphabet[(chunk >> 12) & 63]);
    text.push_back(left > 1 ? alphabet[(chunk >> 6) & 63] : '=');
    text.push_back(left > 2 ? alphabet[chunk & 63] : '=');
  }
  return text;
}

// A model this many times farther from the origin than it is large would
// lose detail to float positions (above about 1e-6 of its size).
constexpr double kFarFactor = 16.0;

// Site coordinates: where floats cannot hold a model's detail where it lies,
// its node carries its bounding box's centre (the file's numbers are
// doubles) and the positions are taken from there. (0, 0, 0) otherwise, and
// the positions stay the model's own.
std::array<double, 3> NodeOffset(const KorModel& model) {
  std::array<double, 3> lo{}, hi{};
  bool first = true;
  for (const KorModelFace& face : model.faces)
    for (std::size_t k = 0; k < face.positions.size(); ++k) {
      const double value = face.positions[k];
      // `first` stays true for all three coordinates of the first point, so each axis starts from
      // a real value and not from the zeros above, which would pull the box to the origin.
      lo[k % 3] = first ? value : std::min(lo[k % 3], value);
      hi[k % 3] = first ? value : std::max(hi[k % 3], value);
      if (k % 3 == 2) first = false;
    }
  double extent = 0.0, far = 0.0;
  for (int a = 0; a < 3; ++a) {
    extent = std::max(extent, hi[a] - lo[a]);
    far = std::max({far, std::fabs(lo[a]), std::fabs(hi[a])});
  }
  // A model spanning x from 1000 to 1010, and less on the other axes near 0, has extent 10 and far
  // 1010. That exceeds 160, so its node goes to x = 1005. One spanning 0 to 10 has far 10 and
  // stays put, as does a model without faces, where both are 0.
  if (!(far > kFarFactor * extent)) return {0.0, 0.0, 0.0};
  return {0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2])};
}

// Appends one face's vertex data and indices to the buffer and returns the primitive that refers
// to them. The indices count from the face's own first vertex, because each face gets its own
// accessors.
Json Primitive(const KorModel& model, const KorModelFace& face, const std::array<double, 3>& offset, int material,
               BufferBuilder& buffer) {
  // The attributes of a glTF primitive must all have the same count, so a face without exactly one
  // uv pair per vertex is refused before anything of it is appended.
  if (face.uvs.size() != 2 * static_cast<std::size_t>(face.VertexCount()))
    throw std::invalid_argument(model.path + ": " + face.name + " has no texture coordinates");
  std::vector<float> texcoords(face.uvs);
  // Flips v only, the odd entries, in a copy: v = 0.25 becomes 0.75.
  for (std::size_t k = 1; k < texcoords.size(); k += 2) texcoords[k] = 1.0f - texcoords[k];
  const std::vector<std::uint32_t> indices(face.triangles.begin(), face.triangles.end());

  Json attributes;
  // glTF positions are floats: taken from the node's offset.
  std::vector<float> positions(face.positions.size());
  // The subtraction is done in doubles and only the small remainder is narrowed. Narrowing first
  // would already have lost the detail that the offset is there to keep.
  for (std::size_t k = 0; k < positions.size(); ++k)
    positions[k] = static_cast<float>(face.positions[k] - offset[k % 3]);
  attributes["POSITION"] = buffer.Add(positions, 3, kFloat, kArrayBuffer, "VEC3", true);
  attributes["NORMAL"] = buffer.Add(face.normals, 3, kFloat, kArrayBuffer, "VEC3", false);
  attributes["TEXCOORD_0"] = buffer.Add(texcoords, 2, kFloat, kArrayBuffer, "VEC2", false);
  const int indexAccessor = buffer.Add(indices, 1, kUnsignedInt, kElementArrayBuffer, "SCALAR", false);
  return Json::Object({{"attributes", attributes}, {"indices", indexAccessor}, {"material", material}, {"mode", 4}});
}

// Texture index 0 is the single texture that Write adds, so `textured` must be true only when
// Write adds one.
Json Material(bool textured) {
  Json pbr = Json::Object({{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}});
  if (textured) pbr["baseColorTexture"] = Json::Object({{"index", 0}});
  return Json::Object({{"name", "atlas"}, {"pbrMetallicRoughness", pbr}});
}

double LinearFromSrgb(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// The materials of the faces' colours after the atlas's (material 0), named
// as in OBJ. glTF multiplies the texture by the factor, and the atlas
// picture shows the colours already: only an untextured material carries
// its colour as the factor.
class ColourMaterials {
 public:
  // The atlas's material goes in first, so that it has number 0 before Of can hand out any other.
  explicit ColourMaterials(bool textured) : textured_(textured) { materials_.push_back(Material(textured)); }

  int Of(const KorModelFace& face) {
    if (!face.coloured) return 0;
    const std::string name = KorObjWriter::MaterialName(face);
    // Tries to insert the name with the next free number. With a new name the number is the index
    // at which the material is pushed below; with a known name nothing is inserted and the earlier
    // number is returned. Faces named red, blue, red get 1, 2, 1.
    const auto [at, added] = numbers_.emplace(name, static_cast<int>(materials_.size()));
    if (!added) return at->second;
    Json material = Material(textured_);
    material["name"] = name;
    if (!textured_)
      material["pbrMetallicRoughness"]["baseColorFactor"] = Json::Array(
          {LinearFromSrgb(face.colour[0]), LinearFromSrgb(face.colour[1]), LinearFromSrgb(face.colour[2]), 1.0});
    materials_.push_back(std::move(material));
    return at->second;
  }
  Json& All() { return materials_; }

 private:
  bool textured_;
  std::map<std::string, int> numbers_;
  Json materials_ = Json::Array();
};

// A relative path as a URI reference: every byte but the unreserved ones and
// '/' percent-encoded (spaces, '#', '%', ':' and non-ASCII included).
std::string UriReference(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // The test for ASCII keeps out bytes that the current locale may count as letters. The cast to
    // unsigned char above is needed because isalnum is undefined for negative values.
    if (std::isalnum(byte) != 0 && byte < 0x80) {
      uri.push_back(c);
    } else if (c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri.push_back(c);
    } else {
      // The high half of the byte comes first: "a b#.png" becomes "a%20b%23.png".
      uri.push_back('%');
      uri.push_back(hex[byte >> 4]);
      uri.push_back(hex[byte & 15]);
    }
  }
  return uri;
}

// A placement as 3 rows of 4 (KorProductNode::placement).
using Affine = std::array<double, 12>;

// Row r, column k is entry 4 * r + k, so the translation sits in entries 3, 7 and 11.
constexpr Affine kIdentity{1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0};

// The result applies `b` first and then `a`, so a parent's placement goes in as `a`. The fourth
// row is implied as 0, 0, 0, 1, which is why a's own translation is added only in the last column:
// shifts in x of 5 and 2 give 1 * 2 + 5 = 7.
Affine Compose(const Affine& a, const Affine& b) {
  Affine c{};
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t k = 0; k < 4; ++k)
      c[4 * r + k] =
          a[4 * r] * b[k] + a[4 * r + 1] * b[4 + k] + a[4 * r + 2] * b[8 + k] + (k == 3 ? a[4 * r + 3] : 0.0);
  return c;
}

// The inverse of a placement; the identity for one that has none.
Affine Invert(const Affine& a) {
  const double det =
      a[0] * (a[5] * a[10] - a[6] * a[9]) - a[1] * (a[4] * a[10] - a[6] * a[8]) + a[2] * (a[4] * a[9] - a[5] * a[8]);
  // Written as a negation so that a NaN determinant also ends here, as does zero, and no division
  // by it takes place.
  if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return kIdentity;
  Affine inverse{};
  inverse[0] = (a[5] * a[10] - a[6] * a[9]) / det;
  inverse[1] = (a[2] * a[9] - a[1] * a[10]) / det;
  inverse[2] = (a[1] * a[6] - a[2] * a[5]) / det;
  inverse[4] = (a[6] * a[8] - a[4] * a[10]) / det;
  inverse[5] = (a[0] * a[10] - a[2] * a[8]) / det;
  inverse[6] = (a[2] * a[4] - a[0] * a[6]) / det;
  inverse[8] = (a[4] * a[9] - a[5] * a[8]) / det;
  inverse[9] = (a[1] * a[8] - a[0] * a[9]) / det;
  inverse[10] = (a[0] * a[5] - a[1] * a[4]) / det;
  // The inverse translation is the old one passed through the inverted 3 x 3 part and negated, so
  // that part must be complete first. A scale of 2 with a shift of 6 in x inverts to a scale of
  // 0.5 with a shift of -3.
  for (std::size_t r = 0; r < 3; ++r)
    inverse[4 * r + 3] = -(inverse[4 * r] * a[3] + inverse[4 * r + 1] * a[7] + inverse[4 * r + 2] * a[11]);
  return inverse;
}

// glTF's column-major 4 x 4 matrix.
Json MatrixOf(const Affine& a) {
  return Json::Array({a[0], a[4], a[8], 0.0, a[1], a[5], a[9], 0.0, a[2], a[6], a[10], 0.0, a[3], a[7], a[11], 1.0});
}

// The tree can be written when every face is placed by a leaf of it, the
// leaves' faces one after the other, and every parent comes first.
bool HasWritableTree(const KorModel& model) {
  if (model.products.empty()) return false;
  // WriteTree works out each product's world placement from its parent's in a single pass, so a
  // parent must have a smaller number than its child. A negative parent means the product hangs
  // directly under the model's node.
  for (std::size_t n = 0; n < model.products.size(); ++n)
    if (model.products[n].parent >= static_cast<int>(n)) return false;
  int last = -1;
  for (const KorModelFace& face : model.faces) {
    // Leaf numbers may repeat but not go down, because WriteTree collects a leaf's faces as one
    // unbroken run. Faces of products 2, 2, 5 pass; 2, 5, 2 do not.
    if (face.product < last || face.product >= static_cast<int>(model.products.size())) return false;
    if (model.products[static_cast<std::size_t>(face.product)].part < 0) return false;
    last = face.product;
  }
  return true;
}

// `face` moved by `toLocal`, its normals turned with it.
KorModelFace MovedFace(const KorModelFace& face, const Affine& toLocal) {
  // The copy brings the uvs, triangles and names along unchanged. Coordinates are read from `face`
  // and written to `local`, so that all three rows work on the unmoved point.
  KorModelFace local = face;
  for (std::size_t v = 0; v + 2 < face.positions.size(); v += 3) {
    const double* p = &face.positions[v];
    const float* n = &face.normals[v];
    double turned[3];
    for (std::size_t r = 0; r < 3; ++r) {
      local.positions[v + r] =
          toLocal[4 * r] * p[0] + toLocal[4 * r + 1] * p[1] + toLocal[4 * r + 2] * p[2] + toLocal[4 * r + 3];
      // The translation column is left out, as a direction has no place.
      turned[r] = toLocal[4 * r] * n[0] + toLocal[4 * r + 1] * n[1] + toLocal[4 * r + 2] * n[2];
    }
    const double length = std::sqrt(turned[0] * turned[0] + turned[1] * turned[1] + turned[2] * turned[2]);
    // Dividing by the length makes the normal a unit vector again after a scaling; one that has
    // shrunk to zero length is left as it was.
    for (std::size_t r = 0; r < 3; ++r)
      local.normals[v + r] = static_cast<float>(length > 0.0 ? turned[r] / length : n[r]);
  }
  return local;
}

// Writes the lowest byte first whatever the machine's own order, as GLB requires.
void PutUint32(std::ostream& out, std::uint32_t value) {
  const char bytes[4] = {char(value & 0xff), char((value >> 8) & 0xff), char((value >> 16) & 0xff),
                         char((value >> 24) & 0xff)};
  out.write(bytes, 4);
}

// Writes the 12-byte header, the JSON chunk and, where there is data, the binary chunk. Chunks
// must end on a multiple of four: the JSON is padded with spaces here, while `bin` arrives padded
// by BufferBuilder.
void WriteGlb(const std::string& jsonText, const std::vector<std::uint8_t>& bin, std::ostream& out) {
  std::string json = jsonText;
  while (json.size() % 4 != 0) json.push_back(' ');
  // Summed in 64 bits, so that a size beyond GLB's 32-bit fields is noticed before anything is
  // written. JSON of 101 characters, padded to 104, with 40 bytes of data gives 12 + 8 + 104 + 8 +
  // 40 = 172.
  const std::uint64_t total = 12 + 8 + json.size() + (bin.empty() ? 0 : 8 + bin.size());
  if (total > std::numeric_limits<std::uint32_t>::max()) throw std::invalid_argument("model too large for GLB");
  PutUint32(out, 0x46546C67u);  // "glTF"
  PutUint32(out, 2);
  PutUint32(out, static_cast<std::uint32_t>(total));
  PutUint32(out, static_cast<std::uint32_t>(json.size()));
  PutUint32(out, 0x4E4F534Au);  // "JSON"
  out.write(json.data(), static_cast<std::streamsize>(json.size()));
  if (bin.empty()) return;
  PutUint32(out, static_cast<std::uint32_t>(bin.size()));
  PutUint32(out, 0x004E4942u);  // "BIN\0"
  out.write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
}

}  // namespace

KorGltfWriter::KorGltfWriter(KorGltfWriteOptions options) : options_(std::move(options)) {}

namespace {

// The nodes written so far, each with its children (set at the end), and
// what the meshes go into.
struct TreeOutput {
  std::vector<Json> nodes;
  std::vector<std::vector<std::size_t>> children;
  Json& meshes;
  ColourMaterials& materials;
  BufferBuilder& buffer;
};

// A node per product under the model's node, with its placement; each
// instance's mesh in its part's frame, shared with an earlier instance of
// the part whose faces have the same texture coordinates.
std::size_t WriteTree(const KorModel& model, TreeOutput& tree) {
  // Product n becomes node root + 1 + n; the parent links and the mesh assignment below rely on
  // these nodes following the root without a gap.
  const std::size_t root = tree.nodes.size();
  tree.nodes.push_back(Json::Object({{"name", model.stem}}));
  tree.children.emplace_back();
  std::vector<Affine> world(model.products.size());
  for (std::size_t n = 0; n < model.products.size(); ++n) {
    const KorProductNode& product = model.products[n];
    world[n] = product.parent < 0 ? product.placement
                                  : Compose(world[static_cast<std::size_t>(product.parent)], product.placement);
    Json node = Json::Object({{"name", product.name}});
    // A node without a matrix has the identity in glTF, so that one need not be written.
    if (product.placement != kIdentity) node["matrix"] = MatrixOf(product.placement);
    tree.nodes.push_back(std::move(node));
    tree.children.emplace_back();
    // With root 4, a product 2 whose parent is product 0 is added as node 7 to the children of
    // node 5.
    tree.children[product.parent < 0 ? root : root + 1 + static_cast<std::size_t>(product.parent)].push_back(root + 1 +
                                                                                                             n);
  }
  // Earlier instances' meshes by part: the mesh and the faces it was made of.
  std::map<int, std::vector<std::pair<std::size_t, std::vector<const KorModelFace*>>>> made;
  // The inner loop advances `f` past the whole run of one leaf's faces. It always takes at least
  // the face that named the leaf, so the outer loop moves on.
  for (std::size_t f = 0; f < model.faces.size();) {
    const int leaf = model.faces[f].product;
    std::vector<const KorModelFace*> faces;
    for (; f < model.faces.size() && model.faces[f].product == leaf; ++f) faces.push_back(&model.faces[f]);
    // Compares the faces pairwise in order by their number in the part and their uvs. The geometry
    // is not compared: the candidates all come from the same part, whose number stands for the
    // shape.
    const auto same = [&faces](const std::vector<const KorModelFace*>& other) {
      if (other.size() != faces.size()) return false;
      for (std::size_t k = 0; k < faces.size(); ++k)
        if (other[k]->partFace != faces[k]->partFace || other[k]->uvs != faces[k]->uvs) return false;
      return true;
    };
    auto& candidates = made[model.products[static_cast<std::size_t>(leaf)].part];
    auto found = std::find_if(candidates.begin(), candidates.end(), [&](const auto& c) { return same(c.second); });
    if (found == candidates.end()) {
      // The faces lie in the model's frame, and the nodes above the mesh will apply `world` to it,
      // so its inverse is taken out of the vertices first.
      const Affine toLocal = Invert(world[static_cast<std::size_t>(leaf)]);
      Json primitives = Json::Array();
      for (const KorModelFace* face : faces) {
        Json primitive =
            Primitive(model, MovedFace(*face, toLocal), {0.0, 0.0, 0.0}, tree.materials.Of(*face), tree.buffer);
        primitive["extras"] = Json::Object({{"face", face->partFace}});
        primitives.push_back(std::move(primitive));
      }
      // Drops the last '/' and what follows from the first face's name: "a/b/3" gives "a/b".
      // Without a '/', rfind returns npos and the whole name is kept.
      tree.meshes.push_back(Json::Object({{"name", faces.front()->name.substr(0, faces.front()->name.rfind('/'))},
                                          {"primitives", std::move(primitives)}}));
      candidates.emplace_back(tree.meshes.size() - 1, faces);
      // emplace_back may move the vector's storage, so the iterator is taken anew.
      found = candidates.end() - 1;
    }
    tree.nodes[root + 1 + static_cast<std::size_t>(leaf)]["mesh"] = found->first;
  }
  return root;
}

}  // namespace

void KorGltfWriter::Write(const std::vector<const KorModel*>& models, std::ostream& out) const {
  // Settled before ColourMaterials is made, as that writes the texture reference into its
  // materials. A binary file without PNG bytes can still refer to a picture by its URI.
  const bool embed = options_.binary && !options_.embeddedPng.empty();
  const bool textured = embed || !options_.textureUri.empty();
  ColourMaterials materials(textured);
  BufferBuilder buffer;
  Json meshes = Json::Array();
  TreeOutput tree{{}, {}, meshes, materials, buffer};
  Json sceneNodes = Json::Array();
  for (const KorModel* model : models) {
    if (options_.productTree && HasWritableTree(*model)) {
      sceneNodes.push_back(WriteTree(*model, tree));
      continue;
    }
    const std::array<double, 3> offset = NodeOffset(*model);
    Json primitives = Json::Array();
    for (const KorModelFace& face : model->faces)
      primitives.push_back(Primitive(*model, face, offset, materials.Of(face), buffer));
    meshes.push_back(Json::Object({{"name", model->stem}, {"primitives", std::move(primitives)}}));
    Json node = Json::Object({{"name", model->stem}, {"mesh", meshes.size() - 1}});
    // The translation adds back what Primitive subtracted from the positions, so the two must use
    // the same offset.
    if (offset != std::array<double, 3>{0.0, 0.0, 0.0})
      node["translation"] = Json::Array({offset[0], offset[1], offset[2]});
    sceneNodes.push_back(tree.nodes.size());
    tree.nodes.push_back(std::move(node));
    tree.children.emplace_back();
  }
  Json nodes = Json::Array();
  for (std::size_t n = 0; n < tree.nodes.size(); ++n) {
    // Set only now that the lists are complete, and left out for leaves, because glTF does not
    // allow an empty children array.
    if (!tree.children[n].empty()) tree.nodes[n]["children"] = tree.children[n];
    nodes.push_back(std::move(tree.nodes[n]));
  }

  Json gltf;
  gltf["asset"] = Json::Object({{"version", "2.0"}, {"generator", "korunwrap"}});
  gltf["scene"] = 0;
  gltf["scenes"] = Json::Array({Json::Object({{"nodes", sceneNodes}})});
  gltf["nodes"] = std::move(nodes);
  gltf["meshes"] = std::move(meshes);
  gltf["materials"] = std::move(materials.All());
  if (textured) {
    // Embedding appends the PNG to the buffer and adds a view, so it must come before the buffer's
    // length is taken and the views are moved out below.
    const Json image =
        embed ? Json::Object({{"bufferView", buffer.AddBytes(options_.embeddedPng)}, {"mimeType", "image/png"}})
              : Json::Object({{"uri", UriReference(options_.textureUri)}});
    gltf["images"] = Json::Array({image});
    gltf["samplers"] = Json::Array({Json::Object({{"magFilter", 9729}, {"minFilter", 9987}})});
    gltf["textures"] = Json::Array({Json::Object({{"sampler", 0}, {"source", 0}})});
  }
  Json bufferEntry = Json::Object({{"byteLength", buffer.Bytes().size()}});
  // In a GLB the buffer has no URI, which is how glTF marks it as the one held in the binary
  // chunk.
  if (!options_.binary) bufferEntry["uri"] = "data:application/octet-stream;base64," + Base64(buffer.Bytes());
  gltf["buffers"] = Json::Array({std::move(bufferEntry)});
  gltf["bufferViews"] = std::move(buffer.Views());
  gltf["accessors"] = std::move(buffer.Accessors());

  if (options_.binary) {
    // The GLB header needs the JSON's length up front, so the text is made whole in memory first;
    // the text form goes straight to the stream.
    WriteGlb(KorJsonWriter::Text(gltf), buffer.Bytes(), out);
  } else {
    KorJsonWriter(out, 1).Write(gltf);
    out << '\n';
  }
}
