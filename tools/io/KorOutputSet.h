#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/io/KorAtomicFile.h"

// All outputs of one run, committed together at the end: either every file
// is put in place or none is, and the files they replace are kept until
// then and put back when one fails (KorAtomicFile::CommitTogether).
class KorOutputSet {
 public:
  KorOutputSet() = default;
  KorOutputSet(const KorOutputSet&) = delete;
  KorOutputSet& operator=(const KorOutputSet&) = delete;

  // A new temporary for `targetPath`; throws KorOutputError. The reference
  // stays valid as long as the set. The first file of a directory removes
  // what killed runs left there.
  KorAtomicFile& Add(const std::string& targetPath);

  // Commits every file; throws KorOutputError, and the previous files are
  // then where they were.
  void CommitAll();

  // Commits the files of several sets as one (a run's groups and its
  // report); null sets are skipped.
  static void CommitTogether(const std::vector<KorOutputSet*>& sets);

  std::vector<std::string> TargetPaths() const;

 private:
  std::vector<std::unique_ptr<KorAtomicFile>> files_;
  std::set<std::string> cleanedDirectories_;
};
