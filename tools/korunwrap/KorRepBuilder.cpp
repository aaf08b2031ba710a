/*
 * Carries face geometry from the models into GPs for the unwrap and brings the resulting
 * coordinates back. The constructor flattens the faces of the models into one list, makes the GPs
 * in parallel, and deals them out again to one rep per model. ReadBack runs after the unwrap and
 * finds each GP by model and face number, so the models must keep their faces and order in
 * between.
 */
#include "tools/korunwrap/KorRepBuilder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <thread>

#include "platform/vis/Kor3DPlanarFaceGP.h"
#include "tools/io/KorHelperThreads.h"

namespace {

KorRef<Kor3DFaceGP> MakeGP(const KorModelFace& face, double scale) {
  Kor3DFaceGP::Geometry geometry;
  // The module receives floats, whose grid far from the origin is coarser
  // than a face's detail.
  const std::array<double, 3> centre = face.BoxCentre();
  geometry.vertices.resize(face.positions.size());
  // The subtraction is done in double, before narrowing. Near 100000 floats lie about 0.008 apart,
  // so a detail of 0.001 would be lost there but survives once the centre is taken off. k % 3
  // picks the axis.
  for (std::size_t k = 0; k < face.positions.size(); ++k)
    geometry.vertices[k] = static_cast<float>((face.positions[k] - centre[k % 3]) * scale);
  // Moving and scaling evenly by a positive factor leaves directions as they are, so the normals
  // need no change.
  geometry.normals = face.normals;
  geometry.triangles = face.triangles;
  if (face.planar) return KorRef<Kor3DFaceGP>::Adopt(new Kor3DPlanarFaceGP(std::move(geometry)));
  return KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(std::move(geometry)));
}

// Each face's GP in its own slot, faces taken by whichever thread is free;
// the first failure in face order goes on once every thread has stopped.
std::vector<KorRef<Kor3DFaceGP>> MakeGPs(const std::vector<const KorModelFace*>& faces, double scale, int threads) {
  std::vector<KorRef<Kor3DFaceGP>> gps(faces.size());
  std::vector<std::exception_ptr> failures(faces.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // fetch_add hands each index to one thread, so the slots need no lock.
    for (std::size_t k = next.fetch_add(1); k < faces.size(); k = next.fetch_add(1)) {
      try {
        gps[k] = MakeGP(*faces[k], scale);
      } catch (...) {
        // Kept by face number, so the failure reported does not depend on which thread came first.
        failures[k] = std::current_exception();
      }
    }
  };
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  const std::size_t wanted =
      threads > 0 ? static_cast<std::size_t>(threads) : std::max(1u, std::thread::hardware_concurrency());
  // A thread earns its start only with a few hundred faces to make.
  const std::size_t count = std::min(wanted, faces.size() / 256 + 1);
  KorRunWithHelperThreads(count, work);
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return gps;
}

}  // namespace

KorRepBuilder::KorRepBuilder(const std::vector<KorModel*>& models, double scale, int threads) : models_(models) {
  std::vector<const KorModelFace*> faces;
  for (const KorModel* model : models_)
    for (const KorModelFace& face : model->faces) faces.push_back(&face);
  const std::vector<KorRef<Kor3DFaceGP>> made = MakeGPs(faces, scale, threads);
  // Start of the current model's range in made: models with 2 and 3 faces take 0 to 1 and 2 to 4.
  // This relies on both loops visiting the models in the same order.
  std::size_t next = 0;
  for (KorModel* model : models_) {
    auto rep = std::make_unique<KorSurfacicRep>();
    rep->SetName(model->stem);
    std::vector<KorRef<Kor3DFaceGP>> gps(made.begin() + static_cast<std::ptrdiff_t>(next),
                                         made.begin() + static_cast<std::ptrdiff_t>(next + model->faces.size()));
    next += model->faces.size();
    for (const KorRef<Kor3DFaceGP>& gp : gps) rep->AddGP(gp.get());
    gps_.push_back(std::move(gps));
    // The list gets the rep's address, which stays valid when reps_ grows because the rep itself
    // is on the heap.
    list_.Append(rep.get());
    reps_.push_back(std::move(rep));
  }
}

void KorRepBuilder::ReadBack() const {
  for (std::size_t m = 0; m < models_.size(); ++m) {
    KorModel& model = *models_[m];
    for (std::size_t f = 0; f < model.faces.size(); ++f) {
      KorModelFace& face = model.faces[f];
      const Kor3DFaceGP& gp = *gps_[m][f];
      const std::vector<float>& coords = gp.GetTextureCoordinates();
      const auto vertices = static_cast<std::size_t>(face.VertexCount());
      // Coordinates come as three floats per vertex, of which the first two are kept.
      if (gp.GetTextureDimension() != 3 || coords.size() != 3 * vertices)
        throw std::runtime_error(model.path + ": " + face.name + " received no texture coordinates");
      face.uvs.resize(2 * vertices);
      for (std::size_t v = 0; v < vertices; ++v) {
        if (!std::isfinite(coords[3 * v]) || !std::isfinite(coords[3 * v + 1]))
          throw std::runtime_error(model.path + ": " + face.name + " received texture coordinates that are not finite");
        face.uvs[2 * v] = coords[3 * v];
        face.uvs[2 * v + 1] = coords[3 * v + 1];
      }
    }
  }
}
