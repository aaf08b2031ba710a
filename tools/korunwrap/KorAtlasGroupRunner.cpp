/*
 * Turns the inputs of one atlas group into a set of pending output files, together with the text
 * lines and the report that describe them. Process owns the models, and the steps share them
 * through two pointer lists: `all` has one entry per input, so that the input indices of a model
 * output stay valid, and `pointers` leaves out the models without faces. Unwrapping writes the
 * texture coordinates into those models, so measuring, painting and writing have to follow it.
 * Chart qualities travel as one flat list in model and face order. Errors rise as exceptions to
 * Run, which turns them into the result's error text.
 */
#include "tools/korunwrap/KorAtlasGroupRunner.h"

#include <atomic>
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
#include "tools/korunwrap/KorSharedInstances.h"
#include "tools/korunwrap/KorUsageError.h"
#include "tools/viewer/KorViewerPage.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Fixed(10.24, 1) gives "10.2". Text beyond 63 characters would be cut, not written past the
// buffer.
std::string Fixed(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

// Model units span any scale: significant digits, not decimals.
std::string Significant(double value) {
  // 0.0012346 becomes "0.001235" and 123456 becomes "1.235e+05", so tiny and huge models both keep
  // four digits.
  char text[64];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// Translates the faces setting into two decisions: whether the reader splits parts at all, and
// which parts the splitter then acts on. `rule` stays at Always unless the default setting narrows
// it to NonDisks.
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
    // Auto and Angle ask the reader for the same splitting; they differ in the splitter's mode,
    // set after the switch.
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
  // Read after the override above, so that seams follow the user's angle with Angle and the
  // splitter's own default otherwise.
  mesh.seamAngleDegrees = split.sharpAngleDegrees;
  mesh.splitter = KorPartFaces(split, rule);
  // Each call makes its own splitter: parts are split on the reader's threads.
  mesh.splitterIsConcurrent = true;
  return mesh;
}

// The atlas picture as the models' texture shows it.
KorAtlasPainter TexturePainter(const KorAtlasOutcome& outcome, int size) {
  KorAtlasPaintOptions paint;
  paint.size = size;
  // Spacing and side are both in model units, so their quotient is a share of the square: spacing
  // 2 on a side of 100 gives 0.01, which is 10.24 pixels at size 1024. A side of zero gives no
  // margin instead of a division by zero.
  paint.halfSpacing = outcome.side > 0.0 ? 0.5 * outcome.spacing / outcome.side : 0.0;
  // Both packers' coordinates, margins included, fill the unit square.
  paint.squareOrigin = 0.0;
  paint.squareSide = 1.0;
  return KorAtlasPainter(paint);
}

// Copies the user's choices only. The thread count is not among them: Process adds the runner's
// own before unwrapping.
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

// The models of one output that were read (an unread one has no faces).
std::vector<const KorModel*> Select(const std::vector<KorModel*>& models, const std::vector<int>& inputs) {
  // `inputs` holds positions in the group's original input list, so `models` must be the full list
  // with its faceless entries. If input 1 of three was not read, an output made of inputs 1 and 2
  // gets model 2 alone.
  std::vector<const KorModel*> selected;
  for (int i : inputs) {
    const KorModel* model = models[static_cast<std::size_t>(i)];
    if (!model->faces.empty()) selected.push_back(model);
  }
  return selected;
}

bool IsSvg(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  return extension == ".svg" || extension == ".SVG";
}

// The atlas picture a textured model refers to: the first PNG, since
// viewers read no SVG textures.
std::string TexturePicture(const KorAtlasGroup& group) {
  // For "a.svg", "b.png", "c.png" this picks "b.png". An empty result tells the callers that no
  // atlas file can serve as texture.
  for (const std::string& atlas : group.atlases)
    if (!IsSvg(atlas)) return atlas;
  return "";
}

// Warnings name at most this many faces of one model, then count the rest.
constexpr int kWarnedFacesPerModel = 10;

// "1 face", "2 faces"; `plural` where it is not the noun and an s.
std::string Count(long long count, const std::string& noun, const std::string& plural = "") {
  // Zero takes the plural too. The s goes at the end of the whole phrase, so 3 of "more face"
  // reads "3 more faces".
  return std::to_string(count) + " " + (count == 1 ? noun : plural.empty() ? noun + "s" : plural);
}

// One face for -v: its size, how it was flattened and what its chart holds.
std::string Describe(const KorModelFace& face, const KorChartQuality& quality) {
  return Count(face.TriangleCount(), "triangle") + ", flattened by " +
         (quality.flattening.empty() ? std::string("the operator or the projection") : quality.flattening) + ", " +
         Count(quality.flippedTriangles, "flipped triangle") + ", " +
         Count(quality.overlappingPairs, "overlapping pair") + ", " +
         Count(quality.degenerateTriangles, "degenerate triangle");
}

// Check calls this for charts that are faulty or projected, so the wording without overlap is
// reached there for a projection that came out without faults. A projected chart with two
// overlapping pairs reads "the flattening refused it; projected onto its plane, 2 overlapping
// triangle pairs".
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

// The handlers go from special to general: std::bad_alloc is itself a std::exception, so the last
// handler placed first would swallow it. Process fills `result` in place, so lines and failures
// gathered before an exception survive it.
KorAtlasGroupResult KorAtlasGroupRunner::Run(const KorAtlasGroup& group) const {
  KorAtlasGroupResult result;
  try {
    Process(group, result);
  } catch (const std::bad_alloc&) {
    result.error = "out of memory while processing " + group.inputs.front();
  } catch (const KorUsageError& error) {
    result.error = error.what();
    result.usage = true;
  } catch (const std::exception& error) {
    result.error = error.what();
  }
  // An exception can come after some files were already added, so the set is dropped here for
  // every kind of failure.
  if (!result.error.empty()) result.outputs.reset();
  return result;
}

void KorAtlasGroupRunner::Process(const KorAtlasGroup& group, KorAtlasGroupResult& result) const {
  // One entry per input; with --keep-going an input that could not be read
  // stays without faces and is left out of everything below.
  // The page's scripts before any work: a missing package fails at once.
  std::unique_ptr<KorViewerPage> page;
  if (!group.view.empty()) page = std::make_unique<KorViewerPage>();
  std::vector<KorModel> models = Read(group, result.failures);
  std::vector<KorModel*> all, pointers;
  // Both lists point into `models`, which must not grow or move its elements from here on.
  for (KorModel& model : models) {
    all.push_back(&model);
    if (!model.faces.empty()) pointers.push_back(&model);
  }
  if (pointers.empty()) {
    // Nothing left of the group: its last failure is its error.
    result.error = result.failures.back();
    // The text now stands in `error`; leaving it in the list as well would report it twice.
    result.failures.pop_back();
    return;
  }
  // `written` has a shortened input list, but its model outputs still carry indices into the
  // original one. Wherever those indices are resolved, pass `all`, not `pointers`.
  const KorAtlasGroup written = WrittenPart(group, all);

  std::vector<KorStageTime> timings;
  long long faces = 0;
  for (const KorModel* model : pointers) faces += static_cast<long long>(model->faces.size());
  progress_.Show(Label(written) + ": unwrapping " + Count(faces, "face"));
  KorAtlasSettings settings = AtlasSettings(options_);
  settings.threads = threads_;
  const KorAtlasOutcome outcome = Unwrap(settings, pointers);
  timings.push_back({"unwrap", outcome.seconds});

  auto start = Clock::now();
  const std::vector<KorChartQuality> qualities = Measure(written, pointers);
  timings.push_back({"quality", SecondsSince(start)});
  // Comes before the output set is made, so a fault under --strict ends the group with no output
  // begun.
  Check(pointers, qualities, result.lines);

  progress_.Show(Label(written) + ": writing");
  start = Clock::now();
  result.outputs = std::make_unique<KorOutputSet>();
  // The atlases come first because the models, and the viewer page after them, take the bytes of
  // the picture painted here.
  const std::string texture = WriteAtlases(written, pointers, outcome, *result.outputs);
  WriteModels(written, all, texture, *result.outputs);
  // The page gets the timings gathered so far, unwrap and quality; the write time includes making
  // the page and so reaches only the report below.
  if (page) WriteView(*page, written, pointers, outcome, qualities, timings, texture, *result.outputs);
  timings.push_back({"write", SecondsSince(start)});

  if (!options_.report.empty())
    result.report = KorUnwrapReport::DescribeAtlas(written, pointers, outcome, qualities, timings);
  Summarize(written, pointers, outcome, result.lines);
}

KorAtlasOutcome KorAtlasGroupRunner::Unwrap(const KorAtlasSettings& settings,
                                            const std::vector<KorModel*>& models) const {
  // With separate instances each model gets charts of its own, and nothing has to be copied
  // afterwards.
  if (options_.instances == KorUnwrapOptions::Instances::Separate) return KorAtlasUnwrapper(settings).Run(models);
  // The unwrapper sees and fills only the distinct models, so CopyBack must follow a finished Run:
  // before it, the other instances lack their coordinates. The outcome's areas, coverage and chart
  // count therefore count a shared part once, however often it is placed.
  const KorSharedInstances shared(models);
  const KorAtlasOutcome outcome = KorAtlasUnwrapper(settings).Run(shared.Distinct());
  shared.CopyBack();
  return outcome;
}

std::vector<KorChartQuality> KorAtlasGroupRunner::Measure(const KorAtlasGroup& group,
                                                          const std::vector<KorModel*>& models) const {
  // Telling the flattening reruns the operator: only where it is asked for.
  const bool flattening = !options_.report.empty() || !options_.view.empty() || options_.strict || options_.verbose ||
                          options_.faces == KorUnwrapOptions::Faces::Parts;
  // The order of this list, models first and faces within them, is the order in which Check reads
  // the results back. Change one only with the other.
  std::vector<const KorModelFace*> faces;
  for (const KorModel* model : models)
    for (const KorModelFace& face : model->faces) faces.push_back(&face);
  const std::string label = Label(group) + ": measuring the charts";
  // Atomic because the callback may run on several measuring threads at once. The value of ++done
  // is used directly, so each call shows a count of its own.
  std::atomic<long long> done{0};
  const auto total = static_cast<long long>(faces.size());
  progress_.ShowCount(label, 0, total);
  return KorChartQuality::MeasureAll(faces, threads_, flattening, [&] { progress_.ShowCount(label, ++done, total); });
}

void KorAtlasGroupRunner::Check(const std::vector<KorModel*>& models, const std::vector<KorChartQuality>& qualities,
                                std::vector<std::string>& lines) const {
  // Runs on across the models and is not reset: after a model of 3 faces, the next model's first
  // face has quality 3. It must advance for each face, so the increment stands before the
  // `continue`.
  std::size_t q = 0;
  for (const KorModel* model : models) {
    int faulty = 0;
    for (const KorModelFace& face : model->faces) {
      const KorChartQuality& quality = qualities[q++];
      if (options_.verbose) lines.push_back(model->path + ": " + face.name + ": " + Describe(face, quality));
      const bool projected = quality.flattening == "projection";
      if (!quality.IsFaulty() && !projected) continue;
      const std::string what = model->path + ": " + face.name + ": " + Faults(quality);
      // A projection without faults passes even under --strict and is only warned of.
      if (options_.strict && quality.IsFaulty()) throw std::runtime_error(what + " (--strict)");
      // The count goes on past the limit to give the remainder: 13 such faces yield 10 warnings
      // and one line for "3 more faces".
      if (++faulty <= kWarnedFacesPerModel) lines.push_back("warning: " + what);
    }
    if (faulty > kWarnedFacesPerModel)
      lines.push_back("warning: " + model->path + ": " + Count(faulty - kWarnedFacesPerModel, "more face") +
                      " like these");
  }
}

std::vector<KorModel> KorAtlasGroupRunner::Read(const KorAtlasGroup& group, std::vector<std::string>& failures) const {
  std::vector<KorModel> models;
  for (const std::string& input : group.inputs) {
    KorModelReadOptions read;
    read.cad.linearDeflection = options_.linearDeflection;
    read.cad.angularDeflection = options_.angularDeflection;
    read.cad.allowMissingFaces = options_.keepGoing;
    // The callback holds `input` by reference, which is sound while `read` lives no longer than
    // this turn of the loop.
    read.cad.onStage = [this, &input](const std::string& stage) { progress_.Show(input + ": " + stage); };
    read.mesh = MeshOptions(options_);
    progress_.Show(input + ": reading");
    try {
      models.push_back(KorModelReader(read).Read(input));
    } catch (const std::bad_alloc&) {
      // Running out of memory is no fault of this one input, so it ends the group even with
      // --keep-going.
      throw;
    } catch (const std::exception& error) {
      if (!options_.keepGoing) throw;
      failures.push_back(error.what());
      KorModel unread;
      unread.path = input;
      models.push_back(std::move(unread));
    }
  }
  return models;
}

KorAtlasGroup KorAtlasGroupRunner::WrittenPart(const KorAtlasGroup& group, const std::vector<KorModel*>& models) {
  // Starts from a copy so that the atlas and view paths carry over. With inputs a, b and c and b
  // unread, the inputs become a and c; an output made of b alone is dropped, while one made of a
  // and b stays and is written from a.
  KorAtlasGroup written = group;
  written.models.clear();
  written.inputs.clear();
  for (const KorModel* model : models)
    if (!model->faces.empty()) written.inputs.push_back(model->path);
  for (const KorModelOutput& output : group.models)
    if (!Select(models, output.inputs).empty()) written.models.push_back(output);
  return written;
}

void KorAtlasGroupRunner::WriteModels(const KorAtlasGroup& group, const std::vector<KorModel*>& models,
                                      const std::string& png, KorOutputSet& outputs) const {
  const std::string picture = TexturePicture(group);
  for (const KorModelOutput& output : group.models) {
    const std::vector<const KorModel*> selected = Select(models, output.inputs);
    // Worked out per output, since each model file may lie in a different directory from the
    // picture.
    const std::string texture = picture.empty() ? "" : KorOutputPlan::RelativeReference(output.path, picture);
    if (format_ == KorUnwrapOptions::Format::Obj) {
      const std::string library = KorOutputPlan::MaterialLibraryPath(output.path);
      // The library goes in by file name without its directory, so the two files have to stay side
      // by side.
      KorObjWriter writer({std::filesystem::path(library).filename().string(), texture, threads_});
      writer.WriteObj(selected, outputs.Add(output.path).Stream());
      writer.WriteMaterialLibrary(selected, outputs.Add(library).Stream());
    } else {
      // Gets both the picture's reference and its bytes; the first field tells the writer whether
      // the file is binary and so embeds the bytes.
      KorGltfWriter writer({format_ == KorUnwrapOptions::Format::Glb, texture, png});
      writer.Write(selected, outputs.Add(output.path).Stream());
    }
  }
}

std::string KorAtlasGroupRunner::WriteAtlases(const KorAtlasGroup& group, const std::vector<KorModel*>& models,
                                              const KorAtlasOutcome& outcome, KorOutputSet& outputs) const {
  // Without atlas files nothing is painted here; WriteView then paints a picture of its own.
  if (group.atlases.empty()) return "";
  const KorAtlasPainter painter = TexturePainter(outcome, options_.size);
  const std::vector<const KorModel*> all(models.begin(), models.end());
  const std::string texture = TexturePicture(group);
  std::string textureBytes;
  for (const std::string& atlas : group.atlases) {
    // Painted into memory first, because the same bytes may go both to the file and back to the
    // caller.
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

void KorAtlasGroupRunner::Summarize(const KorAtlasGroup& group, const std::vector<KorModel*>& models,
                                    const KorAtlasOutcome& outcome, std::vector<std::string>& lines) const {
  long long vertices = 0, triangles = 0;
  for (const KorModel* model : models) {
    for (const std::string& warning : model->warnings) lines.push_back("warning: " + model->path + ": " + warning);
    lines.push_back(model->path + ": " + Count(static_cast<long long>(model->faces.size()), "face") + ", " +
                    Count(model->VertexCount(), "vertex", "vertices") + ", " +
                    Count(model->TriangleCount(), "triangle"));
    vertices += model->VertexCount();
    triangles += model->TriangleCount();
  }
  // The shape packer keeps its gap in texels itself and has no spacing in
  // model units to tell.
  const bool texelGap = options_.packer == KorUnwrapOptions::Packer::Shape && options_.spacing < 0.0f;
  // The spacing in pixels of the picture: 0.5 model units on a side of 50 at size 1024 is 10.24,
  // shown as "10.2 px".
  const double padding = outcome.side > 0.0 ? outcome.spacing / outcome.side * options_.size : 0.0;
  const std::string gap =
      texelGap ? "padding " + Fixed(options_.paddingPixels, 1) + " px at " + std::to_string(options_.size)
               : "spacing " + Significant(outcome.spacing) + " model units (" + Fixed(padding, 1) + " px at " +
                     std::to_string(options_.size) + ")";
  // Vertices and triangles are summed over every model read, whereas the chart count comes from
  // the unwrapper, which saw shared instances once.
  lines.push_back("atlas of " + Label(group) + ": " + Count(outcome.chartCount, "chart") + " (" +
                  Count(vertices, "vertex", "vertices") + ", " + Count(triangles, "triangle") + "), square ratio " +
                  Fixed(outcome.ratio, 3) + ", rectangle efficiency " + Fixed(outcome.efficiency, 3) + ", coverage " +
                  Fixed(outcome.coverage, 3) + ", " + gap);
  // Rebuilt from the group, not taken from the output set, so a new kind of output file must be
  // added here as well to be listed.
  std::vector<std::string> paths;
  for (const KorModelOutput& model : group.models) {
    paths.push_back(model.path);
    if (format_ == KorUnwrapOptions::Format::Obj) paths.push_back(KorOutputPlan::MaterialLibraryPath(model.path));
  }
  paths.insert(paths.end(), group.atlases.begin(), group.atlases.end());
  if (!group.view.empty()) paths.push_back(group.view);
  std::string written;
  for (const std::string& path : paths) written += (written.empty() ? "" : ", ") + path;
  lines.push_back("wrote " + written);
}

void KorAtlasGroupRunner::WriteView(const KorViewerPage& page, const KorAtlasGroup& group,
                                    const std::vector<KorModel*>& models, const KorAtlasOutcome& outcome,
                                    const std::vector<KorChartQuality>& qualities,
                                    const std::vector<KorStageTime>& timings, const std::string& png,
                                    KorOutputSet& outputs) const {
  const std::vector<const KorModel*> all(models.begin(), models.end());
  KorViewerContent content;
  content.title = Label(group);
  content.atlasPng = png;
  // Happens with no atlas file or with SVG ones alone. The picture painted here goes into the page
  // and is not added to the outputs.
  if (content.atlasPng.empty()) {
    std::ostringstream picture;
    TexturePainter(outcome, options_.size).WritePng(all, picture);
    content.atlasPng = picture.str();
  }
  std::ostringstream glb;
  // One binary model holds everything that was read, however the group divides its model files. It
  // names no texture file, since the picture is embedded.
  KorGltfWriter({true, "", content.atlasPng}).Write(all, glb);
  content.glb = glb.str();
  content.atlas = KorUnwrapReport::DescribeAtlas(group, models, outcome, qualities, timings);
  page.Write(content, outputs.Add(group.view).Stream());
}
