#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/io/KorAtomicFile.h"

// All outputs of one run, committed together at the end: when one of them
// cannot be put in place, the ones already renamed are removed again, and
// the temporaries of the rest go with the set.
class KorOutputSet {
 public:
  KorOutputSet() = default;
  KorOutputSet(const KorOutputSet&) = delete;
  KorOutputSet& operator=(const KorOutputSet&) = delete;

  // A new temporary for `targetPath`; throws KorOutputError. The reference
  // stays valid as long as the set.
  KorAtomicFile& Add(const std::string& targetPath);

  // Commits every file in the order added; throws KorOutputError after
  // retracting the committed ones when any fails.
  void CommitAll();

  // Removes the files CommitAll put in place (when a later set of the same
  // run cannot be committed).
  void RetractAll();

  std::vector<std::string> TargetPaths() const;

 private:
  std::vector<std::unique_ptr<KorAtomicFile>> files_;
};
