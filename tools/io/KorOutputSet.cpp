/*
 * Collects a run's output files in the order they are added and passes them to KorAtomicFile as
 * one flat list to commit. CommitAll is the case of a single set.
 */
#include "tools/io/KorOutputSet.h"

#include <filesystem>

#include "tools/io/KorOutputError.h"

KorAtomicFile& KorOutputSet::Add(const std::string& targetPath) {
  for (const auto& file : files_)
    if (file->TargetPath() == targetPath) throw KorOutputError(targetPath, "would be written twice in one run");
  const std::string directory = std::filesystem::path(targetPath).parent_path().string();
  // The insertion tells whether the directory is new to this set, so the sweep runs once for each
  // and before this file is created.
  if (cleanedDirectories_.insert(directory).second) KorAtomicFile::RemoveStaleTemporaries(directory);
  files_.push_back(std::make_unique<KorAtomicFile>(targetPath));
  return *files_.back();
}

void KorOutputSet::CommitAll() { CommitTogether({this}); }

void KorOutputSet::CommitTogether(const std::vector<KorOutputSet*>& sets) {
  std::vector<KorAtomicFile*> files;
  for (const KorOutputSet* set : sets)
    if (set != nullptr)
      for (const auto& file : set->files_) files.push_back(file.get());
  KorAtomicFile::CommitTogether(files);
}

std::vector<std::string> KorOutputSet::TargetPaths() const {
  std::vector<std::string> paths;
  for (const auto& file : files_) paths.push_back(file->TargetPath());
  return paths;
}
