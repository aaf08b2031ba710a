#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "tools/io/KorOrderedChunkWriter.h"

namespace {

// Chunks of uneven length, so that a chunk written out of place or into the
// wrong slot shows.
std::string ChunkText(std::size_t index) {
  return std::string(1 + index % 7, static_cast<char>('a' + index % 26)) + '\n';
}

std::string Expected(std::size_t count) {
  std::string text;
  for (std::size_t k = 0; k < count; ++k) text += ChunkText(k);
  return text;
}

class KorOrderedChunkWriterTest : public ::testing::TestWithParam<int> {};

TEST_P(KorOrderedChunkWriterTest, WritesEveryChunkInOrder) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{500}}) {
    std::ostringstream out;
    KorOrderedChunkWriter::Write(
        count, GetParam(), [](std::size_t index, std::string& text) { text += ChunkText(index); }, out);
    EXPECT_EQ(out.str(), Expected(count)) << count << " chunks";
  }
}

// A chunk that fails stops the file there: what came before it is written,
// nothing after, and its own failure reaches the caller, not a later one's.
TEST_P(KorOrderedChunkWriterTest, FirstFailureInChunkOrderStopsTheWriting) {
  for (const std::size_t failing : {std::size_t{0}, std::size_t{41}, std::size_t{199}}) {
    std::ostringstream out;
    const auto format = [&](std::size_t index, std::string& text) {
      if (index >= failing && index % 2 == failing % 2) throw std::runtime_error("chunk " + std::to_string(index));
      text += ChunkText(index);
    };
    try {
      KorOrderedChunkWriter::Write(200, GetParam(), format, out);
      ADD_FAILURE() << "no failure at chunk " << failing;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), ("chunk " + std::to_string(failing)).c_str());
    }
    EXPECT_EQ(out.str(), Expected(failing));
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, KorOrderedChunkWriterTest, ::testing::Values(1, 2, 7, 15),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "On" + std::to_string(info.param) + "Threads";
                         });

}  // namespace
