/*
 * Checks a glTF model before an importer reads it: every index, byte range and file reference it
 * tests must point at something that exists, and the first that does not ends the check with a
 * KorInputError. The text is taken from the GLB container if there is one, tested for nesting
 * depth and only then parsed into one JSON tree. A glTF 1.0 tree is rewritten in place into the
 * array form of 2.0, so the later steps know a single layout. Those steps run in dependency order,
 * since each leaves behind the lengths or parents that the following ones measure against.
 */
#include "tools/io/KorGltfCheck.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "tools/io/KorInputError.h"

namespace {

using nlohmann::json;

// Offsets and lengths beyond this are no real file's, and keep the sums
// below far from overflow.
constexpr std::uint64_t kLargestLength = 1ULL << 50;
// With at most this many elements and a stride of at most 255 bytes, the product in CheckRange
// stays below 2^40, so adding an offset of up to 2^50 cannot wrap a 64-bit sum.
constexpr std::uint64_t kLargestCount = 1ULL << 32;

// Builds the value from the highest byte down, so the bytes 02 00 00 00 give 2 on any host. The
// cast to unsigned char keeps bytes above 0x7F from being sign-extended. The caller must have made
// sure that four bytes exist from `at`.
std::uint32_t LittleEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int k = 3; k >= 0; --k) value = (value << 8) | static_cast<unsigned char>(bytes[at + std::size_t(k)]);
  return value;
}

// The glTF file being checked, with what the checks of its parts share.
class GltfChecker {
 public:
  // Keeps a reference to the path and a view of the bytes, not copies, so both must outlive the
  // checker.
  GltfChecker(const std::string& path, std::string_view bytes, bool binary)
      : path_(path), bytes_(bytes), binary_(binary) {}

  // CheckBuffers fills bufferLengths_ for CheckBufferViews, which fills the view tables for the
  // accessors and images; CheckNodes fills parents_ for CheckScenes. Moving a step ahead of its
  // source would make it test against empty tables. The tables are only appended to, so a checker
  // serves a single call.
  void Check() {
    const std::string_view text = binary_ ? SplitContainer() : bytes_;
    CheckDepth(text);
    // The last argument turns parse exceptions off: broken JSON comes back as a discarded value
    // and is reported with the path like other failures.
    root_ = json::parse(text.begin(), text.end(), nullptr, false);
    if (root_.is_discarded() || !root_.is_object()) Fail("is not valid glTF JSON");
    // This is the last step that changes root_. From here on, references into the tree stay valid.
    if (CheckVersion() == 1) NormaliseVersion1();
    CheckBuffers();
    CheckBufferViews();
    CheckAccessors();
    CheckImagesAndTextures();
    CheckMeshes();
    CheckNodes();
    CheckScenes();
    CheckSkinsAndAnimations();
  }

 private:
  // Being noreturn, it lets callers use a pointer or value right after the test that refuses the
  // bad case, and lets ElementSize end without a return.
  [[noreturn]] void Fail(const std::string& reason) const { throw KorInputError(path_, reason); }

  // The JSON chunk of a GLB; the size of its binary chunk is kept.
  std::string_view SplitContainer() {
    // The file header takes 12 bytes and the header of the first chunk 8, so with 20 bytes present
    // all the fixed fields below can be read.
    if (bytes_.size() < 20) Fail("is too short for binary glTF");
    if (LittleEndian32(bytes_, 4) != 2) Fail("is binary glTF of a version other than 2");
    const std::uint64_t length = LittleEndian32(bytes_, 8);
    // Only a file shorter than announced is refused. Bytes after the announced length are ignored,
    // as the chunks below are measured against `length` and not the file size.
    if (length > bytes_.size()) Fail("announces " + std::to_string(length) + " bytes but holds fewer (truncated)");
    const std::uint64_t jsonLength = LittleEndian32(bytes_, 12);
    if (LittleEndian32(bytes_, 16) != 0x4E4F534Au || 20 + jsonLength > length)
      Fail("has no JSON chunk within the file");
    // Chunks start on 4-byte boundaries, so the JSON length is rounded up: a length of 5 puts the
    // next chunk at 20 + 8 = 28. The sums are in 64 bits, where 32-bit lengths from the file
    // cannot wrap.
    const std::uint64_t binAt = 20 + ((jsonLength + 3) & ~3ULL);
    // The binary chunk is optional. Without one binLength_ keeps kNoChunk, which matters only if a
    // buffer turns out to need it.
    if (binAt + 8 <= length && LittleEndian32(bytes_, binAt + 4) == 0x004E4942u) {
      binLength_ = LittleEndian32(bytes_, binAt);
      if (binAt + 8 + binLength_ > length) Fail("has a binary chunk that runs past the end of the file");
    }
    return bytes_.substr(20, jsonLength);
  }

  // Counts open brackets without parsing, so that text nested too deep is refused before a tree is
  // built from it. The bound also limits the recursion in CheckTextureReferences. Mismatched
  // brackets are left for the parser to refuse.
  void CheckDepth(std::string_view text) const {
    int depth = 0;
    bool inString = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
      const char c = text[k];
      if (inString) {
        // Skipping the character after a backslash keeps an escaped quote from ending the string.
        // In "a\"[" the bracket is still inside the string and is not counted.
        if (c == '\\') ++k;
        if (c == '"') inString = false;
      } else if (c == '"') {
        inString = true;
      } else if (c == '[' || c == '{') {
        if (++depth > KorGltfCheck::kMaximumJsonDepth)
          Fail("nests its JSON more than " + std::to_string(KorGltfCheck::kMaximumJsonDepth) + " levels deep");
      } else if (c == ']' || c == '}') {
        --depth;
      }
    }
  }

  // The major version, 1 or 2.
  int CheckVersion() const {
    const json* asset = Find(root_, "asset");
    const json* version = asset != nullptr && asset->is_object() ? Find(*asset, "version") : nullptr;
    if (version == nullptr || !version->is_string()) Fail("has no asset version; is it glTF?");
    const std::string text = version->get<std::string>();
    // The dot is part of the test so that a version such as "10.0" is not taken for 1.
    if (text == "1" || text.substr(0, 2) == "1.") {
      if (binary_) Fail("is binary glTF 1.0, which is not read");
      return 1;
    }
    if (text.substr(0, 2) != "2.") Fail("is glTF " + text + "; only glTF 1.0 and 2.0 are read");
    return 2;
  }

  using Ids = std::map<std::string, long long>;

  // glTF 1.0 keeps its items in objects by id and refers to them by id:
  // they become arrays and indices, so that one set of checks serves both.
  // Its skins and animations, which the importer does not take, are
  // dropped.
  void NormaliseVersion1() {
    // Two passes are needed: items refer to each other across collections, so all ids must have
    // their index before the first reference is resolved.
    std::map<std::string, Ids> ids;
    for (const char* key : {"buffers", "bufferViews", "accessors", "meshes", "nodes", "scenes", "images", "textures",
                            "samplers", "materials", "cameras"}) {
      json* collection = Find(root_, key);
      if (collection == nullptr || !collection->is_object()) continue;
      json items = json::array();
      // An item's index is the array's size just before it is added: a "nodes" object with the ids
      // "a" and "b" becomes an array where "a" is 0 and "b" is 1. The items are moved out, as the
      // object is replaced right after the loop.
      for (auto& [id, item] : collection->items()) {
        ids[key][id] = static_cast<long long>(items.size());
        items.push_back(std::move(item));
      }
      *collection = std::move(items);
    }
    root_.erase("skins");
    root_.erase("animations");
    // Visits the items of a collection that are objects and passes over the rest, so the visitors
    // can look up keys without testing the type first.
    const auto each = [&](const char* key, auto&& visit) {
      if (json* items = Find(root_, key); items != nullptr && items->is_array())
        for (json& item : *items)
          if (item.is_object()) visit(item);
    };
    each("bufferViews", [&](json& view) { Resolve(view, "buffer", ids["buffers"]); });
    each("accessors", [&](json& accessor) { Resolve(accessor, "bufferView", ids["bufferViews"]); });
    each("textures", [&](json& texture) {
      Resolve(texture, "source", ids["images"]);
      Resolve(texture, "sampler", ids["samplers"]);
    });
    each("meshes", [&](json& mesh) {
      if (json* primitives = Find(mesh, "primitives"); primitives != nullptr && primitives->is_array())
        for (json& primitive : *primitives) {
          Resolve(primitive, "indices", ids["accessors"]);
          Resolve(primitive, "material", ids["materials"]);
          if (json* attributes = Find(primitive, "attributes"); attributes != nullptr && attributes->is_object())
            for (auto& [name, accessor] : attributes->items()) ResolveValue(accessor, ids["accessors"], name);
        }
    });
    each("nodes", [&](json& node) {
      // With the skins dropped, a remaining "skin" would be an index into nothing and CheckNodes
      // would refuse the file.
      node.erase("skin");
      node.erase("skeletons");
      node.erase("jointName");
      Resolve(node, "camera", ids["cameras"]);
      ResolveList(node, "children", ids["nodes"]);
      // A node of glTF 1.0 may carry several meshes.
      ResolveList(node, "meshes", ids["meshes"]);
    });
    each("scenes", [&](json& scene) { ResolveList(scene, "nodes", ids["nodes"]); });
    Resolve(root_, "scene", ids["scenes"]);
  }

  // Replaces an id by its index. A value that is not a string is left as it is, for the later
  // index checks to judge. An id missing from the map fails, also when the whole collection is
  // absent and its map is therefore empty.
  void ResolveValue(json& value, const Ids& ids, const std::string& what) const {
    if (!value.is_string()) return;
    const auto found = ids.find(value.get<std::string>());
    if (found == ids.end()) Fail(what + " names '" + value.get<std::string>() + "', which the file does not have");
    value = found->second;
  }

  void Resolve(json& object, const char* key, const Ids& ids) const {
    if (json* value = Find(object, key)) ResolveValue(*value, ids, key);
  }

  void ResolveList(json& object, const char* key, const Ids& ids) const {
    if (json* values = Find(object, key); values != nullptr && values->is_array())
      for (json& value : *values) ResolveValue(value, ids, key);
  }

  // Null means that the key is absent or that `object` is no object at all, so callers may search
  // a value of any type.
  static const json* Find(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
  }
  static json* Find(json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
  }

  // The array `key` of `object`, empty when absent.
  const json& Array(const json& object, const char* key) const {
    // Static, because a reference to it is returned and must stay valid after the call. A loop
    // over an absent array then simply runs zero times.
    static const json kEmpty = json::array();
    const json* found = Find(object, key);
    if (found == nullptr) return kEmpty;
    if (!found->is_array()) Fail("'" + std::string(key) + "' is not an array");
    return *found;
  }

  std::size_t Count(const char* key) const { return Array(root_, key).size(); }

  // A non-negative integer no larger than `largest`, or `fallback` when
  // absent.
  std::uint64_t Number(const json& object, const char* key, const std::string& what, std::uint64_t fallback,
                       std::uint64_t largest = kLargestLength) const {
    const json* found = Find(object, key);
    if (found == nullptr) return fallback;
    // An integer is held as unsigned or signed depending on where it came from: the parser stores
    // non-negative ones as unsigned. Both are taken if not negative. A number with a fraction or
    // exponent, even 12.0, is refused.
    if (!found->is_number_unsigned() && !(found->is_number_integer() && found->get<long long>() >= 0))
      Fail(what + ": '" + key + "' is not a count");
    const auto value = found->get<std::uint64_t>();
    if (value > largest) Fail(what + ": '" + key + "' is " + std::to_string(value) + ", beyond any real file");
    return value;
  }

  // An index into the file's array of `count` items; -1 when absent.
  long long Index(const json& object, const char* key, std::size_t count, const std::string& what) const {
    const json* found = Find(object, key);
    if (found == nullptr) return -1;
    return IndexValue(*found, count, what + ": '" + key + "'");
  }

  // Here the value must be present. With 3 items 0 to 2 pass, and with none every index fails. An
  // unsigned value too large for long long turns negative in the first conversion and is refused
  // as well.
  long long IndexValue(const json& value, std::size_t count, const std::string& what) const {
    if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<unsigned long long>() >= count)
      Fail(what + " is " + value.dump() + ", outside the " + std::to_string(count) + " items the file has");
    return value.get<long long>();
  }

  static std::string Item(const char* kind, std::size_t n) { return std::string(kind) + " " + std::to_string(n); }

  // The match is case-sensitive. A URI starting with "DATA:" is handled as a file name and then
  // refused by CheckFileUri for its colon.
  static bool IsDataUri(const std::string& uri) { return uri.compare(0, 5, "data:") == 0; }

  static std::string PercentDecoded(const std::string& uri) {
    std::string decoded;
    for (std::size_t k = 0; k < uri.size(); ++k) {
      // A percent sign without two hex digits after it is kept as it stands, so decoding never
      // fails: "a%20b" becomes "a b", while "50%" stays "50%".
      if (uri[k] == '%' && k + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[k + 1])) &&
          std::isxdigit(static_cast<unsigned char>(uri[k + 2]))) {
        decoded += static_cast<char>(std::stoi(uri.substr(k + 1, 2), nullptr, 16));
        k += 2;
      } else {
        decoded += uri[k];
      }
    }
    return decoded;
  }

  // The URI names a regular file inside the model's folder, as written and
  // percent-decoded alike; returns its size.
  std::uint64_t CheckFileUri(const std::string& uri, const std::string& what) const {
    const std::string named = what + " URI '" + uri + "'";
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    std::uint64_t size = 0;
    bool found = false;
    // Both spellings must obey the rules, so "%2e%2e/x.bin" is refused once decoded although it
    // looks plain as written. Only one of them has to exist: for "my%20mesh.bin" the written form
    // may be missing while "my mesh.bin" is found.
    for (const std::string& form : {uri, PercentDecoded(uri)}) {
      if (form.empty() || form[0] == '/' || form[0] == '\\' || form.find(':') != std::string::npos ||
          form.find('\0') != std::string::npos)
        Fail(named + " is not a file inside the model's folder");
      std::size_t start = 0;
      for (;;) {
        // Splits at both kinds of slash and compares whole components, so "..a" or "a..b" passes
        // while "sub/../x.bin" is refused even though it would end up inside the folder.
        const std::size_t end = form.find_first_of("/\\", start);
        if (form.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0 &&
            (end == std::string::npos ? form.size() - start : end - start) == 2)
          Fail(named + " leads out of the model's folder");
        if (end == std::string::npos) break;
        start = end + 1;
      }
      std::error_code error;
      const std::filesystem::path target = folder / form;
      const std::filesystem::file_status status = std::filesystem::status(target, error);
      if (status.type() == std::filesystem::file_type::not_found) continue;
      if (error || status.type() != std::filesystem::file_type::regular)
        Fail(named + " is not a regular file (a directory, device or FIFO is never read)");
      // Resolves symbolic links on both sides, so a link within the folder that points out of it
      // gives a relative path starting with ".." and is refused. A model named without a folder
      // has an empty parent path; "." stands in for it.
      const auto inside = std::filesystem::weakly_canonical(folder.empty() ? "." : folder, error);
      const auto real = std::filesystem::weakly_canonical(target, error);
      const auto relative = real.lexically_relative(inside);
      if (error || relative.empty() || *relative.begin() == "..") Fail(named + " leads out of the model's folder");
      size = std::filesystem::file_size(target, error);
      if (error) Fail(named + " cannot be read");
      found = true;
    }
    if (!found) Fail(named + " names no file in the model's folder");
    return size;
  }

  static std::uint64_t DataUriSize(const std::string& uri) {
    const std::size_t comma = uri.find(',');
    if (comma == std::string::npos) return 0;
    const std::size_t payload = uri.size() - comma - 1;
    // The search runs backwards from the comma, so ";base64" inside the payload is not mistaken
    // for the encoding mark.
    if (uri.rfind(";base64", comma) == std::string::npos) return payload;
    std::size_t padding = 0;
    for (std::size_t k = uri.size(); k > comma + 1 && uri[k - 1] == '='; --k) ++padding;
    return payload / 4 * 3 - std::min<std::size_t>(padding, 2);
  }

  void CheckBuffers() {
    const json& buffers = Array(root_, "buffers");
    for (std::size_t b = 0; b < buffers.size(); ++b) {
      const std::string what = Item("buffer", b);
      const json* uri = Find(buffers[b], "uri");
      std::uint64_t available = 0;
      if (uri == nullptr) {
        // Only buffer 0 of a GLB may leave out its URI, as the binary chunk belongs to it. The
        // test against kNoChunk tells a missing chunk from an empty one, whose length is 0.
        if (!binary_ || b != 0 || binLength_ == kNoChunk) Fail(what + " has no URI and no binary chunk");
        available = binLength_;
      } else {
        if (!uri->is_string()) Fail(what + ": 'uri' is not a string");
        const std::string text = uri->get<std::string>();
        available = IsDataUri(text) ? DataUriSize(text) : CheckFileUri(text, what);
      }
      // glTF 1.0 may leave the length out: then it is what the data holds.
      const std::uint64_t length = Number(buffers[b], "byteLength", what, available);
      // Data longer than announced is accepted, for instance a padded binary chunk. It is the
      // announced length that is recorded, so views may not reach into the surplus: with 100 bytes
      // announced and 104 present, a view ending at 102 fails.
      if (available < length)
        Fail(what + " announces " + std::to_string(length) + " bytes but its data holds " + std::to_string(available));
      bufferLengths_.push_back(length);
    }
  }

  void CheckBufferViews() {
    const json& views = Array(root_, "bufferViews");
    for (std::size_t v = 0; v < views.size(); ++v) {
      const std::string what = Item("buffer view", v);
      const long long buffer = Index(views[v], "buffer", bufferLengths_.size(), what);
      if (buffer < 0) Fail(what + " names no buffer");
      const std::uint64_t offset = Number(views[v], "byteOffset", what, 0);
      const std::uint64_t length = Number(views[v], "byteLength", what, 0);
      // Number limits both terms to 2^50, so their sum cannot wrap round to a small value and
      // pass.
      if (offset + length > bufferLengths_[static_cast<std::size_t>(buffer)])
        Fail(what + " runs past the end of buffer " + std::to_string(buffer));
      const std::uint64_t stride = Number(views[v], "byteStride", what, 0, 252);
      // Exactly one entry is added to each table per view, in file order, so a view's index in the
      // file is also its index in both tables.
      viewLengths_.push_back(length);
      viewStrides_.push_back(stride);
    }
  }

  // Returns 0 for an unknown type. As 0 is also the fallback callers give for a missing
  // "componentType", one test for 0 refuses both.
  static std::uint64_t ComponentSize(std::uint64_t type) {
    switch (type) {
      case 5120:
      case 5121:
        return 1;
      case 5122:
      case 5123:
        return 2;
      case 5125:
      case 5126:
        return 4;
      default:
        return 0;
    }
  }

  // The bytes of one element, matrix columns padded to 4 bytes.
  std::uint64_t ElementSize(const json& accessor, std::uint64_t component, const std::string& what) const {
    const json* type = Find(accessor, "type");
    const std::string name = type != nullptr && type->is_string() ? type->get<std::string>() : "";
    const std::uint64_t columns = name == "MAT2" ? 2 : name == "MAT3" ? 3 : name == "MAT4" ? 4 : 0;
    // Each column is rounded up to 4 bytes: a MAT3 of 1-byte components takes 3 * 4 = 12 bytes,
    // not 9, and one of 2-byte components 3 * 8 = 24. With 4-byte components nothing is added.
    if (columns > 0) return columns * ((columns * component + 3) & ~3ULL);
    if (name == "SCALAR") return component;
    if (name == "VEC2") return 2 * component;
    if (name == "VEC3") return 3 * component;
    if (name == "VEC4") return 4 * component;
    Fail(what + " has no known type");
  }

  // `count` elements of `size` bytes from `offset` in buffer view `view`,
  // `stride` apart (0: packed).
  void CheckRange(long long view, std::uint64_t offset, std::uint64_t count, std::uint64_t size,
                  std::uint64_t accessorStride, const std::string& what) const {
    const auto v = static_cast<std::size_t>(view);
    // glTF 1.0 gives the stride on the accessor.
    const std::uint64_t declared = accessorStride != 0 ? accessorStride : viewStrides_[v];
    const std::uint64_t stride = declared != 0 ? declared : size;
    if (stride < size) Fail(what + " has elements wider than the stride of buffer view " + std::to_string(view));
    // The last element needs only its own size, not a full stride: 3 elements of 12 bytes at
    // offset 4 with stride 16 end at 4 + 2 * 16 + 12 = 48. The test on `count` comes first because
    // count - 1 would wrap for an empty accessor.
    if (count > 0 && offset + (count - 1) * stride + size > viewLengths_[v])
      Fail(what + " runs past the end of buffer view " + std::to_string(view));
  }

  void CheckAccessors() {
    const json& accessors = Array(root_, "accessors");
    for (std::size_t a = 0; a < accessors.size(); ++a) {
      const json& accessor = accessors[a];
      const std::string what = Item("accessor", a);
      const std::uint64_t component = ComponentSize(Number(accessor, "componentType", what, 0, 1 << 16));
      if (component == 0) Fail(what + " has no known component type");
      const std::uint64_t size = ElementSize(accessor, component, what);
      const std::uint64_t count = Number(accessor, "count", what, 0, kLargestCount);
      const long long view = Index(accessor, "bufferView", viewLengths_.size(), what);
      // An accessor may have no buffer view, in which case it has no range to check. Its sparse
      // part, if present, is checked either way.
      if (view >= 0)
        CheckRange(view, Number(accessor, "byteOffset", what, 0), count, size,
                   Number(accessor, "byteStride", what, 0, 255), what);
      if (const json* sparse = Find(accessor, "sparse")) CheckSparse(*sparse, count, size, what + " (sparse)");
    }
  }

  void CheckSparse(const json& sparse, std::uint64_t count, std::uint64_t size, const std::string& what) const {
    // The accessor's own count is the limit, as no more elements can be replaced than it has. This
    // also keeps the products below small.
    const std::uint64_t changed = Number(sparse, "count", what, 0, count);
    const json* indices = Find(sparse, "indices");
    const json* values = Find(sparse, "values");
    if (indices == nullptr || values == nullptr) Fail(what + " lacks its indices or values");
    const std::uint64_t indexSize = ComponentSize(Number(*indices, "componentType", what, 0, 1 << 16));
    // 5125 and 5126 are both 4 bytes wide, so the size alone cannot tell them apart; 5126 is
    // refused explicitly.
    if (indexSize == 0 || (indexSize == 4 && Number(*indices, "componentType", what, 0) == 5126))
      Fail(what + " has no known index type");
    const long long indexView = Index(*indices, "bufferView", viewLengths_.size(), what);
    const long long valueView = Index(*values, "bufferView", viewLengths_.size(), what);
    // Unlike a plain accessor, a sparse one must name both views, and `packed` relies on this when
    // it uses them as table positions.
    if (indexView < 0 || valueView < 0) Fail(what + " names no buffer view");
    // Sparse data is packed, whatever stride the view declares.
    const auto packed = [&](long long view, std::uint64_t offset, std::uint64_t bytes) {
      if (offset + bytes > viewLengths_[static_cast<std::size_t>(view)])
        Fail(what + " runs past the end of buffer view " + std::to_string(view));
    };
    packed(indexView, Number(*indices, "byteOffset", what, 0), changed * indexSize);
    packed(valueView, Number(*values, "byteOffset", what, 0), changed * size);
  }

  // An image's buffer view and URI are both optional and each is checked when present. A data URI
  // carries its content with it, so only other URIs are looked up on the disk.
  void CheckImagesAndTextures() const {
    const json& images = Array(root_, "images");
    for (std::size_t i = 0; i < images.size(); ++i) {
      const std::string what = Item("image", i);
      Index(images[i], "bufferView", viewLengths_.size(), what);
      const json* uri = Find(images[i], "uri");
      if (uri == nullptr) continue;
      if (!uri->is_string()) Fail(what + ": 'uri' is not a string");
      if (!IsDataUri(uri->get<std::string>())) CheckFileUri(uri->get<std::string>(), what);
    }
    const json& textures = Array(root_, "textures");
    for (std::size_t t = 0; t < textures.size(); ++t) {
      Index(textures[t], "source", images.size(), Item("texture", t));
      Index(textures[t], "sampler", Count("samplers"), Item("texture", t));
    }
    const json& materials = Array(root_, "materials");
    for (std::size_t m = 0; m < materials.size(); ++m) CheckTextureReferences(materials[m], Item("material", m));
  }

  // Every "...Texture" object inside a material names a texture that exists.
  void CheckTextureReferences(const json& value, const std::string& what) const {
    if (!value.is_object()) return;
    for (const auto& [key, item] : value.items()) {
      // Matching by suffix covers "normalTexture" as well as "baseColorTexture" further down,
      // without a list of names. An object without an "index" passes.
      if (key.size() >= 7 && key.compare(key.size() - 7, 7, "Texture") == 0 && item.is_object())
        Index(item, "index", Count("textures"), what + " " + key);
      // Goes into each value whatever its key, because texture references may sit in nested
      // objects. Values that are not objects end the recursion.
      CheckTextureReferences(item, what);
    }
  }

  void CheckMeshes() const {
    const json& meshes = Array(root_, "meshes");
    const std::size_t accessors = Count("accessors");
    for (std::size_t m = 0; m < meshes.size(); ++m) {
      const json& primitives = Array(meshes[m], "primitives");
      for (std::size_t p = 0; p < primitives.size(); ++p) {
        const std::string what = Item("mesh", m) + " " + Item("primitive", p);
        Index(primitives[p], "indices", accessors, what);
        Index(primitives[p], "material", Count("materials"), what);
        // Attribute names are free, so every entry is taken for an accessor index, and the name
        // appears in the message.
        if (const json* attributes = Find(primitives[p], "attributes"))
          for (const auto& [name, accessor] : attributes->items())
            IndexValue(accessor, accessors, what + " attribute " + name);
        const json& targets = Array(primitives[p], "targets");
        for (const json& target : targets)
          for (const auto& [name, accessor] : target.items()) IndexValue(accessor, accessors, what + " target " + name);
      }
    }
  }

  // The nodes form a forest: each has at most one parent, so a walk from
  // the roots meets every node once; its depth is bounded, and a node that
  // is its own ancestor is refused.
  void CheckNodes() {
    const json& nodes = Array(root_, "nodes");
    std::vector<long long> parent(nodes.size(), -1);
    for (std::size_t n = 0; n < nodes.size(); ++n) {
      const std::string what = Item("node", n);
      Index(nodes[n], "mesh", Count("meshes"), what);
      for (const json& mesh : Array(nodes[n], "meshes")) IndexValue(mesh, Count("meshes"), what + " mesh");
      Index(nodes[n], "skin", Count("skins"), what);
      Index(nodes[n], "camera", Count("cameras"), what);
      for (const json& child : Array(nodes[n], "children")) {
        const auto c = static_cast<std::size_t>(IndexValue(child, nodes.size(), what + " child"));
        // A child listed twice by the same node fails here too, since its parent is already set
        // the second time.
        if (parent[c] >= 0) Fail(Item("node", c) + " has more than one parent");
        parent[c] = static_cast<long long>(n);
      }
    }
    // Depth by walking up to a node whose depth is known: each node's
    // depth is set once, so the walk is linear; a walk longer than the
    // file's nodes goes round a cycle.
    std::vector<int> depth(nodes.size(), 0);
    std::vector<std::size_t> chain;
    for (std::size_t n = 0; n < nodes.size(); ++n) {
      chain.clear();
      long long at = static_cast<long long>(n);
      // A depth of 0 means not yet known; roots have depth 1. With the parents {1, 2, -1}, the
      // walk from node 0 collects 0, 1, 2 and stops above the root. Going back down the chain
      // gives node 2 depth 1, node 1 depth 2 and node 0 depth 3.
      while (at >= 0 && depth[static_cast<std::size_t>(at)] == 0) {
        chain.push_back(static_cast<std::size_t>(at));
        // A path without repeats cannot be longer than the number of nodes. If two nodes are each
        // other's parent, the walk collects 0, 1, 0 and the third entry exceeds the two nodes.
        if (chain.size() > nodes.size()) Fail(Item("node", n) + " is its own ancestor");
        at = parent[static_cast<std::size_t>(at)];
      }
      int level = at >= 0 ? depth[static_cast<std::size_t>(at)] : 0;
      for (auto k = chain.rbegin(); k != chain.rend(); ++k) {
        depth[*k] = ++level;
        if (level > KorGltfCheck::kMaximumNodeDepth)
          Fail("nests its nodes more than " + std::to_string(KorGltfCheck::kMaximumNodeDepth) + " deep");
      }
    }
    // Stored only when all nodes have passed. CheckScenes uses both its entries and its size,
    // which equals the number of nodes.
    parents_ = std::move(parent);
  }

  void CheckScenes() const {
    const json& scenes = Array(root_, "scenes");
    Index(root_, "scene", scenes.size(), "the file");
    for (std::size_t s = 0; s < scenes.size(); ++s) {
      // Made anew for each scene: two scenes may share a root, but one scene may not name it
      // twice.
      std::vector<bool> seen(parents_.size(), false);
      for (const json& node : Array(scenes[s], "nodes")) {
        const auto n = static_cast<std::size_t>(IndexValue(node, parents_.size(), Item("scene", s) + " node"));
        if (parents_[n] >= 0 || seen[n]) Fail(Item("scene", s) + " names " + Item("node", n) + ", which is no root");
        seen[n] = true;
      }
    }
  }

  void CheckSkinsAndAnimations() const {
    const std::size_t accessors = Count("accessors"), nodes = Count("nodes");
    const json& skins = Array(root_, "skins");
    for (std::size_t s = 0; s < skins.size(); ++s) {
      const std::string what = Item("skin", s);
      Index(skins[s], "inverseBindMatrices", accessors, what);
      Index(skins[s], "skeleton", nodes, what);
      for (const json& joint : Array(skins[s], "joints")) IndexValue(joint, nodes, what + " joint");
    }
    const json& animations = Array(root_, "animations");
    for (std::size_t a = 0; a < animations.size(); ++a) {
      const std::string what = Item("animation", a);
      const json& samplers = Array(animations[a], "samplers");
      for (const json& sampler : samplers) {
        Index(sampler, "input", accessors, what + " sampler");
        Index(sampler, "output", accessors, what + " sampler");
      }
      for (const json& channel : Array(animations[a], "channels")) {
        // The index counts within the samplers of this animation, not the file's own "samplers"
        // array, which serves the textures.
        Index(channel, "sampler", samplers.size(), what + " channel");
        if (const json* target = Find(channel, "target")) Index(*target, "node", nodes, what + " channel target");
      }
    }
  }

  // No real chunk can have this length, as chunk lengths are 32-bit values.
  static constexpr std::uint64_t kNoChunk = ~0ULL;

  const std::string& path_;
  std::string_view bytes_;
  bool binary_;
  std::uint64_t binLength_ = kNoChunk;
  json root_;
  std::vector<std::uint64_t> bufferLengths_;
  std::vector<std::uint64_t> viewLengths_;
  std::vector<std::uint64_t> viewStrides_;
  // Per node its parent, -1 for a root.
  std::vector<long long> parents_;
};

}  // namespace

// Returns normally only if every check passed. The checker lives just for this expression, so the
// references it holds to the arguments stay valid throughout.
void KorGltfCheck::Check(const std::string& path, std::string_view bytes, bool binary) {
  GltfChecker(path, bytes, binary).Check();
}
