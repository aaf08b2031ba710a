#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/atlas/KorAtlasCanvas.h"

// The canvas as pixels: 8-bit RGB, rows from the top. Anti-aliased shapes
// are sampled on an 8 × 8 grid in each pixel and their coverage blended
// over what is there. Its memory comes from operator new alone, so running
// short of it is std::bad_alloc and leaves nothing half drawn behind.
class KorRasterCanvas : public KorAtlasCanvas {
 public:
  // Throws std::bad_alloc when the pixels do not fit in memory.
  explicit KorRasterCanvas(int size);

  int Size() const { return size_; }
  // 3 bytes per pixel (red, green, blue), `Size()` pixels per row, rows
  // from the top.
  const std::vector<unsigned char>& Pixels() const { return pixels_; }

  void Clear(const Colour& colour) override;
  void FillRectangle(double x, double y, double width, double height, const Colour& colour) override;
  void StrokeRectangle(double x, double y, double width, double height, const Colour& colour, double lineWidth,
                       const std::vector<double>& dash) override;
  void FillTriangles(const std::vector<double>& corners, const Colour& colour) override;
  void StrokeSegments(const std::vector<double>& ends, const Colour& colour, double lineWidth) override;

 private:
  // Which of a pixel's 64 samples a shape covers (bit 8 * row + column).
  struct Samples {
    std::size_t pixel;
    std::uint64_t bits;
  };

  // Adds the samples inside a convex quadrilateral (x, y of 4 corners in
  // order) to `samples`.
  void SampleQuad(const double (&quad)[8], std::vector<Samples>& samples) const;
  // Blends `colour` over each pixel by the share of its samples covered.
  void Blend(std::vector<Samples>& samples, const Colour& colour);
  void BlendPixel(std::size_t pixel, const Colour& colour, int coverage);

  int size_;
  std::vector<unsigned char> pixels_;
};
