/*
 * Encodes made-up RGB pictures, decodes them again with the tests' own PNG reader and expects the
 * same size and bytes back, then checks that a buffer which does not fit the given width and
 * height is refused.
 */
#include "tools/atlas/KorPngEncoder.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "tests/support/PngPixels.h"

namespace {

struct PictureCase {
  const char* name;
  int width, height;
  bool noise;  // random pixels, which do not compress: several data chunks
};

const PictureCase kPictures[] = {
    {"OnePixel", 1, 1, false},
    {"Wide", 300, 2, false},
    {"Tall", 2, 300, true},
    {"NoiseInSeveralChunks", 300, 300, true},
};

class KorPngEncoderTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(KorPngEncoderTest, ReadsBackAsTheSamePixels) {
  const PictureCase& picture = GetParam();
  std::vector<unsigned char> pixels(3 * static_cast<std::size_t>(picture.width) * picture.height);
  std::mt19937 random(7);
  // The plain pattern repeats every 251 bytes while a row of the 300 wide picture takes 900, so
  // its two rows differ and swapped rows would show.
  for (std::size_t k = 0; k < pixels.size(); ++k)
    pixels[k] = static_cast<unsigned char>(picture.noise ? random() : (k * 7) % 251);
  const korvis_test::PngPixels png =
      korvis_test::DecodePng(KorPngEncoder::Encode(pixels, picture.width, picture.height));
  EXPECT_EQ(png.width, picture.width);
  EXPECT_EQ(png.height, picture.height);
  EXPECT_EQ(png.rgb, pixels);
  // Of the cases only 300 x 300, with 90000 pixels, gets here.
  if (picture.width * picture.height > 65536) {
    EXPECT_GT(png.chunks, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, KorPngEncoderTest, ::testing::ValuesIn(kPictures),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(KorPngEncoderTest, RefusesPixelsOfAnotherSize) {
  const std::vector<unsigned char> pixels(3 * 4 * 4);
  // The buffer holds 48 bytes. -4 x -4 multiplies out to 48 too, so the product alone cannot
  // refuse it.
  for (const auto& [width, height] : {std::pair{4, 5}, {5, 4}, {0, 0}, {-4, -4}})
    EXPECT_THROW(KorPngEncoder::Encode(pixels, width, height), std::invalid_argument) << width << " x " << height;
}

}  // namespace
