#include "tools/atlas/KorAtlasPainter.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

cairo_status_t WriteToStream(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::ostream*>(closure);
  out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
  return *out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

void Check(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("atlas picture: ") + what + ": " + cairo_status_to_string(status));
}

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

class Painter {
 public:
  Painter(cairo_t* context, const KorAtlasPaintOptions& options) : cr_(context), options_(options) {}

  void Paint(const std::vector<const KorModel*>& models) {
    cairo_set_source_rgb(cr_, 1.0, 1.0, 1.0);
    cairo_paint(cr_);
    int index = 0;
    for (const KorModel* model : models)
      for (const KorModelFace& face : model->faces) {
        if (face.uvs.size() == 2 * static_cast<std::size_t>(face.VertexCount())) ChartRectangle(face);
      }
    for (const KorModel* model : models)
      for (const KorModelFace& face : model->faces) {
        if (face.uvs.size() == 2 * static_cast<std::size_t>(face.VertexCount())) Chart(face, index);
        ++index;
      }
    Square();
  }

 private:
  double X(double u) const { return u * options_.size; }
  double Y(double v) const { return (1.0 - v) * options_.size; }
  void MoveTo(const KorModelFace& face, int v) { cairo_move_to(cr_, X(face.uvs[2 * v]), Y(face.uvs[2 * v + 1])); }
  void LineTo(const KorModelFace& face, int v) { cairo_line_to(cr_, X(face.uvs[2 * v]), Y(face.uvs[2 * v + 1])); }

  void ChartRectangle(const KorModelFace& face) {
    if (!(options_.halfSpacing > 0.0) || face.uvs.empty()) return;
    double lo[2] = {face.uvs[0], face.uvs[1]}, hi[2] = {face.uvs[0], face.uvs[1]};
    for (std::size_t k = 0; k < face.uvs.size(); ++k) {
      lo[k % 2] = std::min(lo[k % 2], double(face.uvs[k]));
      hi[k % 2] = std::max(hi[k % 2], double(face.uvs[k]));
    }
    const double h = options_.halfSpacing;
    cairo_rectangle(cr_, X(lo[0] - h), Y(hi[1] + h), X(hi[0] - lo[0] + 2 * h), X(hi[1] - lo[1] + 2 * h));
    cairo_set_source_rgb(cr_, 0.93, 0.93, 0.93);
    cairo_fill_preserve(cr_);
    cairo_set_source_rgb(cr_, 0.8, 0.8, 0.8);
    cairo_set_line_width(cr_, 0.5);
    cairo_stroke(cr_);
  }

  void Chart(const KorModelFace& face, int index) {
    const std::array<double, 3> colour = KorAtlasPainter::ChartColour(index);
    cairo_set_source_rgb(cr_, colour[0], colour[1], colour[2]);
    // Triangles are filled without anti-aliasing, which would leave faint
    // seams between neighbours; the anti-aliased outline then smooths the
    // chart's edge.
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    for (std::size_t t = 0; t < face.triangles.size(); t += 3) {
      MoveTo(face, face.triangles[t]);
      LineTo(face, face.triangles[t + 1]);
      LineTo(face, face.triangles[t + 2]);
      cairo_close_path(cr_);
      cairo_fill(cr_);
    }
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_source_rgb(cr_, colour[0] * 0.45, colour[1] * 0.45, colour[2] * 0.45);
    cairo_set_line_width(cr_, 1.0);
    for (const auto& [a, b] : BoundaryEdges(face)) {
      MoveTo(face, a);
      LineTo(face, b);
    }
    cairo_stroke(cr_);
  }

  void Square() {
    if (!(options_.squareSide > 0.0)) return;
    const double dash[] = {6.0, 4.0};
    cairo_set_dash(cr_, dash, 2, 0.0);
    cairo_set_source_rgb(cr_, 0.15, 0.3, 0.8);
    cairo_set_line_width(cr_, 1.0);
    cairo_rectangle(cr_, X(options_.squareOrigin), Y(options_.squareOrigin + options_.squareSide),
                    X(options_.squareSide), X(options_.squareSide));
    cairo_stroke(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0.0);
  }

  cairo_t* cr_;
  const KorAtlasPaintOptions& options_;
};

// cairo numbers its SVG surfaces from a process-wide counter, so the ids in
// the text depend on what was drawn before, in any thread. Renumbering them
// in the order they first appear keeps the references and makes the text
// depend on the picture alone.
std::string RenumberSurfaceIds(const std::string& svg) {
  static const std::string kPrefix = "surface";
  std::map<std::string, std::string> numbers;
  std::string result;
  result.reserve(svg.size());
  std::size_t at = 0;
  for (std::size_t found = svg.find(kPrefix); found != std::string::npos; found = svg.find(kPrefix, at)) {
    std::size_t end = found + kPrefix.size();
    while (end < svg.size() && std::isdigit(static_cast<unsigned char>(svg[end]))) ++end;
    result.append(svg, at, end - at - (end - found - kPrefix.size()));
    const std::string digits = svg.substr(found + kPrefix.size(), end - found - kPrefix.size());
    if (!digits.empty()) result += numbers.emplace(digits, std::to_string(numbers.size() + 1)).first->second;
    at = end;
  }
  result.append(svg, at, std::string::npos);
  return result;
}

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

void KorAtlasPainter::WritePng(const std::vector<const KorModel*>& models, std::ostream& out) const {
  CheckSize(options_.size);
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, options_.size, options_.size));
  Check(cairo_surface_status(surface.get()), "cannot create the image");
  {
    Context context(cairo_create(surface.get()));
    Painter(context.get(), options_).Paint(models);
    Check(cairo_status(context.get()), "drawing failed");
  }
  Check(cairo_surface_write_to_png_stream(surface.get(), &WriteToStream, &out), "writing the PNG failed");
  // cairo can lose a failed write of its stream: the stream itself tells.
  if (!out) throw std::runtime_error("atlas picture: writing the PNG failed");
}

void KorAtlasPainter::WriteSvg(const std::vector<const KorModel*>& models, std::ostream& out) const {
  CheckSize(options_.size);
  std::ostringstream text;
  {
    Surface surface(cairo_svg_surface_create_for_stream(&WriteToStream, &text, options_.size, options_.size));
    Check(cairo_surface_status(surface.get()), "cannot create the SVG");
    {
      Context context(cairo_create(surface.get()));
      Painter(context.get(), options_).Paint(models);
      Check(cairo_status(context.get()), "drawing failed");
    }
    cairo_surface_finish(surface.get());
    Check(cairo_surface_status(surface.get()), "writing the SVG failed");
  }
  // cairo can lose a failed write of its stream, and text in memory fails
  // only when memory runs out.
  if (!text) throw std::bad_alloc();
  out << RenumberSurfaceIds(text.str());
  if (!out) throw std::runtime_error("atlas picture: writing the SVG failed");
}
