/*
 * Builds path steps and labels: a raw name is walked one UTF-8 sequence at a time, then trimmed,
 * and the numbered forms are plain concatenation, so they expect names that are already cleaned.
 */
#include "tools/io/KorProductName.h"

#include "tools/io/KorJsonWriter.h"

std::string KorProductName::Clean(const std::string& raw) {
  std::string clean;
  for (std::size_t k = 0; k < raw.size();) {
    const std::size_t length = KorJsonWriter::SequenceLength(raw, k);
    const auto lead = static_cast<unsigned char>(raw[k]);
    const bool replaced = length == 0 || lead < 0x20 || lead == 0x7f || lead == '/';
    const std::size_t taken = replaced ? 1 : length;
    // Testing the bound before appending keeps characters whole: a 3-byte one met at 254 bytes
    // ends the name there.
    if (clean.size() + taken > kLongestName) break;
    if (replaced)
      clean.push_back('_');
    else
      clean.append(raw, k, length);
    k += taken;
  }
  const std::size_t first = clean.find_first_not_of(' ');
  if (first == std::string::npos) return "unnamed";
  return clean.substr(first, clean.find_last_not_of(' ') - first + 1);
}

std::string KorProductName::Instance(const std::string& name, int number) {
  return name + ":" + std::to_string(number);
}

std::string KorProductName::Face(const std::string& path, int number) {
  return path + "/face " + std::to_string(number);
}
