#include "platform/param/KorParamOperator.h"

#include <algorithm>
#include <utility>

namespace {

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

KorParamOperator::KorParamOperator(int* triangles, int* neighbours, double* coords, int triangleCount,
                                   int vertexCount, int mode)
    : triangles_(Copy(triangles, 3LL * std::max(triangleCount, 0))),
      neighbours_(Copy(neighbours, 3LL * std::max(triangleCount, 0))),
      coords_(Copy(coords, 3LL * std::max(vertexCount, 0))),
      triangleCount_(std::max(triangleCount, 0)),
      vertexCount_(std::max(vertexCount, 0)),
      mode_(mode) {}

KorParamOperator::~KorParamOperator() = default;

int KorParamOperator::Run(double* /*options*/) {
  // The flattening itself is being built; until then every face goes to the
  // planar projection.
  return 1;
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
