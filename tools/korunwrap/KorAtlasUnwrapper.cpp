#include "tools/korunwrap/KorAtlasUnwrapper.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/param/KorParamTriangleFrame_internal.h"
#include "tools/korunwrap/KorRecordingPacker.h"
#include "tools/korunwrap/KorRepBuilder.h"
#include "tools/korunwrap/KorSnapshotChartGenerator.h"
#include "tools/korunwrap/KorUsageError.h"
#include "unwrap/KorVisPackerChoice_internal.h"
#include "unwrap/KorVisRepUnwrapper.h"

namespace {

double SurfaceArea(const std::vector<KorModel*>& models) {
  double area = 0.0;
  for (const KorModel* model : models)
    for (const KorModelFace& face : model->faces)
      for (std::size_t t = 0; t < face.triangles.size(); t += 3) {
        const double* p[3];
        for (std::size_t k = 0; k < 3; ++k) p[k] = &face.positions[3 * static_cast<std::size_t>(face.triangles[t + k])];
        area += 0.5 * korparam::TwiceTriangleArea(p[0], p[1], p[2]);
      }
  return area;
}

std::string Names(const std::vector<KorModel*>& models) {
  std::string names;
  for (const KorModel* model : models) names += (names.empty() ? "" : ", ") + model->path;
  return names;
}

std::string ResultText(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

// The shape packer's padding and resolution are in texels of the picture:
// no spacing to refine.
std::unique_ptr<KorVisChartPacker> MakePacker(const KorAtlasSettings& settings) {
  return korvis_unwrap::MakeChartPacker(settings.packer, settings.size, settings.spacing < 0.0f,
                                        static_cast<float>(settings.paddingPixels));
}

// The shelf packer keeps half a spacing around its square, which its own
// coordinates carry past 1; the tool maps that margin inside.
KorRecordingPacker::Writing WritingOf(KorUnwrapOptions::Packer packer) {
  return packer == KorUnwrapOptions::Packer::Shelf ? KorRecordingPacker::Writing::MarginInside
                                                   : KorRecordingPacker::Writing::Inner;
}

// The charts' own area in the unit square, from the coordinates written.
double Coverage(const std::vector<KorModel*>& models) {
  double twice = 0.0;
  for (const KorModel* model : models)
    for (const KorModelFace& face : model->faces)
      for (std::size_t t = 0; t + 2 < face.triangles.size(); t += 3) {
        const float* p[3];
        for (std::size_t k = 0; k < 3; ++k) p[k] = &face.uvs[2 * static_cast<std::size_t>(face.triangles[t + k])];
        twice += std::fabs((double(p[1][0]) - p[0][0]) * (double(p[2][1]) - p[0][1]) -
                           (double(p[2][0]) - p[0][0]) * (double(p[1][1]) - p[0][1]));
      }
  return 0.5 * twice;
}

}  // namespace

KorAtlasUnwrapper::KorAtlasUnwrapper(KorAtlasSettings settings) : settings_(settings) {}

KorAtlasOutcome KorAtlasUnwrapper::Run(const std::vector<KorModel*>& models) const {
  const auto start = std::chrono::steady_clock::now();
  KorAtlasOutcome outcome;
  outcome.surfaceArea = SurfaceArea(models);
  if (!(outcome.surfaceArea > 0.0) || !std::isfinite(outcome.surfaceArea))
    throw std::runtime_error(Names(models) +
                             ": the model has no surface area to unwrap (every triangle is degenerate)");

  // Everything below is in the scaled units the module sees.
  const double scale = KorAtlasSettings::kNormalizedSurfaceRoot / std::sqrt(outcome.surfaceArea);
  // The shape packer keeps the padding in texels itself.
  const bool shape = settings_.packer == KorUnwrapOptions::Packer::Shape;
  const bool fromPadding = settings_.spacing < 0.0f && !shape;
  const double pixel = 1.0 / settings_.size;
  float spacing = shape && settings_.spacing < 0.0f ? 0.0f
                  : fromPadding
                      ? static_cast<float>(settings_.paddingPixels * pixel * KorAtlasSettings::kNormalizedSurfaceRoot *
                                           KorAtlasSettings::kSideEstimateFactor)
                      : static_cast<float>(settings_.spacing * scale);
  if (!std::isfinite(spacing)) throw std::runtime_error(Names(models) + ": the spacing is too large for this model");
  // Model units say nothing of the model's size until it is read: a spacing
  // wider than a quarter of the surface's side leaves the charts no room.
  if (!fromPadding && spacing > KorUnwrapOptions::kLargestPaddingShare * KorAtlasSettings::kNormalizedSurfaceRoot) {
    char numbers[2][64];
    std::snprintf(numbers[0], sizeof numbers[0], "%g", double(settings_.spacing));
    std::snprintf(numbers[1], sizeof numbers[1], "%.4g",
                  KorUnwrapOptions::kLargestPaddingShare * std::sqrt(outcome.surfaceArea));
    throw KorUsageError("--spacing " + std::string(numbers[0]) + " leaves the charts of " + Names(models) +
                        " no room (at most " + numbers[1] + " model units for this model)");
  }

  KorRepBuilder reps(models, scale, settings_.threads);
  // A second pass only changes the spacing: it packs the charts of the first
  // again rather than flattening every face once more.
  KorSnapshotChartGenerator firstCharts;
  for (int pass = 1; pass <= 2; ++pass) {
    std::unique_ptr<KorVisChartPacker> inner = MakePacker(settings_);
    KorRecordingPacker packer(*inner, WritingOf(settings_.packer));
    KorVisRepUnwrapper unwrapper(&packer);
    unwrapper.SetThreadCount(settings_.threads);
    if (pass == 1 && fromPadding) packer.CaptureChartsInto(&firstCharts);
    if (pass == 2) unwrapper.SetChartGenerator(&firstCharts);
    const HRESULT result = unwrapper.Unwrap(reps.Reps(), spacing, settings_.tolerance);
    if (result < 0) throw std::runtime_error(Names(models) + ": unwrapping failed (result " + ResultText(result) + ")");
    outcome.spacing = static_cast<float>(spacing / scale);
    outcome.side = packer.Side() / scale;
    outcome.ratio = packer.Ratio();
    outcome.efficiency = packer.Efficiency();
    outcome.chartArea = static_cast<float>(packer.TotalChartArea() / (scale * scale));
    outcome.chartCount = packer.ChartCount();
    outcome.packCount += packer.PackCount();
    outcome.passes = pass;
    if (!fromPadding || !(packer.Side() > 0.0) || !(settings_.paddingPixels > 0.0)) break;
    const double achieved = spacing / packer.Side() * settings_.size;
    if (std::fabs(achieved - settings_.paddingPixels) <= KorAtlasSettings::kPaddingSlack * settings_.paddingPixels)
      break;
    spacing = static_cast<float>(settings_.paddingPixels * pixel * packer.Side());
  }
  reps.ReadBack();
  outcome.coverage = Coverage(models);
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return outcome;
}
