#include "tools/io/KorOutputSet.h"

#include "tools/io/KorOutputError.h"

KorAtomicFile& KorOutputSet::Add(const std::string& targetPath) {
  for (const auto& file : files_)
    if (file->TargetPath() == targetPath) throw KorOutputError(targetPath, "would be written twice in one run");
  files_.push_back(std::make_unique<KorAtomicFile>(targetPath));
  return *files_.back();
}

void KorOutputSet::CommitAll() {
  try {
    for (auto& file : files_) file->Commit();
  } catch (...) {
    RetractAll();
    throw;
  }
}

void KorOutputSet::RetractAll() {
  for (auto& file : files_) file->Retract();
}

std::vector<std::string> KorOutputSet::TargetPaths() const {
  std::vector<std::string> paths;
  for (const auto& file : files_) paths.push_back(file->TargetPath());
  return paths;
}
