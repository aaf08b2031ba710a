#pragma once

#include <cstddef>
#include <vector>

#include "tools/io/KorModel.h"

// Instances that share their texture space (--instances share): every
// placed instance of one part uses that part's charts. The module is handed
// each distinct face once, the first instance's, and every other instance
// of it receives the same texture coordinates. A face no product tree
// places is distinct by itself, and so is an instance whose triangles are
// not its part's first instance's.
class KorSharedInstances {
 public:
  explicit KorSharedInstances(const std::vector<KorModel*>& models);
  KorSharedInstances(const KorSharedInstances&) = delete;
  KorSharedInstances& operator=(const KorSharedInstances&) = delete;

  // The models to unwrap: the given ones when no face is shared, else
  // copies that hold each distinct face once, in the models' order.
  const std::vector<KorModel*>& Distinct() const { return distinct_; }
  // Copies the distinct faces' uvs to every face they stand for.
  void CopyBack() const;

 private:
  // One face of the models and the face of the copies it takes its uvs from.
  struct Link {
    KorModelFace* face;
    const KorModelFace* source;
  };

  std::vector<KorModel> copies_;
  std::vector<KorModel*> distinct_;
  std::vector<Link> links_;
};
