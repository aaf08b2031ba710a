#include "tools/io/KorFormatSniffer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "tools/io/KorInputError.h"

namespace {

// Enough for the comments some exporters put before the first keyword.
constexpr std::size_t kHeadBytes = 64 * 1024;

std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(text[k])) != prefix[k]) return false;
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view SkipSpace(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  return text.substr(at);
}

// UTF-16 text narrowed to its ASCII characters (others become '?'), enough
// to see its first keywords.
std::string Narrow(std::string_view head, bool bigEndian) {
  std::string narrow;
  for (std::size_t k = 2; k + 1 < head.size(); k += 2) {
    const auto high = static_cast<unsigned char>(head[bigEndian ? k : k + 1]);
    const char low = head[bigEndian ? k + 1 : k];
    narrow += high == 0 ? low : '?';
  }
  return narrow;
}

// The first word of the first line that is neither blank nor a comment.
std::string_view FirstKeyword(std::string_view text) {
  for (;;) {
    text = SkipSpace(text);
    if (text.empty()) return {};
    if (text[0] != '#') break;
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
  }
  std::size_t end = 0;
  while (end < text.size() && !IsSpace(text[end])) ++end;
  return text.substr(0, end);
}

bool IsObjKeyword(std::string_view word) {
  static constexpr std::array<std::string_view, 21> kKeywords = {
      "v",      "vt",     "vn",     "vp",     "f",      "fo",  "g",    "o",     "s",    "l", "p",
      "usemtl", "mtllib", "usemap", "maplib", "cstype", "deg", "curv", "curv2", "surf", "mg"};
  return std::find(kKeywords.begin(), kKeywords.end(), word) != kKeywords.end();
}

bool IsOffKeyword(std::string_view word) {
  return word == "OFF" || word == "COFF" || word == "NOFF" || word == "CNOFF";
}

// An IGES file is made of 80-column records whose 73rd column names the
// section; it starts with the start section, 'S'.
bool IsIges(std::string_view text) {
  const std::size_t end = std::min(text.find('\n'), text.size());
  std::string_view line = text.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() < 80 || line[72] != 'S') return false;
  return std::all_of(line.begin() + 73, line.begin() + 80,
                     [](char c) { return c == ' ' || std::isdigit(static_cast<unsigned char>(c)); });
}

// Binary STL starts with 80 bytes of free text and a triangle count; its
// size is exactly what the count says.
bool HasBinaryStlSize(std::string_view head, long long fileSize) {
  if (fileSize < 84 || head.size() < 84) return false;
  std::uint32_t count = 0;
  for (int k = 3; k >= 0; --k)
    count = (count << 8) | static_cast<unsigned char>(head[80 + static_cast<std::size_t>(k)]);
  return 84 + 50LL * count == fileSize;
}

// ASCII STL is text throughout; binary STL whose free text starts with
// "solid" has its count and coordinates right after.
bool LooksLikeText(std::string_view head) {
  const std::string_view start = head.substr(0, 512);
  return std::none_of(start.begin(), start.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && !IsSpace(c);
  });
}

KorModelFormat SniffPly(std::string_view head) {
  const std::size_t format = head.find("\nformat ");
  if (format != std::string_view::npos && StartsWith(head.substr(format + 8), "binary_"))
    return KorModelFormat::PlyBinary;
  return KorModelFormat::PlyAscii;
}

KorModelFormat SniffText(std::string_view head, long long fileSize, const std::string& path) {
  // An empty file has no content to tell; its name decides, so that the
  // reader of that format says what is missing.
  if (SkipSpace(head).empty()) return KorFormatSniffer::FromExtension(path);
  if (StartsWith(head, "ply\n") || StartsWith(head, "ply\r\n")) return SniffPly(head);
  const std::string_view text = SkipSpace(head);
  if (StartsWith(text, "ISO-10303-21;")) return KorModelFormat::Step;
  if (StartsWith(text, "DBRep_DrawableShape") || StartsWith(text, "CASCADE Topology V")) return KorModelFormat::Brep;
  if (IsIges(head)) return KorModelFormat::Iges;
  if (StartsWith(text, "{")) return KorModelFormat::Gltf;
  if (StartsWithNoCase(text, "solid") && LooksLikeText(head)) return KorModelFormat::StlAscii;
  if (HasBinaryStlSize(head, fileSize)) return KorModelFormat::StlBinary;
  const std::string_view keyword = FirstKeyword(head);
  if (IsOffKeyword(keyword)) return KorModelFormat::Off;
  if (IsObjKeyword(keyword)) return KorModelFormat::Obj;
  // Content that is none of the formats but carries the name of one the
  // tool parses itself goes to that parser, whose message says what is
  // wrong where (a misspelt OFF header); the importers never see it.
  switch (KorFormatSniffer::FromExtension(path)) {
    case KorModelFormat::Obj:
      return KorModelFormat::Obj;
    case KorModelFormat::Off:
      return KorModelFormat::Off;
    case KorModelFormat::PlyAscii:
      return KorModelFormat::PlyAscii;
    case KorModelFormat::StlAscii:
      return fileSize >= 84 ? KorModelFormat::StlBinary : KorModelFormat::StlAscii;
    default:
      return KorModelFormat::Unknown;
  }
}

}  // namespace

KorModelFormat KorFormatSniffer::Sniff(std::string_view head, long long fileSize, const std::string& path) {
  if (StartsWith(head, "glTF")) return KorModelFormat::Glb;
  if (StartsWith(head, "\xEF\xBB\xBF")) return SniffText(head.substr(3), fileSize - 3, path);
  if (StartsWith(head, "\xFF\xFE") || StartsWith(head, "\xFE\xFF")) {
    const KorModelFormat format = SniffText(Narrow(head, head[0] == '\xFE'), 0, path);
    // Only the text formats of the tool's own parsers take UTF-16.
    const bool text = format == KorModelFormat::Obj || format == KorModelFormat::Off ||
                      format == KorModelFormat::PlyAscii || format == KorModelFormat::StlAscii;
    return text ? format : KorModelFormat::Unknown;
  }
  return SniffText(head, fileSize, path);
}

KorModelFormat KorFormatSniffer::SniffFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw KorInputError(path, "cannot be opened");
  std::string head(kHeadBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return Sniff(head, error ? static_cast<long long>(head.size()) : static_cast<long long>(size), path);
}

KorModelFormat KorFormatSniffer::FromExtension(const std::string& path) {
  const std::string extension = LowerExtension(path);
  if (extension == ".obj") return KorModelFormat::Obj;
  if (extension == ".off") return KorModelFormat::Off;
  if (extension == ".ply") return KorModelFormat::PlyAscii;
  if (extension == ".stl") return KorModelFormat::StlAscii;
  if (extension == ".gltf") return KorModelFormat::Gltf;
  if (extension == ".glb") return KorModelFormat::Glb;
  if (extension == ".step" || extension == ".stp") return KorModelFormat::Step;
  if (extension == ".iges" || extension == ".igs") return KorModelFormat::Iges;
  if (extension == ".brep") return KorModelFormat::Brep;
  return KorModelFormat::Unknown;
}

bool KorFormatSniffer::ExtensionFits(const std::string& path, KorModelFormat format) {
  const KorModelFormat named = FromExtension(path);
  switch (format) {
    case KorModelFormat::PlyBinary:
      return named == KorModelFormat::PlyAscii;
    case KorModelFormat::StlBinary:
      return named == KorModelFormat::StlAscii;
    default:
      return named == format;
  }
}

const char* KorFormatSniffer::Name(KorModelFormat format) {
  switch (format) {
    case KorModelFormat::Obj:
      return "OBJ";
    case KorModelFormat::Off:
      return "OFF";
    case KorModelFormat::PlyAscii:
      return "ASCII PLY";
    case KorModelFormat::PlyBinary:
      return "binary PLY";
    case KorModelFormat::StlAscii:
      return "ASCII STL";
    case KorModelFormat::StlBinary:
      return "binary STL";
    case KorModelFormat::Gltf:
      return "glTF";
    case KorModelFormat::Glb:
      return "binary glTF (GLB)";
    case KorModelFormat::Step:
      return "STEP";
    case KorModelFormat::Iges:
      return "IGES";
    case KorModelFormat::Brep:
      return "BREP";
    case KorModelFormat::Unknown:
      break;
  }
  return "unknown";
}

std::string KorFormatSniffer::ExtensionWarning(const std::string& path, KorModelFormat format) {
  const std::string extension = std::filesystem::path(path).extension().string();
  if (extension.empty() || ExtensionFits(path, format)) return "";
  return std::string("the file holds ") + Name(format) + ", not what its extension '" + extension + "' says; read as " +
         Name(format);
}
