/*
 * Hands the unwrap one copy of each face that repeated instances share, and later spreads the
 * resulting uvs. The constructor checks whether copies are needed, builds them, and links each
 * original face to the one that stands for it. The unwrap must have filled the faces of Distinct()
 * before CopyBack runs. The links hold plain pointers, so the given models must stay alive with
 * their face lists unchanged until then.
 */
#include "tools/korunwrap/KorSharedInstances.h"

#include <map>
#include <tuple>

namespace {

bool AnyShared(const std::vector<KorModel*>& models) {
  for (const KorModel* model : models) {
    std::vector<int> placed(model->products.size(), 0);
    for (const KorProductNode& node : model->products)
      if (node.part >= 0 && ++placed[static_cast<std::size_t>(node.part)] > 1) return true;
  }
  return false;
}

}  // namespace

KorSharedInstances::KorSharedInstances(const std::vector<KorModel*>& models) {
  if (!AnyShared(models)) {
    // links_ stays empty here, so CopyBack does nothing and the unwrap writes straight into the
    // given models.
    distinct_ = models;
    return;
  }
  // Face numbers of the copies, kept until every copy is made (the
  // pointers into them only then stay put).
  std::vector<std::pair<KorModelFace*, std::pair<std::size_t, std::size_t>>> pending;
  copies_.reserve(models.size());
  for (KorModel* model : models) {
    KorModel& copy = copies_.emplace_back();
    copy.path = model->path;
    copy.stem = model->stem;
    std::map<std::pair<int, int>, std::size_t> firsts;  // (part, face in part) -> face of the copy
    for (KorModelFace& face : model->faces) {
      const int part = face.product >= 0 ? model->products[static_cast<std::size_t>(face.product)].part : -1;
      if (part >= 0) {
        const auto first = firsts.find({part, face.partFace});
        if (first != firsts.end() && copy.faces[first->second].triangles == face.triangles &&
            copy.faces[first->second].VertexCount() == face.VertexCount()) {
          pending.push_back({&face, {copies_.size() - 1, first->second}});
          continue;
        }
        // A face that differs from the first instance's gets its own copy, but the first stays the
        // reference for later instances.
        if (first == firsts.end()) firsts.emplace(std::make_pair(part, face.partFace), copy.faces.size());
      }
      pending.push_back({&face, {copies_.size() - 1, copy.faces.size()}});
      copy.faces.push_back(face);
    }
  }
  for (KorModel& copy : copies_) distinct_.push_back(&copy);
  for (const auto& [face, at] : pending) links_.push_back({face, &copies_[at.first].faces[at.second]});
}

void KorSharedInstances::CopyBack() const {
  for (const Link& link : links_) link.face->uvs = link.source->uvs;
}
