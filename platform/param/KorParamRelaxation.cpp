#include "platform/param/KorParamRelaxation_internal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/param/KorParamLinearSolver_internal.h"
#include "platform/param/KorParamTriangleFrame_internal.h"
#include "platform/param/KorParamValidity_internal.h"

namespace {

using Component = KorParamMesh::Component;

// A triangle's own plane: the inverse of its edge matrix [p1 - p0, p2 - p0]
// in a frame of that plane, and its area.
struct Reference {
  double inverse[2][2];
  double area;
};

std::vector<Reference> References(const Component& part) {
  std::vector<Reference> refs(static_cast<std::size_t>(part.TriangleCount()));
  for (std::size_t t = 0; t < refs.size(); ++t) {
    const double* p0 = &part.coords[3 * static_cast<std::size_t>(part.triangles[3 * t])];
    const double* p1 = &part.coords[3 * static_cast<std::size_t>(part.triangles[3 * t + 1])];
    const double* p2 = &part.coords[3 * static_cast<std::size_t>(part.triangles[3 * t + 2])];
    const korparam::KorParamTriangleFrame frame(p0, p1, p2);
    const double twice = frame.twiceArea, l1 = frame.edge;
    Reference& r = refs[t];
    // A triangle without a plane takes no part (area 0).
    if (!(twice > 1e-13 * l1 * l1) || !(l1 > 0.0)) {
      r = Reference{{{0.0, 0.0}, {0.0, 0.0}}, 0.0};
      continue;
    }
    const double q11 = l1, q12 = frame.x2, q22 = frame.y2;
    r.inverse[0][0] = 1.0 / q11;
    r.inverse[0][1] = -q12 / (q11 * q22);
    r.inverse[1][0] = 0.0;
    r.inverse[1][1] = 1.0 / q22;
    r.area = 0.5 * twice;
  }
  return refs;
}

using Kind = KorParamRelaxation::Energy;

constexpr double kHeldBackTolerance = 1e-4;

class DistortionEnergy {
 public:
  DistortionEnergy(const Component& part, const std::vector<Reference>& refs, Kind kind, double exponent)
      : part_(part), refs_(refs), mips_(kind == Kind::Mips), exponent_(exponent) {}

  // The least value per unit of area (at an isometry, or a similarity for MIPS).
  double Floor() const { return std::pow(mips_ ? 2.0 : 4.0, exponent_); }

  // A triangle's value per unit of area raised to the exponent, and the
  // factor its derivative gains from the power.
  double Powered(double density) const { return exponent_ == 1.0 ? density : std::pow(density, exponent_); }
  double PowerSlope(double density) const {
    return exponent_ == 1.0 ? 1.0 : exponent_ * std::pow(density, exponent_ - 1.0);
  }

  // Energy at uv, each triangle's map kept for Gradient; with `densest`
  // non-null also the largest value per unit of area of any one triangle.
  // Both infinite when a taking-part triangle is flipped or degenerate. Only
  // the vertices of the part's triangles are read.
  double Measure(const std::vector<double>& uv, double* densest = nullptr) {
    maps_.resize(refs_.size());
    double total = 0.0, largest = 0.0;
    if (densest) *densest = HUGE_VAL;
    for (std::size_t t = 0; t < refs_.size(); ++t) {
      const Reference& r = refs_[t];
      if (r.area == 0.0) continue;
      TriangleMap& m = maps_[t];
      if (!MapOn(uv, t, m)) return HUGE_VAL;
      total += r.area * Powered(m.density);
      largest = std::max(largest, m.density);
    }
    if (densest) *densest = largest;
    return total;
  }

  // The energy's gradient (2 per vertex, `size` values, zero beyond the
  // part's vertices) at the flattening last measured, which must have had a
  // finite energy.
  void Gradient(std::size_t size, std::vector<double>& gradient) const {
    gradient.assign(size, 0.0);
    for (std::size_t t = 0; t < refs_.size(); ++t) {
      const Reference& r = refs_[t];
      if (r.area == 0.0) continue;
      const TriangleMap& m = maps_[t];
      const int* c = &part_.triangles[3 * t];
      const double(&j)[2][2] = m.j;
      const double det = m.det, frobenius = m.frobenius;
      const double inverseDet2 = 1.0 / (det * det);
      const double weight = r.area * PowerSlope(m.density);
      // Symmetric Dirichlet: dE/dJ = A (2 J (1 + det^-2) - 2 |J|^2 det^-3 cof(J));
      // MIPS: A (2 J / det - |J|^2 det^-2 cof(J)); then through J = W Q^-1.
      const double cof[2][2] = {{j[1][1], -j[1][0]}, {-j[0][1], j[0][0]}};
      double dj[2][2];
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
          dj[a][b] =
              mips_ ? weight * (2.0 * j[a][b] / det - frobenius * inverseDet2 * cof[a][b])
                    : weight * (2.0 * j[a][b] * (1.0 + inverseDet2) - 2.0 * frobenius * inverseDet2 / det * cof[a][b]);
      for (int a = 0; a < 2; ++a) {
        const double g1 = dj[a][0] * r.inverse[0][0] + dj[a][1] * r.inverse[0][1];
        const double g2 = dj[a][0] * r.inverse[1][0] + dj[a][1] * r.inverse[1][1];
        gradient[2 * c[1] + a] += g1;
        gradient[2 * c[2] + a] += g2;
        gradient[2 * c[0] + a] -= g1 + g2;
      }
    }
  }

  // Measure, then where finite the gradient into `gradient` (2 per vertex of uv).
  double Evaluate(const std::vector<double>& uv, std::vector<double>& gradient, double* densest) {
    const double value = Measure(uv, densest);
    if (std::isfinite(value)) Gradient(uv.size(), gradient);
    return value;
  }

 private:
  // The map on one triangle: its Jacobian J, det J, |J|^2 and its value per
  // unit of area.
  struct TriangleMap {
    double j[2][2];
    double det;
    double frobenius;
    double density;
  };

  // The map on triangle t (one taking part); false when it is flipped or
  // degenerate there.
  bool MapOn(const std::vector<double>& uv, std::size_t t, TriangleMap& m) const {
    m.det = Jacobian(uv, &part_.triangles[3 * t], refs_[t], m.j);
    if (!(m.det > 0.0)) return false;
    const double(&j)[2][2] = m.j;
    m.frobenius = j[0][0] * j[0][0] + j[0][1] * j[0][1] + j[1][0] * j[1][0] + j[1][1] * j[1][1];
    m.density = mips_ ? m.frobenius / m.det : m.frobenius * (1.0 + 1.0 / (m.det * m.det));
    return true;
  }

  // The map's Jacobian on the triangle with corners c, in its own plane:
  // J = W Q^-1 with W the (u, v) edge matrix. Returns det J.
  static double Jacobian(const std::vector<double>& uv, const int* c, const Reference& r, double j[2][2]) {
    const double w[2][2] = {{uv[2 * c[1]] - uv[2 * c[0]], uv[2 * c[2]] - uv[2 * c[0]]},
                            {uv[2 * c[1] + 1] - uv[2 * c[0] + 1], uv[2 * c[2] + 1] - uv[2 * c[0] + 1]}};
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b) j[a][b] = w[a][0] * r.inverse[0][b] + w[a][1] * r.inverse[1][b];
    return j[0][0] * j[1][1] - j[0][1] * j[1][0];
  }

  const Component& part_;
  const std::vector<Reference>& refs_;
  bool mips_;
  double exponent_;
  std::vector<TriangleMap> maps_;  // per triangle, of the last flattening measured
};

// The largest step along `direction` before some triangle's area reaches
// zero (the smallest positive root of each triangle's area, a quadratic).
double StepToFirstFlip(const std::vector<int>& triangles, const std::vector<double>& uv,
                       const std::vector<double>& direction) {
  double limit = HUGE_VAL;
  for (std::size_t t = 0; t < triangles.size(); t += 3) {
    const int* c = &triangles[t];
    const double x1 = uv[2 * c[1]] - uv[2 * c[0]], y1 = uv[2 * c[1] + 1] - uv[2 * c[0] + 1];
    const double x2 = uv[2 * c[2]] - uv[2 * c[0]], y2 = uv[2 * c[2] + 1] - uv[2 * c[0] + 1];
    const double dx1 = direction[2 * c[1]] - direction[2 * c[0]],
                 dy1 = direction[2 * c[1] + 1] - direction[2 * c[0] + 1];
    const double dx2 = direction[2 * c[2]] - direction[2 * c[0]],
                 dy2 = direction[2 * c[2] + 1] - direction[2 * c[0] + 1];
    // area(t) = a t^2 + b t + c0, with c0 > 0
    const double a = dx1 * dy2 - dy1 * dx2;
    const double b = x1 * dy2 + dx1 * y2 - y1 * dx2 - dy1 * x2;
    const double c0 = x1 * y2 - y1 * x2;
    double root = HUGE_VAL;
    if (std::fabs(a) < 1e-300) {
      if (b < 0.0) root = -c0 / b;
    } else {
      const double disc = b * b - 4.0 * a * c0;
      if (disc >= 0.0) {
        const double s = std::sqrt(disc);
        const double q = -0.5 * (b + (b >= 0.0 ? s : -s));
        for (double r : {q / a, c0 / q})
          if (r > 0.0) root = std::min(root, r);
      }
    }
    limit = std::min(limit, root);
  }
  return limit;
}

// Each hole of the flattening filled by a fan of triangles to a vertex at
// its centre, where that fan is valid: steps that cannot flip these either
// keep the hole's region free of the rest of the chart, so holes never run
// into other boundaries. `uv` gains the centres (after the real vertices);
// the result is the fans' triangles, 3 indices each.
std::vector<int> HoleFans(const Component& part, std::vector<double>& uv) {
  std::vector<int> fans;
  if (part.boundaryLoops.size() < 2) return fans;
  // The outer loop encloses the most area.
  const auto loopArea = [&](const std::vector<int>& loop) {
    double twice = 0.0;
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const std::size_t a = static_cast<std::size_t>(loop[k]),
                        b = static_cast<std::size_t>(loop[(k + 1) % loop.size()]);
      twice += uv[2 * a] * uv[2 * b + 1] - uv[2 * b] * uv[2 * a + 1];
    }
    return 0.5 * twice;
  };
  std::size_t outer = 0;
  for (std::size_t l = 1; l < part.boundaryLoops.size(); ++l)
    if (std::fabs(loopArea(part.boundaryLoops[l])) > std::fabs(loopArea(part.boundaryLoops[outer]))) outer = l;
  for (std::size_t l = 0; l < part.boundaryLoops.size(); ++l) {
    const std::vector<int>& loop = part.boundaryLoops[l];
    if (l == outer || loop.size() < 3) continue;
    double centre[2] = {0.0, 0.0};
    for (int v : loop)
      for (int d = 0; d < 2; ++d)
        centre[d] += uv[2 * static_cast<std::size_t>(v) + d] / static_cast<double>(loop.size());
    const bool reversed = loopArea(loop) < 0.0;
    const int c = static_cast<int>(uv.size() / 2);
    std::vector<int> fan;
    bool valid = true;
    for (std::size_t k = 0; k < loop.size() && valid; ++k) {
      int a = loop[k], b = loop[(k + 1) % loop.size()];
      if (reversed) std::swap(a, b);
      const double* pa = &uv[2 * static_cast<std::size_t>(a)];
      const double* pb = &uv[2 * static_cast<std::size_t>(b)];
      valid = (pa[0] - centre[0]) * (pb[1] - centre[1]) - (pa[1] - centre[1]) * (pb[0] - centre[0]) > 0.0;
      fan.insert(fan.end(), {a, b, c});
    }
    if (!valid) continue;
    uv.insert(uv.end(), {centre[0], centre[1]});
    fans.insert(fans.end(), fan.begin(), fan.end());
  }
  return fans;
}

// One step's preconditioner, a Laplacian reweighted per triangle (after
// scalable locally injective maps): the triangle's hat-function stiffness
// times the mean of the energy's weights along its Jacobian's singular
// directions, f'(sigma) / (2 (sigma - target)), with the closest rotation
// as the target for symmetric Dirichlet and the closest similarity for
// MIPS. Taking the mean instead of the 2 x 2 weight keeps u and v apart: one
// factorization of the vertices' count for both. The holes' fans add their
// own stiffness at their present shape, so their centres follow the holes.
// The matrix is the lower triangle, over the real vertices and then the
// fans' centres. Its pattern is laid once: each renewal only writes values,
// and the solver sees one pattern throughout.
class ReweightedLaplacian {
 public:
  ReweightedLaplacian(const Component& part, const std::vector<Reference>& refs, const std::vector<int>& fans,
                      int unknowns)
      : part_(part), refs_(refs), fans_(fans) {
    std::vector<Eigen::Triplet<double>> entries;
    const auto addTriangle = [&](const int* c) {
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
          if (c[i] >= c[k]) entries.emplace_back(c[i], c[k], 0.0);
      first_.push_back(static_cast<int>(entries.size()));
    };
    first_.push_back(0);
    for (std::size_t t = 0; t < refs.size(); ++t)
      if (refs[t].area != 0.0) addTriangle(&part.triangles[3 * t]);
    for (std::size_t t = 0; t < fans.size(); t += 3) addTriangle(&fans[t]);
    for (int i = 0; i < unknowns; ++i) entries.emplace_back(i, i, 0.0);
    lower_.resize(unknowns, unknowns);
    lower_.setFromTriplets(entries.begin(), entries.end());
    lower_.makeCompressed();
    // Where each entry lands among the matrix's values.
    slots_.reserve(entries.size());
    const int* outer = lower_.outerIndexPtr();
    const int* inner = lower_.innerIndexPtr();
    for (const Eigen::Triplet<double>& e : entries) {
      const int* found = std::lower_bound(inner + outer[e.col()], inner + outer[e.col() + 1], e.row());
      slots_.push_back(static_cast<int>(found - inner));
    }
  }

  // The matrix with the weights at uv. Entries are summed in a fixed order
  // (triangles, fans, then the diagonal), so the values do not depend on
  // the pattern's layout.
  const KorParamLinearSolver::Matrix& Assemble(const DistortionEnergy& energy, Kind kind,
                                               const std::vector<double>& uv) {
    double* values = lower_.valuePtr();
    std::fill(values, values + lower_.nonZeros(), 0.0);
    double trace = 0.0;
    std::size_t contributors = 0;
    const auto addTriangle = [&](std::size_t contributor, const int* c, const double(&g)[3][2], double weight) {
      int slot = first_[contributor];
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
          if (c[i] < c[k]) continue;
          const double value = weight * (g[i][0] * g[k][0] + g[i][1] * g[k][1]);
          values[slots_[static_cast<std::size_t>(slot++)]] += value;
          if (i == k) trace += value;
        }
    };
    for (std::size_t t = 0; t < refs_.size(); ++t) {
      const Reference& r = refs_[t];
      if (r.area == 0.0) continue;
      const int* c = &part_.triangles[3 * t];
      const std::size_t own = contributors++;
      // Gradients of the corners' hat functions: rows of [-1 -1; 1 0; 0 1] Q^-1.
      double g[3][2];
      for (int k = 0; k < 2; ++k) {
        g[1][k] = r.inverse[0][k];
        g[2][k] = r.inverse[1][k];
        g[0][k] = -g[1][k] - g[2][k];
      }
      double j[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
      for (int i = 0; i < 3; ++i)
        for (int a = 0; a < 2; ++a)
          for (int k = 0; k < 2; ++k) j[a][k] += uv[2 * static_cast<std::size_t>(c[i]) + a] * g[i][k];
      // 2 x 2 singular values in closed form: J = similarity (e, h) + anti-similarity (f, s).
      const double e = 0.5 * (j[0][0] + j[1][1]), f = 0.5 * (j[0][0] - j[1][1]);
      const double s = 0.5 * (j[1][0] + j[0][1]), h = 0.5 * (j[1][0] - j[0][1]);
      const double q = std::sqrt(e * e + h * h), p = std::sqrt(f * f + s * s);
      const double sigma[2] = {q + p, q - p};
      if (!(sigma[1] > 0.0)) continue;
      const double density = kind == Kind::Mips ? sigma[0] / sigma[1] + sigma[1] / sigma[0]
                                                : (sigma[0] * sigma[0] + sigma[1] * sigma[1]) *
                                                      (1.0 + 1.0 / (sigma[0] * sigma[0] * sigma[1] * sigma[1]));
      // (sigma + 1)(sigma^2 + 1) / sigma^3 for the one, (sigma1 + sigma2) /
      // (sigma_k sigma1 sigma2) for the other.
      double weight = 0.0;
      for (int k = 0; k < 2; ++k)
        weight += 0.5 * (kind == Kind::Mips ? (sigma[0] + sigma[1]) / (sigma[k] * sigma[0] * sigma[1])
                                            : (sigma[k] + 1.0) * (sigma[k] * sigma[k] + 1.0) / std::pow(sigma[k], 3));
      addTriangle(own, c, g, 2.0 * r.area * weight * energy.PowerSlope(density));
    }
    for (std::size_t t = 0; t < fans_.size(); t += 3) {
      const int* c = &fans_[t];
      const std::size_t own = contributors++;
      const double x1 = uv[2 * c[1]] - uv[2 * c[0]], y1 = uv[2 * c[1] + 1] - uv[2 * c[0] + 1];
      const double x2 = uv[2 * c[2]] - uv[2 * c[0]], y2 = uv[2 * c[2] + 1] - uv[2 * c[0] + 1];
      const double twice = x1 * y2 - y1 * x2;
      if (!(twice > 0.0)) continue;
      const double g[3][2] = {
          {(y1 - y2) / twice, (x2 - x1) / twice}, {y2 / twice, -x2 / twice}, {-y1 / twice, x1 / twice}};
      addTriangle(own, c, g, 0.5 * twice);
    }
    // The boundary is free: a small multiple of the identity keeps the matrix
    // definite (translations cost nothing otherwise).
    const int n = static_cast<int>(lower_.rows());
    const double pull = 1e-8 * trace / std::max(1, n) + 1e-300;
    const std::size_t diagonal = static_cast<std::size_t>(first_.back());
    for (int i = 0; i < n; ++i) values[slots_[diagonal + static_cast<std::size_t>(i)]] += pull;
    return lower_;
  }

 private:
  const Component& part_;
  const std::vector<Reference>& refs_;
  const std::vector<int>& fans_;
  KorParamLinearSolver::Matrix lower_;
  // Per triangle that takes part and then per fan triangle, where its
  // entries start in slots_ (the diagonal's after the last).
  std::vector<int> first_;
  std::vector<int> slots_;
};

// The energy's two halves, sum of area * |J|^2 and of area * |J^-1|^2;
// scaling the flattening by s weighs them by s^2 and s^-2.
std::pair<double, double> EnergyHalves(const Component& part, const std::vector<Reference>& refs,
                                       const std::vector<double>& uv) {
  double direct = 0.0, inverse = 0.0;
  for (std::size_t t = 0; t < refs.size(); ++t) {
    const Reference& r = refs[t];
    if (r.area == 0.0) continue;
    const int* c = &part.triangles[3 * t];
    const double w[2][2] = {{uv[2 * c[1]] - uv[2 * c[0]], uv[2 * c[2]] - uv[2 * c[0]]},
                            {uv[2 * c[1] + 1] - uv[2 * c[0] + 1], uv[2 * c[2] + 1] - uv[2 * c[0] + 1]}};
    double j[2][2];
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b) j[a][b] = w[a][0] * r.inverse[0][b] + w[a][1] * r.inverse[1][b];
    const double det = j[0][0] * j[1][1] - j[0][1] * j[1][0];
    const double frobenius = j[0][0] * j[0][0] + j[0][1] * j[0][1] + j[1][0] * j[1][0] + j[1][1] * j[1][1];
    direct += r.area * frobenius;
    inverse += r.area * frobenius / (det * det);
  }
  return {direct, inverse};
}

}  // namespace

KorParamRelaxation::Measured KorParamRelaxation::Measure(const KorParamMesh::Component& part,
                                                         const std::vector<double>& uv, Energy kind) {
  const std::vector<Reference> refs = References(part);
  DistortionEnergy energy(part, refs, kind, 1.0);
  Measured measured;
  measured.energy = energy.Measure(uv, &measured.densest);
  return measured;
}

KorParamRelaxation::KorParamRelaxation(const KorParamMesh::Component& part, const std::vector<double>& uv,
                                       int iterations)
    : KorParamRelaxation(part, uv, Options{iterations}) {}

KorParamRelaxation::KorParamRelaxation(const KorParamMesh::Component& part, const std::vector<double>& uv,
                                       const Options& options)
    : uv_(uv) {
  const int iterations = options.iterations;
  const std::vector<Reference> refs = References(part);
  DistortionEnergy energy(part, refs, options.energy, options.exponent);
  std::vector<double> gradient;
  double densest = 0.0;
  double current = energy.Evaluate(uv_, gradient, &densest);
  initialEnergy_ = finalEnergy_ = current;
  finalDensest_ = densest;
  double totalArea = 0.0;
  for (const Reference& r : refs) totalArea += r.area;
  if (!std::isfinite(current) || iterations <= 0 || !(totalArea > 0.0)) return;

  // First the best uniform scale, in closed form: it alone can take most of
  // the energy of a start in other units (the embedding's unit circle).
  if (options.energy == Kind::SymmetricDirichlet) {
    const auto [direct, inverse] = EnergyHalves(part, refs, uv_);
    const double scale = std::sqrt(std::sqrt(inverse / direct));
    if (std::isfinite(scale) && scale > 0.0) {
      std::vector<double> scaled = uv_;
      for (double& x : scaled) x *= scale;
      const double next = energy.Evaluate(scaled, gradient, &densest);
      if (next < current) {
        uv_.swap(scaled);
        current = next;
      } else {
        current = energy.Evaluate(uv_, gradient, &densest);
      }
    }
  }
  finalEnergy_ = current;
  finalDensest_ = densest;
  if (current <= options.skipAtOrBelow * totalArea && densest <= options.skipDensestAtOrBelow) return;

  // The holes' fans ride along as extra unknowns after the real ones.
  std::vector<double> extended = uv_;
  const std::vector<int> fans = HoleFans(part, extended);
  std::vector<int> allTriangles = part.triangles;
  allTriangles.insert(allTriangles.end(), fans.begin(), fans.end());
  const std::size_t real = uv_.size();
  Eigen::MatrixXd solution;
  std::vector<double> direction(extended.size()), trial(extended.size());
  // One solver for all steps: the pattern stays, only the values change.
  constexpr int kStepsPerFactorization = 5;
  const int unknowns = static_cast<int>(extended.size() / 2);
  ReweightedLaplacian laplacian(part, refs, fans, unknowns);
  auto solver = KorParamLinearSolver::Create(KorParamLinearSolver::Method::Automatic, unknowns);
  Eigen::MatrixXd descent = Eigen::MatrixXd::Zero(unknowns, 2);
  // A start whose boundary proves it free of overlaps stays so while its
  // boundary does; the triangles' own test, far dearer, serves only a start
  // whose boundary touches itself.
  const KorParamValidity::Overlaps overlaps =
      KorParamValidity(uv_, part.triangles, &part.boundaryLoops).ProvedByBoundary()
          ? KorParamValidity::Overlaps::BoundaryOnly
          : KorParamValidity::Overlaps::BoundaryThenTriangles;
  // Steps since the last factorization; a stale one that stalls is renewed
  // before the iteration counts as converged.
  int age = kStepsPerFactorization;
  // `extended` holds uv_ and the fans' centres throughout.
  for (int step = 0; step < iterations; ++step) {
    // The weights change slowly: any positive definite preconditioner gives
    // a descent direction, so a factorization serves a few steps.
    if (age >= kStepsPerFactorization) {
      if (!solver->Factorize(laplacian.Assemble(energy, options.energy, extended))) break;
      age = 0;
    }
    const bool fresh = age++ == 0;
    // The fans' centres carry no energy: they move only with the holes.
    for (std::size_t i = 0; i < real; ++i)
      descent(static_cast<Eigen::Index>(i / 2), static_cast<Eigen::Index>(i % 2)) = -gradient[i];
    if (!solver->Solve(descent, solution)) break;
    double slope = 0.0;
    for (std::size_t i = 0; i < extended.size(); ++i) {
      direction[i] = solution(static_cast<Eigen::Index>(i / 2), static_cast<Eigen::Index>(i % 2));
      if (i < real) slope += direction[i] * gradient[i];
    }
    if (!(slope < 0.0)) break;
    // No step reaches a flip, of the chart's triangles or of the fans; one
    // that makes the boundary run into itself is shortened like one that
    // gains too little.
    double t = std::min(1.0, 0.9 * StepToFirstFlip(allTriangles, extended, direction));
    // A step held back by a triangle about to flip gains little without
    // being near the minimum: it converges only at the tightest tolerance.
    const double tolerance = t < 1.0 ? std::min(options.tolerance, kHeldBackTolerance) : options.tolerance;
    bool moved = false;
    double next = current, nextDensest = densest;
    for (int tries = 0; tries < 40 && t > 1e-14; ++tries, t *= 0.5) {
      for (std::size_t i = 0; i < extended.size(); ++i) trial[i] = extended[i] + t * direction[i];
      next = energy.Measure(trial, &nextDensest);
      if (!(next <= current + 1e-4 * t * slope)) continue;
      if (!KorParamValidity(trial, part.triangles, &part.boundaryLoops, overlaps).IsValid()) continue;
      moved = true;
      break;
    }
    if (!moved) {
      if (fresh) break;
      age = kStepsPerFactorization;
      continue;
    }
    std::copy(trial.begin(), trial.begin() + static_cast<std::ptrdiff_t>(real), uv_.begin());
    extended.swap(trial);
    // The trial taken was the last measured.
    energy.Gradient(real, gradient);
    const double previous = current;
    current = next;
    densest = nextDensest;
    ++steps_;
    if (options.stopDensestAtOrBelow > 0.0 && densest <= options.stopDensestAtOrBelow) break;
    // A step cut short says the weights moved far from the factorization's.
    if (t < 0.5 && options.renewWhenCutShort) age = kStepsPerFactorization;
    // Converged when a step takes off less than a small share of what lies
    // above the energy's least value.
    if (previous - current < tolerance * (previous - energy.Floor() * totalArea)) {
      if (fresh) break;
      age = kStepsPerFactorization;
    }
  }
  finalEnergy_ = current;
  finalDensest_ = densest;
}
