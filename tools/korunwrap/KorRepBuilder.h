#pragma once

#include <memory>
#include <vector>

#include "platform/system/list.h"
#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/KorRef.h"
#include "platform/vis/KorSurfacicRep.h"
#include "tools/io/KorModel.h"

// The reps the module unwraps, made from models: one surfacic rep per model,
// one face GP per face (a planar face GP for a planar face), in the models'
// order. Holds a reference on every GP so that the coordinates can be read
// back after the unwrap.
class KorRepBuilder {
 public:
  // The GPs' vertices are the faces' positions, moved so that each face's
  // bounding box is centred on the origin, times `scale`: a face's chart
  // does not depend on where the face lies. The GPs are made on `threads`
  // threads (0: one per core), the same GPs for any count.
  explicit KorRepBuilder(const std::vector<KorModel*>& models, double scale = 1.0, int threads = 1);
  KorRepBuilder(const KorRepBuilder&) = delete;
  KorRepBuilder& operator=(const KorRepBuilder&) = delete;

  const list<Kor3DRep>& Reps() const { return list_; }

  // Copies every GP's (u, v) into its face's uvs. Throws std::runtime_error
  // naming the file and face when a GP holds no coordinates, or coordinates
  // that are not finite: such a face must never be written.
  void ReadBack() const;

 private:
  std::vector<KorModel*> models_;
  std::vector<std::unique_ptr<KorSurfacicRep>> reps_;
  std::vector<std::vector<KorRef<Kor3DFaceGP>>> gps_;
  list<Kor3DRep> list_;
};
