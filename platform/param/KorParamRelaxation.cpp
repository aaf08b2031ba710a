#include "platform/param/KorParamRelaxation_internal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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

class Energy {
 public:
  Energy(const Component& part, const std::vector<Reference>& refs) : part_(part), refs_(refs) {}

  // Energy at uv; with `gradient` non-null also its gradient (2 per vertex).
  // Infinite when a taking-part triangle is flipped or degenerate.
  double Evaluate(const std::vector<double>& uv, std::vector<double>* gradient) const {
    if (gradient) gradient->assign(uv.size(), 0.0);
    double total = 0.0;
    for (std::size_t t = 0; t < refs_.size(); ++t) {
      const Reference& r = refs_[t];
      if (r.area == 0.0) continue;
      const int* c = &part_.triangles[3 * t];
      const double w[2][2] = {{uv[2 * c[1]] - uv[2 * c[0]], uv[2 * c[2]] - uv[2 * c[0]]},
                              {uv[2 * c[1] + 1] - uv[2 * c[0] + 1], uv[2 * c[2] + 1] - uv[2 * c[0] + 1]}};
      double j[2][2];
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) j[a][b] = w[a][0] * r.inverse[0][b] + w[a][1] * r.inverse[1][b];
      const double det = j[0][0] * j[1][1] - j[0][1] * j[1][0];
      if (!(det > 0.0)) return HUGE_VAL;
      const double frobenius = j[0][0] * j[0][0] + j[0][1] * j[0][1] + j[1][0] * j[1][0] + j[1][1] * j[1][1];
      const double inverseDet2 = 1.0 / (det * det);
      total += r.area * frobenius * (1.0 + inverseDet2);
      if (!gradient) continue;
      // dE/dJ = A (2 J (1 + det^-2) - 2 |J|^2 det^-3 cof(J)), then through J = W Q^-1.
      const double cof[2][2] = {{j[1][1], -j[1][0]}, {-j[0][1], j[0][0]}};
      double dj[2][2];
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
          dj[a][b] = r.area * (2.0 * j[a][b] * (1.0 + inverseDet2) - 2.0 * frobenius * inverseDet2 / det * cof[a][b]);
      for (int a = 0; a < 2; ++a) {
        const double g1 = dj[a][0] * r.inverse[0][0] + dj[a][1] * r.inverse[0][1];
        const double g2 = dj[a][0] * r.inverse[1][0] + dj[a][1] * r.inverse[1][1];
        (*gradient)[2 * c[1] + a] += g1;
        (*gradient)[2 * c[2] + a] += g2;
        (*gradient)[2 * c[0] + a] -= g1 + g2;
      }
    }
    return total;
  }

 private:
  const Component& part_;
  const std::vector<Reference>& refs_;
};

// The largest step along `direction` before some triangle's area reaches
// zero (the smallest positive root of each triangle's area, a quadratic).
double StepToFirstFlip(const Component& part, const std::vector<double>& uv, const std::vector<double>& direction) {
  double limit = HUGE_VAL;
  for (std::size_t t = 0; t < part.triangles.size(); t += 3) {
    const int* c = &part.triangles[t];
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

// Uniform graph Laplacian of the component, plus a small multiple of the
// identity (the boundary is free, so translations cost nothing otherwise).
KorParamLinearSolver::Matrix Laplacian(const Component& part) {
  std::vector<Eigen::Triplet<double>> entries;
  entries.reserve(part.triangles.size() * 3 + part.vertices.size());
  for (std::size_t t = 0; t < part.triangles.size(); t += 3)
    for (int k = 0; k < 3; ++k) {
      const int a = part.triangles[t + k], b = part.triangles[t + (k + 1) % 3];
      // Each interior edge is met twice, a boundary edge once: weight 1/2 per meeting.
      entries.emplace_back(a, a, 0.5);
      entries.emplace_back(b, b, 0.5);
      entries.emplace_back(std::max(a, b), std::min(a, b), -0.5);
    }
  for (int v = 0; v < part.VertexCount(); ++v) entries.emplace_back(v, v, 1e-6);
  KorParamLinearSolver::Matrix m(part.VertexCount(), part.VertexCount());
  m.setFromTriplets(entries.begin(), entries.end());
  return m;
}

}  // namespace

KorParamRelaxation::KorParamRelaxation(const KorParamMesh::Component& part, const std::vector<double>& uv,
                                       int iterations)
    : uv_(uv) {
  const std::vector<Reference> refs = References(part);
  const Energy energy(part, refs);
  std::vector<double> gradient;
  double current = energy.Evaluate(uv_, &gradient);
  initialEnergy_ = finalEnergy_ = current;
  if (!std::isfinite(current) || iterations <= 0) return;

  // The Laplacian's scale sets the step's: about the energy's curvature near an isometry.
  double totalArea = 0.0;
  for (const Reference& r : refs) totalArea += r.area;
  const double n = static_cast<double>(part.VertexCount());
  auto solver = KorParamLinearSolver::Create(KorParamLinearSolver::Method::Automatic, part.VertexCount());
  if (!solver->Factorize(Laplacian(part))) return;

  Eigen::MatrixXd rhs(part.VertexCount(), 2), solution;
  std::vector<double> direction(uv_.size()), trial(uv_.size());
  // Steps cannot flip a triangle, but a free boundary may run into itself:
  // the flattening is checked every few steps and taken back to the last
  // valid one when it has.
  constexpr int kCheckEvery = 8;
  std::vector<double> lastValid = uv_;
  double lastValidEnergy = current;
  bool checked = true;
  for (int step = 0; step < iterations; ++step) {
    for (int v = 0; v < part.VertexCount(); ++v)
      for (int d = 0; d < 2; ++d) rhs(v, d) = -gradient[2 * v + d];
    if (!solver->Solve(rhs, solution)) break;
    double slope = 0.0;
    for (int v = 0; v < part.VertexCount(); ++v)
      for (int d = 0; d < 2; ++d) {
        direction[2 * v + d] = solution(v, d) * n / (8.0 * totalArea + 1e-300);
        slope += direction[2 * v + d] * gradient[2 * v + d];
      }
    if (!(slope < 0.0)) break;
    double t = std::min(1.0, 0.8 * StepToFirstFlip(part, uv_, direction));
    bool moved = false;
    for (int tries = 0; tries < 30 && t > 1e-12; ++tries, t *= 0.5) {
      for (std::size_t i = 0; i < uv_.size(); ++i) trial[i] = uv_[i] + t * direction[i];
      const double next = energy.Evaluate(trial, nullptr);
      if (!(next <= current + 1e-4 * t * slope)) continue;
      moved = true;
      break;
    }
    if (!moved) break;
    uv_.swap(trial);
    const double previous = current;
    current = energy.Evaluate(uv_, &gradient);
    ++steps_;
    checked = false;
    if (steps_ % kCheckEvery == 0) {
      if (!KorParamValidity(uv_, part.triangles, &part.boundaryLoops).IsValid()) break;
      lastValid = uv_;
      lastValidEnergy = current;
      checked = true;
    }
    if (previous - current < 1e-5 * previous) break;
  }
  if (!checked && KorParamValidity(uv_, part.triangles, &part.boundaryLoops).IsValid()) {
    lastValid = uv_;
    lastValidEnergy = current;
  }
  uv_.swap(lastValid);
  finalEnergy_ = lastValidEnergy;
}
