#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/io/KorJsonValue.h"
#include "tools/io/KorModel.h"
#include "tools/korunwrap/KorAtlasUnwrapper.h"
#include "tools/korunwrap/KorChartQuality.h"
#include "tools/korunwrap/KorOutputPlan.h"
#include "tools/korunwrap/KorUnwrapOptions.h"

// The JSON report of a run: per atlas its inputs, packing, outputs and
// charts (size, flattening, quality), and the time every stage took. In the
// packing, "efficiency" is the packer's own figure, the chart rectangles'
// share of its square; "coverage" is the charts' own (triangle) area in the
// texture's unit square, the share of texels a chart can use. Only
// the "timings" entries change from one run to the next; everything else is
// the same for the same inputs and options.
class KorUnwrapReport {
 public:
  using Json = KorJsonValue;

  // Describes one unwrapped atlas; `qualities` has one entry per face of
  // every model, in order.
  static Json DescribeAtlas(const KorAtlasGroup& group, const std::vector<KorModel*>& models,
                            const KorAtlasOutcome& outcome, const std::vector<KorChartQuality>& qualities,
                            const std::vector<KorStageTime>& timings);

  // The options that shape the outputs, as the run took them.
  static Json DescribeOptions(const KorUnwrapOptions& options);

  // The whole report from the options and the atlases' descriptions, in the
  // order of the groups.
  static void Write(const Json& options, const std::vector<Json>& atlases, std::ostream& out);
};
