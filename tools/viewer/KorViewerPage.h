#pragma once

#include <ostream>
#include <string>

#include "tools/io/KorJsonValue.h"

// What one viewer page shows: the textured model, its atlas picture and the
// report's description of the atlas (charts with their faces, packing,
// timings).
struct KorViewerContent {
  std::string title;
  // Binary glTF of every model of the atlas, the atlas picture embedded as
  // its texture, one primitive per chart in the order of the description's
  // charts.
  std::string glb;
  // The atlas picture (PNG) shown beside the model.
  std::string atlasPng;
  // KorUnwrapReport::DescribeAtlas of the same atlas.
  KorJsonValue atlas;
};

// Writes one self-contained HTML page that shows an unwrapped atlas in any
// browser, offline: the model in an orbit view with a checker or the atlas
// as its texture, the atlas picture beside it, the chart under the pointer
// highlighted on both and described, and the run's figures. three.js is read
// from its installed files and inlined, so the page needs nothing else.
class KorViewerPage {
 public:
  // Where three.js (three.min.js, examples/js/controls/OrbitControls.js and
  // examples/js/loaders/GLTFLoader.js) was found when the tool was built.
  static std::string DefaultScriptDirectory();

  // Reads the scripts; throws std::runtime_error naming the missing file
  // and the package that installs it.
  explicit KorViewerPage(const std::string& scriptDirectory = DefaultScriptDirectory());

  // Throws std::invalid_argument when a name in the description is not
  // UTF-8 text.
  void Write(const KorViewerContent& content, std::ostream& out) const;

  // `bytes` in base64 (RFC 4648, padded, without line breaks).
  static std::string Base64(const std::string& bytes);

 private:
  std::string three_;
  std::string orbitControls_;
  std::string gltfLoader_;
};
