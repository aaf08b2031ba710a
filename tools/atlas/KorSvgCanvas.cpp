/*
 * Drawing calls become SVG markup appended to one growing string in call order, so later shapes
 * lie over earlier ones. The constructor writes the opening tag and leaves the element open;
 * Text() closes only the copy it returns, so drawing can go on after it. Coordinates pass through
 * Number() and colours through Hex(), which keeps the output uniform.
 */
#include "tools/atlas/KorSvgCanvas.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// "#rrggbb", rounded as the pixel picture rounds its channels.
std::string Hex(const KorAtlasCanvas::Colour& colour) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text = "#";
  for (double value : colour) {
    const int byte = KorAtlasCanvas::Channel(value);
    // The high four bits give the first digit and the low four the second: 200 is 12 * 16 + 8,
    // written "c8". The table lookup relies on Channel() staying within 0 to 255.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

}  // namespace

KorSvgCanvas::KorSvgCanvas(int size) : size_(size) {
  const std::string side = std::to_string(size);
  text_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side +
          "\" height=\"" + side + "\" viewBox=\"0 0 " + side + " " + side + "\">\n";
}

void KorSvgCanvas::Number(double value) {
  // Rounded to a thousandth of a pixel, without trailing zeros; what is not
  // a number is written as 0 rather than spoil the document.
  if (!std::isfinite(value)) value = 0.0;
  value = std::round(value * 1000.0) / 1000.0;
  // A small negative such as -0.0004 rounds to minus zero, which compares equal to 0.0 and is
  // replaced here.
  if (value == 0.0) value = 0.0;  // no "-0"
  char digits[64];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
  std::string_view text(digits, static_cast<std::size_t>(result.ptr - digits));
  while (text.back() == '0') text.remove_suffix(1);
  // The decimal point stops the loop above, so zeros of the whole part survive: 100 goes from
  // "100.000" to "100." to "100", and 12.5 stays "12.5".
  if (text.back() == '.') text.remove_suffix(1);
  text_ += text;
}

void KorSvgCanvas::Attribute(const char* name, double value) {
  text_ += ' ';
  text_ += name;
  text_ += "=\"";
  Number(value);
  text_ += '"';
}

void KorSvgCanvas::Fill(const Colour& colour) { text_ += " fill=\"" + Hex(colour) + "\""; }

void KorSvgCanvas::Clear(const Colour& colour) { FillRectangle(0.0, 0.0, size_, size_, colour); }

void KorSvgCanvas::FillRectangle(double x, double y, double width, double height, const Colour& colour) {
  text_ += "<rect";
  // SVG takes no negative sizes, so a rectangle given backwards is turned round: x 10 with width
  // -4 becomes x 6 with width 4.
  Attribute("x", std::min(x, x + width));
  Attribute("y", std::min(y, y + height));
  Attribute("width", std::abs(width));
  Attribute("height", std::abs(height));
  Fill(colour);
  text_ += "/>\n";
}

void KorSvgCanvas::StrokeRectangle(double x, double y, double width, double height, const Colour& colour,
                                   double lineWidth, const std::vector<double>& dash) {
  // A path rather than a <rect>: a rectangle's dashes start at its
  // top-left corner whichever way round it is given.
  text_ += "<path fill=\"none\" stroke=\"" + Hex(colour) + "\"";
  Attribute("stroke-width", lineWidth);
  if (!dash.empty()) {
    text_ += " stroke-dasharray=\"";
    for (std::size_t k = 0; k < dash.size(); ++k) {
      if (k > 0) text_ += ' ';
      Number(dash[k]);
    }
    text_ += '"';
  }
  text_ += " d=\"M";
  // The signs of width and height are kept, so the dashes start at (x, y) and run along the width
  // first, leftwards when it is negative.
  const double corners[4][2] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
  for (int k = 0; k < 4; ++k) {
    if (k > 0) text_ += 'L';
    Number(corners[k][0]);
    text_ += ' ';
    Number(corners[k][1]);
  }
  text_ += "Z\"/>\n";
}

void KorSvgCanvas::FillTriangles(const std::vector<double>& corners, const Colour& colour) {
  if (corners.size() < 6) return;
  text_ += "<g shape-rendering=\"crispEdges\"";
  Fill(colour);
  text_ += ">\n";
  // Numbers left over after the last whole triangle are ignored: 15 values give two triangles.
  for (std::size_t t = 0; t + 6 <= corners.size(); t += 6) {
    text_ += "<path d=\"M";
    for (std::size_t k = 0; k < 3; ++k) {
      if (k > 0) text_ += 'L';
      Number(corners[t + 2 * k]);
      text_ += ' ';
      Number(corners[t + 2 * k + 1]);
    }
    text_ += "Z\"/>\n";
  }
  text_ += "</g>\n";
}

void KorSvgCanvas::StrokeSegments(const std::vector<double>& ends, const Colour& colour, double lineWidth) {
  if (ends.size() < 4) return;
  text_ += "<path fill=\"none\" stroke=\"" + Hex(colour) + "\"";
  Attribute("stroke-width", lineWidth);
  text_ += " d=\"";
  // Starting each segment with its own M keeps it unjoined to the one before, though they share
  // one path.
  for (std::size_t s = 0; s + 4 <= ends.size(); s += 4) {
    text_ += 'M';
    Number(ends[s]);
    text_ += ' ';
    Number(ends[s + 1]);
    text_ += 'L';
    Number(ends[s + 2]);
    text_ += ' ';
    Number(ends[s + 3]);
  }
  text_ += "\"/>\n";
}
