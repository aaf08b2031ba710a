#pragma once

// A chart whose local coordinates are given outright, over a face GP that
// receives what the chart's writing hands it: the path every write of the
// module takes, with a chart the test controls to the bit.

#include <cstddef>
#include <utility>
#include <vector>

#include "charts/KorVisChart.h"
#include "platform/system/KorResult.h"
#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/KorRef.h"

namespace korvis_test {

class FaceBackedChart : public KorVisChart {
 public:
  // local: x, y per vertex; triangles: 3 vertex numbers each, counted from
  // 0. The face's vertices are the local coordinates at z = 0.
  FaceBackedChart(std::vector<float> local, const std::vector<int>& triangles) : local_(std::move(local)) {
    Kor3DFaceGP::Geometry geometry;
    for (std::size_t i = 0; i + 1 < local_.size(); i += 2) {
      geometry.vertices.insert(geometry.vertices.end(), {local_[i], local_[i + 1], 0.0f});
      geometry.normals.insert(geometry.normals.end(), {0.0f, 0.0f, 1.0f});
    }
    geometry.triangles = triangles;
    face_ = KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(geometry));
  }

  // Moves vertex `index` in the chart alone (the face keeps its vertices).
  void SetLocal(int index, float x, float y) {
    local_[2 * static_cast<std::size_t>(index)] = x;
    local_[2 * static_cast<std::size_t>(index) + 1] = y;
  }

  float GetWidth() override { return 128.0f; }
  float GetHeight() override { return 128.0f; }
  float GetArea() override { return 128.0f * 128.0f; }
  int GetVertexCount() override { return static_cast<int>(local_.size() / 2); }
  HRESULT GetUV(int index, double* u, double* v) override {
    *u = local_[2 * static_cast<std::size_t>(index)];
    *v = local_[2 * static_cast<std::size_t>(index) + 1];
    return S_OK;
  }
  HRESULT SetOffset(float, float) override { return S_OK; }
  HRESULT GetOffset(float* u, float* v) override {
    *u = 0.0f;
    *v = 0.0f;
    return S_OK;
  }
  HRESULT SetTextureCoordinates(const float* coords) override { return SetFaceTextureCoordinates(face_.get(), coords); }

  // What the face holds: 3 floats per vertex, empty before any write.
  const std::vector<float>& Written() const { return face_->GetTextureCoordinates(); }

 private:
  std::vector<float> local_;
  KorRef<Kor3DFaceGP> face_;
};

}  // namespace korvis_test
