#pragma once

#include <string>
#include <vector>

#include "tools/atlas/KorAtlasPainter.h"
#include "tools/io/KorCadReader.h"

// Everything one korunwrap run is told on its command line.
struct KorUnwrapOptions {
  static constexpr double kDefaultPaddingPixels = 4.0;
  static constexpr float kDefaultTolerance = 0.01f;

  enum class Format { FromOutput, Obj, Gltf, Glb };
  enum class Packer { Shelf, Dense, Shape };
  enum class Faces { Default, Parts, Auto, Angle };
  // Placed instances of one CAD part: on the part's charts, or each on its
  // own.
  enum class Instances { Share, Separate };

  std::vector<std::string> inputs;
  // A directory (existing, or ending in '/'), or a model file whose
  // extension picks the format; empty: the current directory.
  std::string output;
  Format format = Format::FromOutput;
  // Atlas pictures to draw, .png or .svg.
  std::vector<std::string> atlases;
  int size = KorAtlasPaintOptions::kDefaultSize;
  std::string report;
  // An HTML page that shows the unwrapped model and its atlas (--view).
  std::string view;

  // Gap between charts in model units; negative: derived from the padding.
  float spacing = -1.0f;
  // Gap between charts in pixels of the atlas picture, when no spacing is
  // given.
  double paddingPixels = kDefaultPaddingPixels;
  float tolerance = kDefaultTolerance;

  double linearDeflection = 0.0;
  double angularDeflection = KorCadReadOptions::kDefaultAngularDeflection;

  Packer packer = Packer::Dense;
  Faces faces = Faces::Default;
  double faceAngleDegrees = 30.0;
  Instances instances = Instances::Share;

  // Each input on its own atlas, `jobs` of them at a time.
  bool separate = false;
  // Threads (0: one per core), shared out over the atlases unwrapped at once;
  // each atlas builds and measures its charts on its share.
  int jobs = 0;
  bool trace = false;
  // A flipped or overlapping chart fails the run instead of a warning.
  bool strict = false;
  // Every atlas that can be made is written; the ones that cannot are
  // reported (exit 1).
  bool keepGoing = false;
  // quiet: no progress and no summary (warnings and errors stay); verbose:
  // a line per face besides.
  bool quiet = false;
  bool verbose = false;

  // Padding beyond this share of the picture's side leaves the charts no
  // room.
  static constexpr double kLargestPaddingShare = 0.25;
};
