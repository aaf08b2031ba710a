#pragma once

#include <string>
#include <vector>

#include "tools/korunwrap/KorUnwrapOptions.h"

// One model file to write: the inputs it holds, as numbers into its group's
// inputs.
struct KorModelOutput {
  std::string path;
  std::vector<int> inputs;
};

// Inputs unwrapped into one shared square, and what is written for them.
struct KorAtlasGroup {
  std::vector<std::string> inputs;
  std::vector<KorModelOutput> models;
  std::vector<std::string> atlases;
  std::string view;  // the viewer page ("" for none)
};

// Where every output of a run goes, decided before any work starts:
//  - `-o DIR` (an existing directory, or a path ending in '/', created with
//    its missing parents): one model file per input, DIR/<input name>.<format>;
//    the format is --format's, obj by default;
//  - no -o: the same in the current directory, named
//    <input name>.unwrapped.<format>, so that an input there is never
//    overwritten;
//  - `-o FILE.obj|.gltf|.glb`: one model file holding every input; not with
//    --separate and several inputs.
// With --separate each input is a group of its own, and with several inputs
// each atlas picture gets '-<input name>' before its extension. OBJ files
// come with a material library beside them (<model name>.mtl).
class KorOutputPlan {
 public:
  // What names the models written without -o: "bracket.step" gives
  // "bracket.unwrapped.obj".
  static constexpr const char* kDefaultSuffix = ".unwrapped";

  // Throws KorUsageError when the outputs clash with one another or with an
  // input, or when -o and --format disagree.
  explicit KorOutputPlan(const KorUnwrapOptions& options);

  // Checks on the filesystem that every output can be written, before any
  // work: every output is absent or a regular file, each lies in a folder
  // that exists (or is
  // the -o folder to be created) and can be written in, and no path is a
  // link loop. Throws KorUsageError naming the path and the option.
  void CheckPaths(const KorUnwrapOptions& options) const;

  KorUnwrapOptions::Format Format() const { return format_; }
  const std::vector<KorAtlasGroup>& Groups() const { return groups_; }
  // The directory to create before writing ("" for none).
  const std::string& DirectoryToCreate() const { return directoryToCreate_; }

  // The material library beside an OBJ model file.
  static std::string MaterialLibraryPath(const std::string& modelPath);
  // `target` as a relative URI from the directory of `from`.
  static std::string RelativeReference(const std::string& from, const std::string& target);

 private:
  KorUnwrapOptions::Format format_ = KorUnwrapOptions::Format::Obj;
  std::vector<KorAtlasGroup> groups_;
  std::string directoryToCreate_;
};
