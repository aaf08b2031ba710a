#include "tools/korunwrap/KorRepBuilder.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include "platform/vis/Kor3DPlanarFaceGP.h"

namespace {

KorRef<Kor3DFaceGP> MakeGP(const KorModelFace& face, double scale) {
  Kor3DFaceGP::Geometry geometry;
  // The module receives floats, whose grid far from the origin is coarser
  // than a face's detail.
  const std::array<double, 3> centre = face.BoxCentre();
  geometry.vertices.resize(face.positions.size());
  for (std::size_t k = 0; k < face.positions.size(); ++k)
    geometry.vertices[k] = static_cast<float>((face.positions[k] - centre[k % 3]) * scale);
  geometry.normals = face.normals;
  geometry.triangles = face.triangles;
  if (face.planar) return KorRef<Kor3DFaceGP>::Adopt(new Kor3DPlanarFaceGP(std::move(geometry)));
  return KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(std::move(geometry)));
}

}  // namespace

KorRepBuilder::KorRepBuilder(const std::vector<KorModel*>& models, double scale) : models_(models) {
  for (KorModel* model : models_) {
    auto rep = std::make_unique<KorSurfacicRep>();
    rep->SetName(model->stem);
    std::vector<KorRef<Kor3DFaceGP>> gps;
    for (const KorModelFace& face : model->faces) {
      gps.push_back(MakeGP(face, scale));
      rep->AddGP(gps.back().get());
    }
    gps_.push_back(std::move(gps));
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
