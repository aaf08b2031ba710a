#pragma once

#include <vector>

#include "platform/vis/Kor3DGP.h"

// A polyline (an edge of a model, say): not a face, so it gets no chart.
class Kor3DLineGP : public Kor3DGP {
 public:
  explicit Kor3DLineGP(std::vector<float> points) : points_(std::move(points)) {}

  static const KorMetaClass* MetaObject();
  const KorMetaClass* GetClassMeta() const override;

  // x, y, z per point.
  const std::vector<float>& GetPoints() const { return points_; }

 private:
  std::vector<float> points_;
};
