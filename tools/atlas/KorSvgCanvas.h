#pragma once

#include <ostream>
#include <string>

#include "tools/atlas/KorAtlasCanvas.h"

// The canvas as SVG text, one element per call (one per triangle for
// filled triangles, which keep the crisp edges of the pixel picture).
// Coordinates keep 3 decimals, written the same in any locale.
class KorSvgCanvas : public KorAtlasCanvas {
 public:
  explicit KorSvgCanvas(int size);

  // The whole document so far, closed.
  std::string Text() const { return text_ + "</svg>\n"; }

  void Clear(const Colour& colour) override;
  void FillRectangle(double x, double y, double width, double height, const Colour& colour) override;
  void StrokeRectangle(double x, double y, double width, double height, const Colour& colour, double lineWidth,
                       const std::vector<double>& dash) override;
  void FillTriangles(const std::vector<double>& corners, const Colour& colour) override;
  void StrokeSegments(const std::vector<double>& ends, const Colour& colour, double lineWidth) override;

 private:
  void Number(double value);
  void Attribute(const char* name, double value);
  void Fill(const Colour& colour);

  int size_;
  std::string text_;
};
