/*
 * Fits the plane in two passes over the points. The first averages the finite ones into the
 * centroid; the second sums the outer products of their offsets from it into a scatter matrix,
 * whose eigenvector of least eigenvalue becomes the normal. An early return keeps whatever origin
 * and normal are set by then.
 */
#include "platform/math/KorMathPlane.h"

#include <Eigen/Eigenvalues>
#include <cmath>
#include <cstddef>

namespace {

bool IsFinitePoint(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

}  // namespace

KorMathPlane::KorMathPlane(const float* xyz, int count) : origin(0.0, 0.0, 0.0), normal(0.0, 0.0, 1.0) {
  if (xyz == nullptr || count <= 0) return;
  Eigen::Vector3d sum = Eigen::Vector3d::Zero();
  std::size_t used = 0;
  for (int i = 0; i < count; ++i) {
    // Widened before multiplying, so that 3 * i cannot overflow int.
    const float* p = xyz + 3 * static_cast<std::size_t>(i);
    if (!IsFinitePoint(p)) continue;
    sum += Eigen::Vector3d(p[0], p[1], p[2]);
    ++used;
  }
  if (used == 0) return;
  const Eigen::Vector3d centroid = sum / static_cast<double>(used);
  origin = KorMathPoint(centroid.x(), centroid.y(), centroid.z());

  // Centred before squaring, so that the fit does not depend on where the
  // points lie or on their scale.
  Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
  for (int i = 0; i < count; ++i) {
    const float* p = xyz + 3 * static_cast<std::size_t>(i);
    if (!IsFinitePoint(p)) continue;
    const Eigen::Vector3d d = Eigen::Vector3d(p[0], p[1], p[2]) - centroid;
    scatter.noalias() += d * d.transpose();
  }
  // Zero when the used points coincide. Dividing by it keeps the eigenvectors and bounds the
  // entries by 1: (0, 0, 0) and (2, 0, 0) give an xx entry of 2, scaled to 1.
  const double largest = scatter.cwiseAbs().maxCoeff();
  if (!(largest > 0.0) || !std::isfinite(largest)) return;
  scatter /= largest;

  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(scatter);
  if (solver.info() != Eigen::Success) return;
  // Eigenvalues come in increasing order: the first vector is the normal.
  const Eigen::Vector3d n = solver.eigenvectors().col(0).normalized();
  if (!n.allFinite()) return;
  normal = KorMathVector(n.x(), n.y(), n.z());
}

KorMathPlane::~KorMathPlane() = default;
