#include "platform/param/KorParamOperator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <optional>
#include <utility>

#include "platform/param/KorParamAnnulusMap_internal.h"
#include "platform/param/KorParamBoundingBox_internal.h"
#include "platform/param/KorParamConformalMap_internal.h"
#include "platform/param/KorParamEmbedding_internal.h"
#include "platform/param/KorParamFlipRepair_internal.h"
#include "platform/param/KorParamMesh_internal.h"
#include "platform/param/KorParamRelaxationBudget_internal.h"
#include "platform/param/KorParamRelaxation_internal.h"
#include "platform/param/KorParamTriangleFrame_internal.h"
#include "platform/param/KorParamValidity_internal.h"

namespace {

// Run's results besides 0.
constexpr int kBadInput = 1;           // no triangles, indices out of range, non-finite coordinates, unknown mode
constexpr int kNotFlattenable = 2;     // non-manifold, non-orientable, closed or of higher genus
constexpr int kNoValidFlattening = 3;  // every method gave flipped or overlapping triangles

using Component = KorParamMesh::Component;

// One component flattened on its own: lowest corner at the origin, in model units.
struct LocalChart {
  std::vector<double> uv;
  double width = 0.0;
  double height = 0.0;
};

double SurfaceArea(const Component& part) {
  double area = 0.0;
  for (std::size_t t = 0; t < part.triangles.size(); t += 3) {
    const double* p0 = &part.coords[3 * static_cast<std::size_t>(part.triangles[t])];
    const double* p1 = &part.coords[3 * static_cast<std::size_t>(part.triangles[t + 1])];
    const double* p2 = &part.coords[3 * static_cast<std::size_t>(part.triangles[t + 2])];
    area += 0.5 * korparam::TwiceTriangleArea(p0, p1, p2);
  }
  return area;
}

double SignedChartArea(const std::vector<double>& uv, const std::vector<int>& triangles) {
  double twice = 0.0;
  for (std::size_t t = 0; t < triangles.size(); t += 3) {
    const double* a = &uv[2 * static_cast<std::size_t>(triangles[t])];
    const double* b = &uv[2 * static_cast<std::size_t>(triangles[t + 1])];
    const double* c = &uv[2 * static_cast<std::size_t>(triangles[t + 2])];
    twice += (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  }
  return 0.5 * twice;
}

// The rectangle fixes the turn only up to quarter turns, and which quarter the
// calipers pick can depend on rounding. Settle it by the shape itself: the
// longer extent along u (unless the box is square), then the first point
// nearest the lower-left corner.
std::pair<double, double> CanonicalTurn(const std::vector<double>& uv, double c, double s) {
  const double turns[4][2] = {{c, s}, {-s, c}, {-c, -s}, {s, -c}};
  double best = HUGE_VAL;
  std::pair<double, double> chosen(c, s);
  for (const auto& turn : turns) {
    double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
    for (std::size_t i = 0; i + 1 < uv.size(); i += 2) {
      const double p[2] = {turn[0] * uv[i] + turn[1] * uv[i + 1], -turn[1] * uv[i] + turn[0] * uv[i + 1]};
      for (int d = 0; d < 2; ++d) {
        low[d] = std::min(low[d], p[d]);
        high[d] = std::max(high[d], p[d]);
      }
    }
    const double width = high[0] - low[0], height = high[1] - low[1];
    if (width * (1.0 + 1e-9) < height) continue;
    const double u0 = turn[0] * uv[0] + turn[1] * uv[1], v0 = -turn[1] * uv[0] + turn[0] * uv[1];  // the first point
    const double score = (u0 - low[0]) / std::max(width, 1e-300) + (v0 - low[1]) / std::max(height, 1e-300);
    if (score < best) {
      best = score;
      chosen = {turn[0], turn[1]};
    }
  }
  return chosen;
}

// Makes a raw flattening (normalized units) counter-clockwise; gives the
// factor that makes its 2D area equal to the 3D area in model units, none
// when either area vanishes.
std::optional<double> OrientCounterClockwise(std::vector<double>& uv, const Component& part) {
  double flatArea = SignedChartArea(uv, part.triangles);
  if (flatArea < 0.0) {
    for (std::size_t i = 1; i < uv.size(); i += 2) uv[i] = -uv[i];
    flatArea = -flatArea;
  }
  const double surfaceArea = SurfaceArea(part);
  const double factor = part.scale * std::sqrt(surfaceArea / flatArea);
  if (!(flatArea > 0.0) || !(surfaceArea > 0.0) || !std::isfinite(factor)) return std::nullopt;
  return factor;
}

// The turn (cosine, sine) to the flattening's smallest bounding rectangle.
// A valid flattening lies within its boundary, so the boundary alone fixes
// the rectangle (and an invalid one is refused in any case).
std::pair<double, double> SmallestRectangleTurn(const std::vector<double>& uv, const Component& part) {
  std::vector<double> outline;
  for (const auto& loop : part.boundaryLoops)
    for (int v : loop)
      outline.insert(outline.end(), {uv[2 * static_cast<std::size_t>(v)], uv[2 * static_cast<std::size_t>(v) + 1]});
  const KorParamBoundingBox box(outline);
  return CanonicalTurn(outline, box.Cos(), box.Sin());
}

// Turns and scales the flattening in one step, then moves its lowest corner
// to the origin.
LocalChart PlaceAtOrigin(std::vector<double> uv, std::pair<double, double> turn, double factor) {
  const auto [c, s] = turn;
  double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
  for (std::size_t i = 0; i + 1 < uv.size(); i += 2) {
    const double u = c * uv[i] + s * uv[i + 1], v = -s * uv[i] + c * uv[i + 1];
    uv[i] = factor * u;
    uv[i + 1] = factor * v;
    for (int d = 0; d < 2; ++d) {
      low[d] = std::min(low[d], uv[i + d]);
      high[d] = std::max(high[d], uv[i + d]);
    }
  }
  for (std::size_t i = 0; i + 1 < uv.size(); i += 2) {
    uv[i] -= low[0];
    uv[i + 1] -= low[1];
  }
  LocalChart chart;
  chart.width = high[0] - low[0];
  chart.height = high[1] - low[1];
  chart.uv = std::move(uv);
  return chart;
}

// A raw flattening (normalized units, any orientation) as a chart:
// counter-clockwise, of the surface's area, turned to its smallest bounding
// rectangle, its lowest corner at the origin; none when it is not valid.
std::optional<LocalChart> ChartFromFlattening(std::vector<double> uv, const Component& part) {
  const std::optional<double> factor = OrientCounterClockwise(uv, part);
  if (!factor) return std::nullopt;
  const std::pair<double, double> turn = SmallestRectangleTurn(uv, part);
  LocalChart chart = PlaceAtOrigin(std::move(uv), turn, *factor);
  if (!KorParamValidity(chart.uv, part.triangles, &part.boundaryLoops).IsValid()) return std::nullopt;
  return chart;
}

// Steps of the angle-keeping relaxation a face may take: fewer for very
// large faces keep the time bounded, and a caller's budget may cut them.
int RelaxationSteps(const Component& part) {
  const int steps = std::clamp(4000000 / std::max(part.TriangleCount(), 1), 4, 100);
  return KorParamRelaxationBudget::Steps(part.TriangleCount(), steps);
}

// A triangle stretched more than this (the ratio of its Jacobian's singular
// values) after the relaxation sends the chart through a second phase that
// weighs the worst triangles above their area.
constexpr double kWorstStretch = 5.0;
// That phase's power of each triangle's MIPS value: high enough that a
// stretched sliver outweighs its larger neighbours, low enough that the mean
// barely moves.
constexpr double kWorstExponent = 4.0;

// How far that phase may raise the chart's plain MIPS energy: the worst
// triangles may cost the mean almost nothing (slivers can otherwise pull
// every large triangle after them).
constexpr double kWorstPhaseMeanRise = 1e-2;

double MipsOfStretch(double ratio) { return ratio + 1.0 / ratio; }

// The plain MIPS energy of a valid flattening (a relaxation of no steps).
double MipsEnergy(const Component& part, const std::vector<double>& uv) {
  return KorParamRelaxation::Measure(part, uv, KorParamRelaxation::Energy::Mips).energy;
}

// The relaxation toward better angles: MIPS for the chart as a whole, then,
// where a triangle is left stretched past kWorstStretch, MIPS raised to a
// power. The second phase is kept only where it lowers the worst stretch
// and leaves the mean nearly where it was.
// `skipGood`: leave a flattening whose angles are good on the whole (a mean
// MIPS energy at or below 2.2 per unit of area, 2 being a similarity) and
// everywhere (no ratio of stretches above 20). `renew`: see
// KorParamRelaxation::Options::renewWhenCutShort. Empty when nothing
// improved.
std::optional<std::vector<double>> RelaxAngles(const Component& part, const std::vector<double>& uv, bool skipGood,
                                               bool renew) {
  KorParamRelaxation::Options options;
  options.iterations = RelaxationSteps(part);
  // A relaxation allowed no step changes nothing.
  if (options.iterations <= 0) return std::nullopt;
  options.renewWhenCutShort = renew;
  options.energy = KorParamRelaxation::Energy::Mips;
  // The mean settles long before the last per-mille; the worst triangles
  // are the second phase's.
  options.tolerance = 1e-2;
  if (skipGood) {
    options.skipAtOrBelow = 2.2;
    options.skipDensestAtOrBelow = MipsOfStretch(20.0);
  }
  const KorParamRelaxation relaxed(part, uv, options);
  if (relaxed.Steps() == 0 || !(relaxed.FinalEnergy() < relaxed.InitialEnergy())) return std::nullopt;
  if (!(relaxed.FinalDensest() > MipsOfStretch(kWorstStretch))) return relaxed.UV();
  options.exponent = kWorstExponent;
  // Here the worst triangles carry the energy: converged tighter, but done
  // as soon as none is stretched past the bound.
  options.tolerance = 1e-4;
  options.stopDensestAtOrBelow = MipsOfStretch(kWorstStretch);
  options.skipAtOrBelow = options.skipDensestAtOrBelow = 0.0;
  const KorParamRelaxation evened(part, relaxed.UV(), options);
  if (evened.Steps() > 0 && evened.FinalDensest() < relaxed.FinalDensest() &&
      MipsEnergy(part, evened.UV()) <= (1.0 + kWorstPhaseMeanRise) * relaxed.FinalEnergy())
    return evened.UV();
  return relaxed.UV();
}

// Between the triangles whose flattened area per unit of surface area is
// largest and smallest, at most this ratio (about e^20) before the areas
// are balanced at the angles' cost: texel densities 22,000 times apart along
// a line, so that at any atlas size one end of the chart gets no texel. A
// band flattened whole with good angles spreads its areas exponentially in
// its height; tall peaks reach e^10 and stay as they are.
constexpr double kAreaSpread = 5e8;

// The largest over the smallest ratio of flattened to surface area of the
// triangles that have both.
double AreaSpread(const Component& part, const std::vector<double>& uv) {
  double low = HUGE_VAL, high = 0.0;
  for (std::size_t t = 0; t < part.triangles.size(); t += 3) {
    const int* c = &part.triangles[t];
    const double surface = korparam::TwiceTriangleArea(&part.coords[3 * static_cast<std::size_t>(c[0])],
                                                       &part.coords[3 * static_cast<std::size_t>(c[1])],
                                                       &part.coords[3 * static_cast<std::size_t>(c[2])]);
    const double* a = &uv[2 * static_cast<std::size_t>(c[0])];
    const double* b = &uv[2 * static_cast<std::size_t>(c[1])];
    const double* d = &uv[2 * static_cast<std::size_t>(c[2])];
    const double flat = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
    if (!(surface > 0.0) || !(flat > 0.0)) continue;
    low = std::min(low, flat / surface);
    high = std::max(high, flat / surface);
  }
  return high > 0.0 ? high / low : 1.0;
}

// Where the areas spread past kAreaSpread, the symmetric Dirichlet energy
// (lengths kept, so angles and areas alike) from `uv`; kept when it narrows
// the spread. Empty otherwise.
std::optional<std::vector<double>> BalanceAreas(const Component& part, const std::vector<double>& uv) {
  KorParamRelaxation::Options options;
  options.iterations = RelaxationSteps(part);
  if (options.iterations <= 0) return std::nullopt;
  const double spread = AreaSpread(part, uv);
  if (!(spread > kAreaSpread)) return std::nullopt;
  options.energy = KorParamRelaxation::Energy::SymmetricDirichlet;
  options.tolerance = 1e-3;
  const KorParamRelaxation balanced(part, uv, options);
  if (balanced.Steps() == 0 || !(AreaSpread(part, balanced.UV()) < spread)) return std::nullopt;
  return balanced.UV();
}

// The angles relaxed (`renew` as in RelaxAngles), then the areas balanced
// where they spread too far; empty when neither changed `uv`.
std::optional<std::vector<double>> Relax(const Component& part, const std::vector<double>& uv, bool skipGood,
                                         bool renew = true) {
  std::optional<std::vector<double>> relaxed = RelaxAngles(part, uv, skipGood, renew);
  if (std::optional<std::vector<double>> balanced = BalanceAreas(part, relaxed ? *relaxed : uv)) return balanced;
  return relaxed;
}

// A valid `chart` from the raw flattening `uv`, relaxed where its angles are
// poor. The relaxation only lowers the energy and keeps the flattening
// valid; the chart it gives replaces the first only when it passes the same
// checks.
LocalChart WithBetterAngles(LocalChart chart, std::vector<double> uv, const Component& part) {
  if (SignedChartArea(uv, part.triangles) < 0.0)
    for (std::size_t i = 1; i < uv.size(); i += 2) uv[i] = -uv[i];
  const std::optional<std::vector<double>> relaxed = Relax(part, uv, true);
  if (!relaxed) return chart;
  if (auto better = ChartFromFlattening(*relaxed, part)) return std::move(*better);
  return chart;
}

// A valid chart and the raw flattening it came from.
struct Flattened {
  LocalChart chart;
  std::vector<double> uv;
};

// The conformal map, or where it folds in a few places, the folds mended
// locally; empty when neither is valid.
std::optional<Flattened> ConformalFlattening(const Component& part) {
  const KorParamConformalMap conformal(part);
  if (!conformal.Succeeded()) return std::nullopt;
  if (auto chart = ChartFromFlattening(conformal.UV(), part)) return Flattened{std::move(*chart), conformal.UV()};
  std::vector<double> uv = conformal.UV();
  if (SignedChartArea(uv, part.triangles) < 0.0)
    for (std::size_t i = 1; i < uv.size(); i += 2) uv[i] = -uv[i];
  const KorParamFlipRepair repair(part, uv);
  if (!repair.Succeeded()) return std::nullopt;
  if (auto chart = ChartFromFlattening(repair.UV(), part)) return Flattened{std::move(*chart), repair.UV()};
  return std::nullopt;
}

// The ring's log radius ratio at most: its areas then spread by e^10 at
// most, the texel density 150 times apart from one loop to the other,
// where a tube's conformal ring spreads them by e^(2 height / radius). A
// tube h radii long is left stretched about h / 5 times as much along as
// around.
constexpr double kRingLogRatio = 5.0;

// How far the areas of a ring may spread further while its worst triangles
// are evened out.
constexpr double kRingEvenedSpread = 2.718281828459045;

// Where an uneven ring stretches a few triangles far past the rest, the
// worst-weighted MIPS relaxation (see RelaxAngles) that stops once none is
// stretched more than half again the ring's own stretch. The plain angle
// relaxation is no use here: a tube's angles get better only as its areas
// spread toward the conformal ring's, which the ring's bound forbids (on
// tubes of 20 to 200 radii it was never kept, at up to ten times the
// ring's time). Empty when nothing changed or the areas spread further
// than kRingEvenedSpread times `spread`.
std::optional<std::vector<double>> EvenRing(const Component& part, const std::vector<double>& uv, double stretch,
                                            double spread) {
  KorParamRelaxation::Options options;
  options.iterations = RelaxationSteps(part);
  if (options.iterations <= 0) return std::nullopt;
  options.renewWhenCutShort = false;
  options.energy = KorParamRelaxation::Energy::Mips;
  options.exponent = kWorstExponent;
  options.tolerance = 1e-3;
  options.stopDensestAtOrBelow = MipsOfStretch(std::max(kWorstStretch, 1.5 * stretch));
  const KorParamRelaxation evened(part, uv, options);
  if (evened.Steps() == 0 || !(AreaSpread(part, evened.UV()) <= kRingEvenedSpread * spread)) return std::nullopt;
  return evened.UV();
}

// An annulus on a ring of bounded radii (see KorParamAnnulusMap), its worst
// triangles evened out; empty when the straight triangles do not keep the
// ring's order. A coarse or uneven tube needs a wider ring: where two
// vertices of one row lie far apart round it, the next row must clear the
// chord between them. The ring is widened at most until its areas spread
// as far as kAreaSpread allows.
std::optional<LocalChart> FlattenAnnulus(const Component& part) {
  const KorParamAnnulusMap annulus(part);
  if (!annulus.Succeeded()) return std::nullopt;
  const double conformal = KorParamAnnulusMap::ConformalLogRatio(part);
  const double widest = 0.5 * std::log(kAreaSpread);
  // From a ring no narrower than e^0.01, so that an annulus of no area (a
  // ratio of 0) cannot widen the ring forever.
  for (double logRatio = std::clamp(conformal, 1e-2, kRingLogRatio); logRatio <= widest; logRatio *= 2.0) {
    std::vector<double> uv = annulus.Ring(logRatio);
    if (!KorParamValidity(uv, part.triangles, &part.boundaryLoops).IsValid()) continue;
    const double spread = std::max(AreaSpread(part, uv), std::exp(2.0 * kRingLogRatio));
    if (const std::optional<std::vector<double>> evened =
            EvenRing(part, uv, std::max(1.0, conformal / logRatio), spread))
      if (auto chart = ChartFromFlattening(*evened, part)) return chart;
    return ChartFromFlattening(std::move(uv), part);
  }
  return std::nullopt;
}

// A triangle stretched more than this by the relaxed embedding (the bound
// the tool's charts are held to) sends the face through a second relaxation.
constexpr double kRelaxAgainStretch = 20.0;

// MIPS weighs no areas, so from the embedding's circle it can let a narrow
// neck of the face close up until its boundaries touch and hold a sliver
// far from its shape (a 0.09-degree CAD ear stayed stretched 137 times).
// Where the relaxed embedding keeps a triangle stretched past
// kRelaxAgainStretch, the embedding is relaxed again with its lengths kept
// first (symmetric Dirichlet, which keeps the neck open), then its angles;
// that chart replaces `relaxed` where it stretches the worst triangle less,
// raises the plain MIPS energy by at most kWorstPhaseMeanRise and spreads
// the areas no further (a band's angles pull its areas apart).
std::optional<std::vector<double>> RelaxLengthsFirst(const Component& part, const std::vector<double>& embedded,
                                                     const std::vector<double>& relaxed) {
  KorParamRelaxation::Options lengths;
  lengths.iterations = RelaxationSteps(part);
  // An annulus has a second flattening of its own, on a ring.
  if (lengths.iterations <= 0 || part.boundaryLoops.size() == 2) return std::nullopt;
  const KorParamRelaxation::Measured first =
      KorParamRelaxation::Measure(part, relaxed, KorParamRelaxation::Energy::Mips);
  if (!(first.densest > MipsOfStretch(kRelaxAgainStretch))) return std::nullopt;
  lengths.tolerance = 1e-2;
  lengths.renewWhenCutShort = false;
  const KorParamRelaxation kept(part, embedded, lengths);
  if (kept.Steps() == 0) return std::nullopt;
  std::optional<std::vector<double>> again = Relax(part, kept.UV(), false, false);
  if (!again) again = kept.UV();
  const KorParamRelaxation::Measured second =
      KorParamRelaxation::Measure(part, *again, KorParamRelaxation::Energy::Mips);
  if (second.densest < first.densest && second.energy <= (1.0 + kWorstPhaseMeanRise) * first.energy &&
      AreaSpread(part, *again) <= AreaSpread(part, relaxed))
    return again;
  return std::nullopt;
}

// The conformal map first, its folds mended where they are few; the
// embedding, valid by construction, when neither holds. Each then relaxed
// toward better angles where they are poor.
std::optional<LocalChart> FlattenDisk(const Component& part) {
  if (std::optional<Flattened> conformal = ConformalFlattening(part))
    return WithBetterAngles(std::move(conformal->chart), std::move(conformal->uv), part);
  if (KorParamRelaxationBudget::RelaxesNothing()) return std::nullopt;
  const KorParamEmbedding embedding(part);
  if (!embedding.Succeeded()) return std::nullopt;
  // The embedding's circle distorts a lot; relax it while it stays valid.
  // Its slivers can hold back every step taken with renewed weights alike
  // (the relaxation then creeps toward the step cap), while weights kept
  // over a few steps give directions that get past them.
  std::vector<double> uv = embedding.UV();
  if (KorParamValidity(uv, part.triangles, &part.boundaryLoops).IsValid())
    if (std::optional<std::vector<double>> relaxed = Relax(part, uv, false, false)) {
      if (std::optional<std::vector<double>> better = RelaxLengthsFirst(part, uv, *relaxed))
        relaxed = std::move(better);
      if (auto chart = ChartFromFlattening(*relaxed, part)) return chart;
    }
  return ChartFromFlattening(std::move(uv), part);
}

// A mean MIPS energy per unit of area at or below this (2 being a
// similarity) leaves an annulus' chart as it is.
constexpr double kGoodAnnulusMips = 2.2;
// The ring is tried only where its MIPS energy on a fine mesh, that of its
// stretch, lies at least this factor below the chart's: on a coarse band
// the ring does no better than the relaxed embedding, and costs a solve
// and a relaxation more.
constexpr double kRingGain = 1.25;

// A disk's chart as above. An annulus whose chart is refused, spreads its
// areas past kAreaSpread (a tube's conformal ring spreads them as
// e^(2 height / radius), past double precision when it is long) or has
// angles far poorer than a ring would give is flattened on a ring of
// bounded radii as well, and the better chart kept: the ring's where the
// first has none or spreads too far, otherwise the one of lower MIPS
// energy.
std::optional<LocalChart> FlattenComponent(const Component& part) {
  std::optional<LocalChart> chart = FlattenDisk(part);
  if (part.boundaryLoops.size() != 2) return chart;
  const bool spreads = chart && AreaSpread(part, chart->uv) > kAreaSpread;
  const double area = SurfaceArea(part);
  const double energy = chart && !spreads ? MipsEnergy(part, chart->uv) / area : HUGE_VAL;
  const double stretch = std::max(1.0, KorParamAnnulusMap::ConformalLogRatio(part) / kRingLogRatio);
  if (!(energy > std::max(kGoodAnnulusMips, kRingGain * MipsOfStretch(stretch)))) return chart;
  std::optional<LocalChart> ring = FlattenAnnulus(part);
  if (ring && (!chart || spreads || MipsEnergy(part, ring->uv) / area < energy)) return ring;
  return chart;
}

// Lower-left corners for the charts, in rows, tallest first, with a gap of a
// hundredth of the largest extent between neighbours.
std::vector<std::pair<double, double>> LayOut(const std::vector<LocalChart>& charts) {
  std::vector<std::pair<double, double>> offsets(charts.size(), {0.0, 0.0});
  if (charts.size() < 2) return offsets;
  double largest = 0.0, paddedArea = 0.0, widest = 0.0;
  for (const LocalChart& chart : charts) largest = std::max({largest, chart.width, chart.height});
  const double gap = 0.01 * largest;
  for (const LocalChart& chart : charts) {
    paddedArea += (chart.width + gap) * (chart.height + gap);
    widest = std::max(widest, chart.width);
  }
  const double rowLimit = std::max(widest, std::sqrt(paddedArea));
  std::vector<std::size_t> order(charts.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return charts[a].height > charts[b].height; });
  double x = 0.0, y = 0.0, rowHeight = 0.0;
  for (std::size_t index : order) {
    const LocalChart& chart = charts[index];
    if (x > 0.0 && x + chart.width > rowLimit) {
      y += rowHeight + gap;
      x = 0.0;
      rowHeight = 0.0;
    }
    offsets[index] = {x, y};
    x += chart.width + gap;
    rowHeight = std::max(rowHeight, chart.height);
  }
  return offsets;
}

template <class T>
std::vector<T> Copy(const T* values, long long count) {
  if (values == nullptr || count <= 0) return {};
  return std::vector<T>(values, values + count);
}

KorParamOperator* CreateRealOperator(int* triangles, int* neighbours, double* coords, int triangleCount,
                                     int vertexCount, int mode) {
  return new KorParamOperator(triangles, neighbours, coords, triangleCount, vertexCount, mode);
}

KorParamOperator::Factory& CurrentFactory() {
  static KorParamOperator::Factory factory = &CreateRealOperator;
  return factory;
}

}  // namespace

KorParamOperator::KorParamOperator(int* triangles, int* neighbours, double* coords, int triangleCount, int vertexCount,
                                   int mode)
    : triangles_(Copy(triangles, 3LL * std::max(triangleCount, 0))),
      neighbours_(Copy(neighbours, 3LL * std::max(triangleCount, 0))),
      coords_(Copy(coords, 3LL * std::max(vertexCount, 0))),
      triangleCount_(std::max(triangleCount, 0)),
      vertexCount_(std::max(vertexCount, 0)),
      mode_(mode) {}

KorParamOperator::~KorParamOperator() = default;

int KorParamOperator::Run(double* /*options*/) {
  uv_.clear();
  if (mode_ != 1) return kBadInput;
  const KorParamMesh mesh(triangles_, triangleCount_, coords_, vertexCount_);
  switch (mesh.GetStatus()) {
    case KorParamMesh::Status::Ok:
      break;
    case KorParamMesh::Status::NoTriangles:
    case KorParamMesh::Status::BadIndex:
    case KorParamMesh::Status::BadCoordinate:
      return kBadInput;
    default:
      return kNotFlattenable;
  }
  const auto& parts = mesh.Components();
  for (const Component& part : parts)
    if (!part.IsFlattenable()) return kNotFlattenable;

  std::vector<LocalChart> charts;
  charts.reserve(parts.size());
  for (const Component& part : parts) {
    std::optional<LocalChart> chart = FlattenComponent(part);
    if (!chart) return kNoValidFlattening;
    charts.push_back(std::move(*chart));
  }

  // Vertices that no triangle uses stay at the chart's lower-left corner.
  std::vector<double> uv(2 * static_cast<std::size_t>(vertexCount_), 0.0);
  const auto offsets = LayOut(charts);
  for (std::size_t c = 0; c < parts.size(); ++c) {
    std::vector<double>& local = charts[c].uv;
    const auto [du, dv] = offsets[c];
    if (du != 0.0 || dv != 0.0) {
      for (std::size_t i = 0; i + 1 < local.size(); i += 2) {
        local[i] += du;
        local[i + 1] += dv;
      }
      // Moving a chart rounds its coordinates again; a sliver may not survive.
      if (!KorParamValidity(local, parts[c].triangles, &parts[c].boundaryLoops).IsValid()) return kNoValidFlattening;
    }
    for (std::size_t i = 0; i < parts[c].vertices.size(); ++i) {
      const std::size_t v = static_cast<std::size_t>(parts[c].vertices[i]);
      uv[2 * v] = local[2 * i];
      uv[2 * v + 1] = local[2 * i + 1];
    }
  }
  SetResult(std::move(uv));
  return 0;
}

void KorParamOperator::GetUVLimits(double* limits) const {
  if (limits == nullptr || uv_.empty()) return;
  limits[0] = limits[2] = uv_[0];
  limits[1] = limits[3] = uv_[1];
  for (std::size_t k = 0; k + 1 < uv_.size(); k += 2) {
    limits[0] = std::min(limits[0], uv_[k]);
    limits[1] = std::min(limits[1], uv_[k + 1]);
    limits[2] = std::max(limits[2], uv_[k]);
    limits[3] = std::max(limits[3], uv_[k + 1]);
  }
}

int KorParamOperator::GetUVforVertex(int vertex, double& u, double& v) const {
  if (vertex < 0 || static_cast<std::size_t>(vertex) * 2 + 1 >= uv_.size()) return -1;
  u = uv_[2 * static_cast<std::size_t>(vertex)];
  v = uv_[2 * static_cast<std::size_t>(vertex) + 1];
  return 0;
}

void KorParamOperator::SetResult(std::vector<double> uv) { uv_ = std::move(uv); }

KorParamOperator* KorParamOperator::Create(int* triangles, int* neighbours, double* coords, int triangleCount,
                                           int vertexCount, int mode) {
  return CurrentFactory()(triangles, neighbours, coords, triangleCount, vertexCount, mode);
}

KorParamOperator::Factory KorParamOperator::SetFactory(Factory factory) {
  Factory previous = CurrentFactory();
  CurrentFactory() = factory != nullptr ? factory : &CreateRealOperator;
  return previous;
}
