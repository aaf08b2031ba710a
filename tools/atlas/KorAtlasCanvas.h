#pragma once

#include <array>
#include <vector>

// Where the atlas painter draws: a picture `size` pixels square, x to the
// right and y down from its top-left corner, in pixels. Colours are RGB in
// [0, 1]. Each call paints over what is there, opaque.
class KorAtlasCanvas {
 public:
  using Colour = std::array<double, 3>;

  virtual ~KorAtlasCanvas() = default;

  // A channel's 8-bit value, rounded through 16 bits as cairo and pixman
  // round it, so that flat colours keep the values pictures always had.
  static unsigned char Channel(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 1.0) return 255;
    return static_cast<unsigned char>(static_cast<int>(value * (65536.0 - 1e-5)) >> 8);
  }

  // The whole picture in one colour.
  virtual void Clear(const Colour& colour) = 0;
  // The rectangle from (x, y) `width` wide and `height` high, its edges
  // anti-aliased.
  virtual void FillRectangle(double x, double y, double width, double height, const Colour& colour) = 0;
  // That rectangle's outline, `lineWidth` wide and centred on it, with
  // mitred corners; with `dash` (lengths on, off, on, … along the outline
  // from (x, y) clockwise) it is dashed, and empty draws it whole (as does
  // a pattern that would repeat a million times round it).
  virtual void StrokeRectangle(double x, double y, double width, double height, const Colour& colour, double lineWidth,
                               const std::vector<double>& dash) = 0;
  // Triangles, 6 coordinates each (x, y of three corners), filled without
  // anti-aliasing: a pixel is in when its centre is, so that neighbours
  // share their edge without a seam.
  virtual void FillTriangles(const std::vector<double>& corners, const Colour& colour) = 0;
  // Line segments, 4 coordinates each (x, y of both ends), `lineWidth`
  // wide with square-cut ends, anti-aliased; where segments overlap the
  // colour is laid on once.
  virtual void StrokeSegments(const std::vector<double>& ends, const Colour& colour, double lineWidth) = 0;
};
