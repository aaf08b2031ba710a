#pragma once

// Generated rectangle sets for packer tests and benchmarks: the kinds of
// size distributions, appended as unrecorded stand-in charts, and the
// unwrapper's bisection over the square ratio.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"
#include "platform/system/KorResult.h"
#include "tests/support/StandInChart.h"
#include "unwrap/KorVisChartPacker.h"

namespace korvis_test {

// Size distributions. Lengths are in model units of a part measured in
// millimetres (median height about 10).
enum class SetKind {
  Uniform,      // heights uniform in [2, 20], widths a uniform fraction of them
  LogNormal,    // heights log-normal (sigma 1), widths a uniform fraction: CAD faces
  NearSquare,   // every chart about 10 x 10
  HugeAndTiny,  // one chart in 100 of 50..100, the rest 1..3
  // As Uniform and LogNormal, with heights rounded to whole units (at least
  // 1): heights then tie exactly, as the shelf packer's rows like best.
  UniformWhole,
  LogNormalWhole
};

inline const char* Name(SetKind kind) {
  switch (kind) {
    case SetKind::Uniform:
      return "uniform";
    case SetKind::LogNormal:
      return "lognormal";
    case SetKind::NearSquare:
      return "nearsquare";
    case SetKind::HugeAndTiny:
      return "hugetiny";
    case SetKind::UniformWhole:
      return "uniformwhole";
    case SetKind::LogNormalWhole:
      return "lognormalwhole";
  }
  return "";
}

// Width x height, width <= height.
struct RectSize {
  float width;
  float height;
};

inline std::vector<RectSize> MakeSizes(SetKind kind, std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::lognormal_distribution<float> logNormal(std::log(10.0f), 1.0f);
  std::vector<RectSize> sizes(count);
  for (RectSize& size : sizes) {
    float a = 0.0f;
    float b = 0.0f;
    switch (kind) {
      case SetKind::Uniform:
      case SetKind::UniformWhole:
        a = 2.0f + 18.0f * unit(random);
        b = a * (0.1f + 0.9f * unit(random));
        break;
      case SetKind::LogNormal:
      case SetKind::LogNormalWhole:
        a = logNormal(random);
        b = a * (0.1f + 0.9f * unit(random));
        break;
      case SetKind::NearSquare:
        a = 9.0f + 2.0f * unit(random);
        b = 9.0f + 2.0f * unit(random);
        break;
      case SetKind::HugeAndTiny:
        a = unit(random) < 0.01f ? 50.0f + 50.0f * unit(random) : 1.0f + 2.0f * unit(random);
        b = a * (0.3f + 0.7f * unit(random));
        break;
    }
    size.height = a > b ? a : b;
    size.width = a > b ? b : a;
    if (kind == SetKind::UniformWhole || kind == SetKind::LogNormalWhole) {
      size.height = std::max(1.0f, std::round(size.height));
      size.width = std::min(size.width, size.height);
    }
  }
  return sizes;
}

// Appends one unrecorded stand-in chart (its four corners as vertices) per
// size; returns them in the order appended.
inline std::vector<StandInChart*> AppendRectCharts(KorVisChartCollection& collection,
                                                   const std::vector<RectSize>& sizes) {
  std::vector<StandInChart*> charts;
  charts.reserve(sizes.size());
  for (const RectSize& size : sizes) {
    auto* chart = StandInChart::Unrecorded(size.width, size.height);
    charts.push_back(chart);
    collection.Append(chart);
  }
  return charts;
}

// Outcome of the bisection: the last Pack's result and ratio, the number of
// steps, and the best efficiency among the steps that fit (S_OK).
struct BisectionOutcome {
  HRESULT result;
  float ratio;
  int steps;
  float bestFitEfficiency;
};

// The unwrapper's bisection over the square ratio in [1, 3], stopping at
// `tolerance` (8 steps for 0.01).
inline BisectionOutcome RunBisection(KorVisChartPacker& packer, float tolerance = 0.01f) {
  BisectionOutcome outcome{E_FAIL, 0.0f, 0, 0.0f};
  float left = 1.0f;
  float right = 3.0f;
  while (right - left > tolerance) {
    const float ratio = static_cast<float>(static_cast<double>(left + right) * 0.5);
    outcome.result = packer.SetSquareRatio(ratio);
    if (outcome.result < 0) return outcome;
    outcome.result = packer.Pack();
    if (outcome.result < 0) return outcome;
    outcome.ratio = ratio;
    ++outcome.steps;
    if (outcome.result == S_FALSE) {
      left = ratio;
    } else {
      right = ratio;
      outcome.bestFitEfficiency = std::max(outcome.bestFitEfficiency, packer.GetPackingEfficiency());
    }
  }
  return outcome;
}

}  // namespace korvis_test
