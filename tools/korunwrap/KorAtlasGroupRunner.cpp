#include "tools/korunwrap/KorAtlasGroupRunner.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>
#include <sstream>
#include <stdexcept>

#include "tools/atlas/KorAtlasPainter.h"
#include "tools/io/KorGltfWriter.h"
#include "tools/io/KorModelReader.h"
#include "tools/io/KorObjWriter.h"
#include "tools/korunwrap/KorChartQuality.h"
#include "tools/korunwrap/KorPartFaces.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Fixed(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

// Model units span any scale: significant digits, not decimals.
std::string Significant(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

KorMeshReadOptions MeshOptions(const KorUnwrapOptions& options) {
  KorMeshReadOptions mesh;
  KorPartFaces::Rule rule = KorPartFaces::Rule::Always;
  switch (options.faces) {
    case KorUnwrapOptions::Faces::Default:
      mesh.split = KorMeshReadOptions::Split::EveryPart;
      rule = KorPartFaces::Rule::NonDisks;
      break;
    case KorUnwrapOptions::Faces::Parts:
      mesh.split = KorMeshReadOptions::Split::Never;
      break;
    case KorUnwrapOptions::Faces::Auto:
    case KorUnwrapOptions::Faces::Angle:
      mesh.split = KorMeshReadOptions::Split::EveryPart;
      break;
  }
  KorFaceSplitOptions split;
  if (options.faces == KorUnwrapOptions::Faces::Angle) {
    split.mode = KorFaceSplitOptions::Mode::SharpEdgesOnly;
    split.sharpAngleDegrees = options.faceAngleDegrees;
  }
  mesh.seamAngleDegrees = split.sharpAngleDegrees;
  mesh.splitter = KorPartFaces(split, rule);
  return mesh;
}

KorAtlasSettings AtlasSettings(const KorUnwrapOptions& options) {
  KorAtlasSettings settings;
  settings.spacing = options.spacing;
  settings.paddingPixels = options.paddingPixels;
  settings.size = options.size;
  settings.tolerance = options.tolerance;
  settings.packer = options.packer;
  return settings;
}

std::string Label(const KorAtlasGroup& group) {
  return group.inputs.size() == 1 ? group.inputs.front() : std::to_string(group.inputs.size()) + " models";
}

std::vector<const KorModel*> Select(const std::vector<KorModel*>& models, const std::vector<int>& inputs) {
  std::vector<const KorModel*> selected;
  for (int i : inputs) selected.push_back(models[static_cast<std::size_t>(i)]);
  return selected;
}

bool IsSvg(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  return extension == ".svg" || extension == ".SVG";
}

// The atlas picture a textured model refers to: the first PNG, since
// viewers read no SVG textures.
std::string TexturePicture(const KorAtlasGroup& group) {
  for (const std::string& atlas : group.atlases)
    if (!IsSvg(atlas)) return atlas;
  return "";
}
// Warnings name at most this many faces of one model, then count the rest.
constexpr int kWarnedFacesPerModel = 10;

// "1 face", "2 faces".
std::string Count(long long count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string Faults(const KorChartQuality& quality) {
  std::string text =
      quality.flattening == "projection" ? "the flattening refused it; projected onto its plane" : "its chart";
  if (quality.overlappingPairs > 0) text += ", " + Count(quality.overlappingPairs, "overlapping triangle pair");
  if (quality.flippedTriangles > 0) text += ", " + Count(quality.flippedTriangles, "flipped triangle");
  if (!quality.IsFaulty()) text += ", without overlap";
  return text;
}

}  // namespace

KorAtlasGroupRunner::KorAtlasGroupRunner(const KorUnwrapOptions& options, KorUnwrapOptions::Format format,
                                         KorProgress& progress, int threads)
    : options_(options), format_(format), progress_(progress), threads_(threads) {}

KorAtlasGroupResult KorAtlasGroupRunner::Run(const KorAtlasGroup& group) const {
  KorAtlasGroupResult result;
  try {
    Process(group, result);
  } catch (const std::bad_alloc&) {
    result.error = "out of memory while processing " + group.inputs.front();
  } catch (const std::exception& error) {
    result.error = error.what();
  }
  if (!result.error.empty()) result.outputs.reset();
  return result;
}

void KorAtlasGroupRunner::Process(const KorAtlasGroup& group, KorAtlasGroupResult& result) const {
  std::vector<KorModel> models = Read(group);
  std::vector<KorModel*> pointers;
  for (KorModel& model : models) pointers.push_back(&model);

  std::vector<KorStageTime> timings;
  progress_.Show(Label(group) + ": unwrapping");
  KorAtlasSettings settings = AtlasSettings(options_);
  settings.threads = threads_;
  const KorAtlasOutcome outcome = KorAtlasUnwrapper(settings).Run(pointers);
  timings.push_back({"unwrap", outcome.seconds});

  progress_.Show(Label(group) + ": measuring the charts");
  auto start = Clock::now();
  const std::vector<KorChartQuality> qualities = Measure(models);
  timings.push_back({"quality", SecondsSince(start)});
  Check(models, qualities, result.lines);

  progress_.Show(Label(group) + ": writing");
  start = Clock::now();
  result.outputs = std::make_unique<KorOutputSet>();
  const std::string texture = WriteAtlases(group, pointers, outcome, *result.outputs);
  WriteModels(group, pointers, texture, *result.outputs);
  timings.push_back({"write", SecondsSince(start)});

  if (!options_.report.empty())
    result.report = KorUnwrapReport::DescribeAtlas(group, pointers, outcome, qualities, timings);
  Summarize(group, models, outcome, result.lines);
}

std::vector<KorChartQuality> KorAtlasGroupRunner::Measure(const std::vector<KorModel>& models) const {
  // Telling the flattening reruns the operator: only where it is asked for.
  const bool flattening =
      !options_.report.empty() || options_.strict || options_.faces == KorUnwrapOptions::Faces::Parts;
  std::vector<const KorModelFace*> faces;
  for (const KorModel& model : models)
    for (const KorModelFace& face : model.faces) faces.push_back(&face);
  return KorChartQuality::MeasureAll(faces, threads_, flattening);
}

void KorAtlasGroupRunner::Check(const std::vector<KorModel>& models, const std::vector<KorChartQuality>& qualities,
                                std::vector<std::string>& lines) const {
  std::size_t q = 0;
  for (const KorModel& model : models) {
    int faulty = 0;
    for (const KorModelFace& face : model.faces) {
      const KorChartQuality& quality = qualities[q++];
      const bool projected = quality.flattening == "projection";
      if (!quality.IsFaulty() && !projected) continue;
      const std::string what = model.path + ": " + face.name + ": " + Faults(quality);
      if (options_.strict && quality.IsFaulty()) throw std::runtime_error(what + " (--strict)");
      if (++faulty <= kWarnedFacesPerModel) lines.push_back("warning: " + what);
    }
    if (faulty > kWarnedFacesPerModel)
      lines.push_back("warning: " + model.path + ": " + Count(faulty - kWarnedFacesPerModel, "more face") +
                      " like these");
  }
}

std::vector<KorModel> KorAtlasGroupRunner::Read(const KorAtlasGroup& group) const {
  std::vector<KorModel> models;
  for (const std::string& input : group.inputs) {
    KorModelReadOptions read;
    read.cad.linearDeflection = options_.linearDeflection;
    read.cad.angularDeflection = options_.angularDeflection;
    read.cad.onStage = [this, &input](const std::string& stage) { progress_.Show(input + ": " + stage); };
    read.mesh = MeshOptions(options_);
    progress_.Show(input + ": reading");
    models.push_back(KorModelReader(read).Read(input));
  }
  return models;
}

void KorAtlasGroupRunner::WriteModels(const KorAtlasGroup& group, const std::vector<KorModel*>& models,
                                      const std::string& png, KorOutputSet& outputs) const {
  const std::string picture = TexturePicture(group);
  for (const KorModelOutput& output : group.models) {
    const std::vector<const KorModel*> selected = Select(models, output.inputs);
    const std::string texture = picture.empty() ? "" : KorOutputPlan::RelativeReference(output.path, picture);
    if (format_ == KorUnwrapOptions::Format::Obj) {
      const std::string library = KorOutputPlan::MaterialLibraryPath(output.path);
      KorObjWriter writer({std::filesystem::path(library).filename().string(), texture});
      writer.WriteObj(selected, outputs.Add(output.path).Stream());
      writer.WriteMaterialLibrary(outputs.Add(library).Stream());
    } else {
      KorGltfWriter writer({format_ == KorUnwrapOptions::Format::Glb, texture, png});
      writer.Write(selected, outputs.Add(output.path).Stream());
    }
  }
}

std::string KorAtlasGroupRunner::WriteAtlases(const KorAtlasGroup& group, const std::vector<KorModel*>& models,
                                              const KorAtlasOutcome& outcome, KorOutputSet& outputs) const {
  if (group.atlases.empty()) return "";
  KorAtlasPaintOptions paint;
  paint.size = options_.size;
  const double halfSpacing = outcome.side > 0.0 ? 0.5 * outcome.spacing / outcome.side : 0.0;
  paint.halfSpacing = halfSpacing;
  // Both packers' coordinates, margins included, fill the unit square.
  paint.squareOrigin = 0.0;
  paint.squareSide = 1.0;
  const KorAtlasPainter painter(paint);
  const std::vector<const KorModel*> all(models.begin(), models.end());
  const std::string texture = TexturePicture(group);
  std::string textureBytes;
  for (const std::string& atlas : group.atlases) {
    std::ostringstream picture;
    if (IsSvg(atlas))
      painter.WriteSvg(all, picture);
    else
      painter.WritePng(all, picture);
    if (atlas == texture) textureBytes = picture.str();
    outputs.Add(atlas).Stream() << picture.str();
  }
  return textureBytes;
}

void KorAtlasGroupRunner::Summarize(const KorAtlasGroup& group, const std::vector<KorModel>& models,
                                    const KorAtlasOutcome& outcome, std::vector<std::string>& lines) const {
  long long vertices = 0, triangles = 0;
  for (const KorModel& model : models) {
    for (const std::string& warning : model.warnings) lines.push_back("warning: " + model.path + ": " + warning);
    lines.push_back(model.path + ": " + std::to_string(model.faces.size()) + " faces, " +
                    std::to_string(model.VertexCount()) + " vertices, " + std::to_string(model.TriangleCount()) +
                    " triangles");
    vertices += model.VertexCount();
    triangles += model.TriangleCount();
  }
  const double padding = outcome.side > 0.0 ? outcome.spacing / outcome.side * options_.size : 0.0;
  lines.push_back("atlas of " + Label(group) + ": " + std::to_string(outcome.chartCount) + " charts (" +
                  std::to_string(vertices) + " vertices, " + std::to_string(triangles) + " triangles), square ratio " +
                  Fixed(outcome.ratio, 3) + ", rectangle efficiency " + Fixed(outcome.efficiency, 3) + ", coverage " +
                  Fixed(outcome.coverage, 3) + ", spacing " + Significant(outcome.spacing) + " model units (" +
                  Fixed(padding, 1) + " px at " + std::to_string(options_.size) + ")");
  std::vector<std::string> paths;
  for (const KorModelOutput& model : group.models) {
    paths.push_back(model.path);
    if (format_ == KorUnwrapOptions::Format::Obj) paths.push_back(KorOutputPlan::MaterialLibraryPath(model.path));
  }
  paths.insert(paths.end(), group.atlases.begin(), group.atlases.end());
  std::string written;
  for (const std::string& path : paths) written += (written.empty() ? "" : ", ") + path;
  lines.push_back("wrote " + written);
}
