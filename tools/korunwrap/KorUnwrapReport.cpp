/*
 * Turns the outcome of a run into JSON. DescribeAtlas walks the models and their faces in order,
 * takes the matching quality for each face and gathers totals on the way. DescribeOptions records
 * the settings, and Write joins them with the atlases' descriptions into one document. The faces
 * are only read, so their uvs must be final, copied back to shared instances too, before an atlas
 * is described.
 */
#include "tools/korunwrap/KorUnwrapReport.h"

#include <algorithm>

#include "tools/io/KorJsonWriter.h"
#include "tools/korunwrap/KorAtlasUnwrapper.h"

namespace {

// Shelf is the fallback: a packer added to the enum is reported as shelf until it gets a case
// here.
const char* PackerName(KorUnwrapOptions::Packer packer) {
  if (packer == KorUnwrapOptions::Packer::Dense) return "dense";
  return packer == KorUnwrapOptions::Packer::Shape ? "shape" : "shelf";
}

using Json = KorUnwrapReport::Json;

// The uv extent times side gives the chart's size in the packing square: u from 0.25 to 0.75 with
// a side of 200 makes a width of 100.
Json Chart(const KorModel& model, const KorModelFace& face, double side, const KorChartQuality& quality) {
  // A face without uvs gets zero bounds and a zero size instead of a read past the end.
  float lo[2] = {face.uvs.empty() ? 0.0f : face.uvs[0], face.uvs.empty() ? 0.0f : face.uvs[1]};
  float hi[2] = {lo[0], lo[1]};
  // The list holds u and v in turn, so k % 2 picks the axis. The uvs 0.2, 0.5, 0.6, 0.1 give lo
  // (0.2, 0.1) and hi (0.6, 0.5).
  for (std::size_t k = 0; k < face.uvs.size(); ++k) {
    lo[k % 2] = std::min(lo[k % 2], face.uvs[k]);
    hi[k % 2] = std::max(hi[k % 2], face.uvs[k]);
  }
  return Json::Object({{"input", model.path},
                       {"face", face.name},
                       {"vertices", face.VertexCount()},
                       {"triangles", face.TriangleCount()},
                       {"planar", face.planar},
                       {"uv_min", Json::Array({lo[0], lo[1]})},
                       {"uv_max", Json::Array({hi[0], hi[1]})},
                       {"size", Json::Array({(hi[0] - lo[0]) * side, (hi[1] - lo[1]) * side})},
                       {"flattening", quality.flattening},
                       {"flipped_triangles", quality.flippedTriangles},
                       {"overlapping_pairs", quality.overlappingPairs},
                       {"degenerate_triangles", quality.degenerateTriangles},
                       {"angle_distortion", quality.angleDistortion},
                       {"max_angle_distortion", quality.maxAngleDistortion},
                       {"area_distortion", quality.areaDistortion},
                       {"box_fill", quality.boxFill}});
}

Json Input(const KorModel& model) {
  Json timings = Json::Object();
  // The time is assigned, not added, so a stage listed twice does not show its sum.
  for (const KorStageTime& time : model.timings) timings[time.stage] = time.seconds;
  return Json::Object({{"path", model.path},
                       {"faces", model.faces.size()},
                       {"vertices", model.VertexCount()},
                       {"triangles", model.TriangleCount()},
                       {"warnings", model.warnings},
                       {"timings", timings}});
}

}  // namespace

Json KorUnwrapReport::DescribeAtlas(const KorAtlasGroup& group, const std::vector<KorModel*>& models,
                                    const KorAtlasOutcome& outcome, const std::vector<KorChartQuality>& qualities,
                                    const std::vector<KorStageTime>& timings) {
  Json inputs = Json::Array();
  Json charts = Json::Array();
  long long vertices = 0, triangles = 0;
  // Only the flattening "operator" is counted. charts_by_projection is simply the rest, so a
  // further kind of flattening would be counted there.
  int operatorCharts = 0;
  // Runs on across the models: if the first has 3 faces, the second model's first face takes
  // quality 3. The qualities must therefore follow the same order of models and faces.
  std::size_t q = 0;
  for (const KorModel* model : models) {
    inputs.push_back(Input(*model));
    vertices += model->VertexCount();
    triangles += model->TriangleCount();
    for (const KorModelFace& face : model->faces) {
      // at() throws std::out_of_range when there are fewer qualities than faces; surplus qualities
      // go unnoticed.
      const KorChartQuality& quality = qualities.at(q++);
      if (quality.flattening == "operator") ++operatorCharts;
      charts.push_back(Chart(*model, face, outcome.side, quality));
    }
  }
  Json outputs = Json::Array();
  for (const KorModelOutput& model : group.models) outputs.push_back(model.path);
  for (const std::string& atlas : group.atlases) outputs.push_back(atlas);
  Json stageTimes = Json::Object();
  for (const KorStageTime& time : timings) stageTimes[time.stage] = time.seconds;

  // Instances that share their part's charts have an entry each;
  // atlas_charts counts the charts the atlas holds.
  const std::size_t chartCount = charts.size();
  // charts is moved away inside this list, which is why its size was taken beforehand. For a part
  // of 6 faces placed 4 times with shared charts, charts_count is 24 while the atlas needs only 6
  // charts.
  return Json::Object({{"inputs", std::move(inputs)},
                       {"outputs", std::move(outputs)},
                       {"charts_count", chartCount},
                       {"atlas_charts", outcome.chartCount},
                       {"charts_by_operator", operatorCharts},
                       {"charts_by_projection", static_cast<int>(chartCount) - operatorCharts},
                       {"vertices", vertices},
                       {"triangles", triangles},
                       {"packing", Json::Object({{"spacing", outcome.spacing},
                                                 {"square_side", outcome.side},
                                                 {"square_ratio", outcome.ratio},
                                                 {"efficiency", outcome.efficiency},
                                                 {"coverage", outcome.coverage},
                                                 {"chart_area", outcome.chartArea},
                                                 {"surface_area", outcome.surfaceArea},
                                                 {"packings", outcome.packCount},
                                                 {"passes", outcome.passes}})},
                       {"charts", std::move(charts)},
                       {"timings", std::move(stageTimes)}});
}

Json KorUnwrapReport::DescribeOptions(const KorUnwrapOptions& options) {
  // Indexed by the enum's value, so the names must keep the order of KorUnwrapOptions::Faces. An
  // enumerator without a name here would read past the array.
  const char* faces[] = {"default", "parts", "auto", "angle"};
  Json described =
      Json::Object({{"size", options.size},
                    {"tolerance", options.tolerance},
                    {"packer", PackerName(options.packer)},
                    {"faces", faces[static_cast<int>(options.faces)]},
                    {"linear_deflection", options.linearDeflection},
                    {"angular_deflection", options.angularDeflection},
                    {"separate", options.separate},
                    {"instances", options.instances == KorUnwrapOptions::Instances::Share ? "share" : "separate"},
                    {"strict", options.strict}});
  // Either the spacing or the padding is reported, never both. A negative spacing means that the
  // padding decides; a spacing of 0 counts as given.
  if (options.spacing >= 0.0f) {
    described["spacing"] = options.spacing;
  } else {
    described["padding_pixels"] = options.paddingPixels;
  }
  // The angle is left out for the other modes, where a value would suggest that it had been asked
  // for.
  if (options.faces == KorUnwrapOptions::Faces::Angle) described["face_angle_degrees"] = options.faceAngleDegrees;
  return described;
}

void KorUnwrapReport::Write(const Json& options, const std::vector<Json>& atlases, std::ostream& out) {
  // The note binds whoever adds a field: a value that changes between runs of the same inputs and
  // options belongs under the timings.
  const Json report =
      Json::Object({{"tool", "korunwrap"},
                    {"note", "only the timings (seconds) differ between runs of the same inputs and options"},
                    {"options", options},
                    {"atlases", atlases}});
  KorJsonWriter(out, 2).Write(report);
  out << '\n';
}
