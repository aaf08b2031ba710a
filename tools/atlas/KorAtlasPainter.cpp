/*
 * Turns the unwrapped faces of a list of models into one square picture, as PNG or SVG. Both
 * writers check the size, pass a canvas of their own kind to the shared Paint, and touch the
 * output stream only once the whole picture is built. Paint works from back to front: white
 * ground, grown chart rectangles, filled and outlined charts, then the packing square on top.
 * Charts are numbered in the order of the models and their faces, so reordering either changes the
 * palette colours.
 */
#include "tools/atlas/KorAtlasPainter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

#include "tools/atlas/KorPngEncoder.h"
#include "tools/atlas/KorRasterCanvas.h"
#include "tools/atlas/KorSvgCanvas.h"

namespace {

// Hue goes once round the circle over [0, 1), and h = 1 wraps to sector 0. Chart 0 comes in with h
// 0.11, s 0.45, v 0.92: sector 0, f 0.66, giving about (0.92, 0.78, 0.51).
std::array<double, 3> HsvToRgb(double h, double s, double v) {
  const double sector = h * 6.0;
  const int i = static_cast<int>(std::floor(sector)) % 6;
  const double f = sector - std::floor(sector);
  const double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
  switch (i) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
  }
}

// Edges used by one triangle of the face only, as pairs of vertex numbers.
std::vector<std::pair<int, int>> BoundaryEdges(const KorModelFace& face) {
  // The smaller vertex number goes first, so both directions of an edge count together. Triangles
  // 0 1 2 and 0 2 3 use (0, 2) twice, which leaves (0, 1), (0, 3), (1, 2) and (2, 3). The map's
  // sorted order keeps the output repeatable.
  std::map<std::pair<int, int>, int> uses;
  for (std::size_t t = 0; t < face.triangles.size(); t += 3)
    for (std::size_t k = 0; k < 3; ++k) {
      const int a = face.triangles[t + k], b = face.triangles[t + (k + 1) % 3];
      ++uses[{std::min(a, b), std::max(a, b)}];
    }
  std::vector<std::pair<int, int>> edges;
  for (const auto& [edge, count] : uses)
    if (count == 1) edges.push_back(edge);
  return edges;
}

// A face with neither vertices nor uvs passes too, which is why Paint tests for empty uvs before
// it reads the first pair.
bool Unwrapped(const KorModelFace& face) { return face.uvs.size() == 2 * static_cast<std::size_t>(face.VertexCount()); }

// Texture coordinates to the canvas's pixels, v pointing up.
class PixelFrame {
 public:
  explicit PixelFrame(int size) : size_(size) {}
  double X(double u) const { return u * size_; }
  // At size 1024, v = 0.75 lands on y = 256. X has no offset, so Paint also uses it to scale
  // lengths, heights included; Y would flip and shift them.
  double Y(double v) const { return (1.0 - v) * size_; }
  void Append(const KorModelFace& face, int vertex, std::vector<double>& to) const {
    to.push_back(X(face.uvs[2 * static_cast<std::size_t>(vertex)]));
    to.push_back(Y(face.uvs[2 * static_cast<std::size_t>(vertex) + 1]));
  }

 private:
  int size_;
};

void CheckSize(int size) {
  if (size < 1 || size > 32768) throw std::runtime_error("atlas picture: size must be 1 to 32768 pixels");
}

}  // namespace

KorAtlasPainter::KorAtlasPainter(KorAtlasPaintOptions options) : options_(options) {}

std::array<double, 3> KorAtlasPainter::ChartColour(int index) {
  // Golden-ratio steps around the hue circle keep neighbouring numbers apart.
  const double hue = std::fmod(0.11 + 0.6180339887498949 * index, 1.0);
  const double saturation = 0.45 + 0.2 * (index % 3) / 2.0;
  return HsvToRgb(hue, saturation, 0.92);
}

void KorAtlasPainter::Paint(const std::vector<const KorModel*>& models, KorAtlasCanvas& canvas) const {
  const PixelFrame frame(options_.size);
  canvas.Clear({1.0, 1.0, 1.0});
  // The chart rectangles first, all of them, so that no chart's drawing
  // is covered by a neighbour's gutter.
  const double h = options_.halfSpacing;
  if (h > 0.0)
    for (const KorModel* model : models)
      for (const KorModelFace& face : model->faces) {
        if (!Unwrapped(face) || face.uvs.empty()) continue;
        double lo[2] = {face.uvs[0], face.uvs[1]}, hi[2] = {face.uvs[0], face.uvs[1]};
        for (std::size_t k = 0; k < face.uvs.size(); ++k) {
          lo[k % 2] = std::min(lo[k % 2], double(face.uvs[k]));
          hi[k % 2] = std::max(hi[k % 2], double(face.uvs[k]));
        }
        // The top edge comes from the highest v. At size 1024, with u from 0.25 to 0.5 and h =
        // 1/256, x is 252 and the width 264.
        const double x = frame.X(lo[0] - h), y = frame.Y(hi[1] + h);
        const double width = frame.X(hi[0] - lo[0] + 2 * h), height = frame.X(hi[1] - lo[1] + 2 * h);
        canvas.FillRectangle(x, y, width, height, {0.93, 0.93, 0.93});
        canvas.StrokeRectangle(x, y, width, height, {0.8, 0.8, 0.8}, 0.5, {});
      }
  int index = 0;
  std::vector<double> corners, ends;
  for (const KorModel* model : models)
    for (const KorModelFace& face : model->faces) {
      // Counted before the skip, so a face without uvs still uses up its number and the others
      // keep their colours.
      const int chart = index++;
      if (!Unwrapped(face)) continue;
      // A face the model colours is painted in its colour, so that a
      // textured model shows it.
      const std::array<double, 3> colour =
          face.coloured ? std::array<double, 3>{face.colour[0], face.colour[1], face.colour[2]} : ChartColour(chart);
      corners.clear();
      for (int vertex : face.triangles) frame.Append(face, vertex, corners);
      canvas.FillTriangles(corners, colour);
      ends.clear();
      // Stroked after the fill, since the line's inner half lies over the chart's own triangles.
      for (const auto& [a, b] : BoundaryEdges(face)) {
        frame.Append(face, a, ends);
        frame.Append(face, b, ends);
      }
      canvas.StrokeSegments(ends, {colour[0] * 0.45, colour[1] * 0.45, colour[2] * 0.45}, 1.0);
    }
  if (options_.squareSide > 0.0)
    canvas.StrokeRectangle(frame.X(options_.squareOrigin), frame.Y(options_.squareOrigin + options_.squareSide),
                           frame.X(options_.squareSide), frame.X(options_.squareSide), {0.15, 0.3, 0.8}, 1.0,
                           {6.0, 4.0});
}

void KorAtlasPainter::WritePng(const std::vector<const KorModel*>& models, std::ostream& out) const {
  CheckSize(options_.size);
  // Encoding ends before the first byte is written, so a failure there leaves the stream
  // untouched; the block frees the canvas's pixels before the write.
  std::string png;
  {
    KorRasterCanvas canvas(options_.size);
    Paint(models, canvas);
    png = KorPngEncoder::Encode(canvas.Pixels(), options_.size, options_.size);
  }
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  if (!out) throw std::runtime_error("atlas picture: writing the PNG failed");
}

void KorAtlasPainter::WriteSvg(const std::vector<const KorModel*>& models, std::ostream& out) const {
  CheckSize(options_.size);
  KorSvgCanvas canvas(options_.size);
  Paint(models, canvas);
  const std::string text = canvas.Text();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("atlas picture: writing the SVG failed");
}
