#include "tools/korunwrap/KorCommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "tools/korunwrap/KorUsageError.h"

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string ExtensionOf(const std::string& path) { return Lower(std::filesystem::path(path).extension().string()); }

// Raw values as typed; checked and converted after parsing.
struct RawOptions {
  std::string format;
  std::string packer = "dense";
  std::string faces = "auto";
  float spacing = -1.0f;
};

void ApplyFaces(const std::string& text, KorUnwrapOptions& options, bool given) {
  if (!given) return;
  if (text == "auto") {
    options.faces = KorUnwrapOptions::Faces::Auto;
  } else if (text == "parts") {
    options.faces = KorUnwrapOptions::Faces::Parts;
  } else if (text.rfind("angle:", 0) == 0) {
    char* end = nullptr;
    const std::string number = text.substr(6);
    const double degrees = std::strtod(number.c_str(), &end);
    if (number.empty() || *end != '\0' || !(degrees > 0.0 && degrees <= 180.0))
      throw KorUsageError("--faces angle:DEG needs an angle above 0 and at most 180 degrees");
    options.faces = KorUnwrapOptions::Faces::Angle;
    options.faceAngleDegrees = degrees;
  } else {
    throw KorUsageError("--faces must be auto, parts or angle:DEG, not '" + text + "'");
  }
}

void CheckAtlases(const KorUnwrapOptions& options) {
  for (const std::string& atlas : options.atlases) {
    const std::string extension = ExtensionOf(atlas);
    if (extension != ".png" && extension != ".svg")
      throw KorUsageError("--atlas " + atlas + ": the picture must be a .png or .svg file");
  }
}

void Build(CLI::App& app, KorUnwrapOptions& options, RawOptions& raw) {
  app.option_defaults()->always_capture_default();
  app.add_option("models", options.inputs,
                 "Model files: STEP (.step .stp), IGES (.iges .igs), BREP, OBJ, PLY, STL, glTF (.gltf .glb), OFF")
      ->required()
      ->type_name("FILE...")
      ->default_str("");
  app.add_option("-o,--output", options.output,
                 "Output directory (existing, or ending in '/'), or model file whose extension (.obj .gltf .glb) "
                 "picks the format; default: the current directory")
      ->type_name("PATH");
  app.add_option("--format", raw.format, "Model format in an output directory: obj, gltf or glb (default: obj)")
      ->check(CLI::IsMember({"obj", "gltf", "glb"}));
  app.add_option("--atlas", options.atlases,
                 "Picture of the atlas, .png or .svg; may be given more than once; the models' materials refer to "
                 "the first .png (with --separate and several inputs, '-<input name>' is added before the extension)")
      ->type_name("FILE")
      ->default_str("");
  app.add_option("--size", options.size, "Atlas picture width and height in pixels")->check(CLI::Range(16, 16384));
  app.add_option("--report", options.report,
                 "JSON report: charts, packing, quality, timings (the timings are the only entries that change "
                 "between runs)")
      ->type_name("FILE");
  auto* spacing =
      app.add_option("--spacing", raw.spacing, "Gap between charts in model units (default: from --padding)")
          ->check(CLI::NonNegativeNumber)
          ->default_str("");
  app.add_option("--padding", options.paddingPixels,
                 "Gap between charts in pixels of --size, used when --spacing is not given: converted to model "
                 "units as pixels / size x 1.2 x sqrt(surface area), then corrected once from the square found")
      ->check(CLI::NonNegativeNumber)
      ->excludes(spacing);
  app.add_option("--tolerance", options.tolerance, "Width at which the search for the smallest square stops, (0, 1]")
      ->check(CLI::Range(1e-7f, 1.0f));
  app.add_option("--linear-deflection", options.linearDeflection,
                 "CAD tessellation: largest distance from the surface in model units (0: 0.1% of the model's "
                 "bounding-box diagonal)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--angular-deflection", options.angularDeflection, "CAD tessellation: largest angle in radians")
      ->check(CLI::Range(0.01, 3.14159));
  app.add_option(
         "--packer", raw.packer,
         "How charts are packed: dense (free rectangles, charts turned where that packs better) or shelf (rows)")
      ->check(CLI::IsMember({"shelf", "dense"}));
  app.add_option("--faces", raw.faces,
                 "Faces of mesh files: auto (split every part into disk-shaped faces), parts (the file's own parts "
                 "kept whole, each warned of when its chart overlaps itself), angle:DEG (split at edges sharper "
                 "than DEG degrees); by default a file without parts is split, and of a file with several parts "
                 "each part that is not a disk (closed, a handle, not manifold)")
      ->default_str("auto, or parts that are disks");
  app.add_flag("--separate", options.separate, "Unwrap each input on an atlas of its own");
  app.add_option("-j,--jobs", options.jobs,
                 "Threads, by default one per core: for the charts of each atlas, and for as many inputs at once with "
                 "--separate")
      ->check(CLI::Range(1, 256));
  app.add_flag("--strict", options.strict,
               "Fail (exit 1, nothing written) when a chart has flipped or overlapping triangles, instead of a "
               "warning");
  app.add_flag("--trace", options.trace, "Print the unwrapper's own trace lines (channel VisUnwrap)");
}

void Finish(const CLI::App& app, KorUnwrapOptions& options, const RawOptions& raw) {
  if (raw.format == "obj") options.format = KorUnwrapOptions::Format::Obj;
  if (raw.format == "gltf") options.format = KorUnwrapOptions::Format::Gltf;
  if (raw.format == "glb") options.format = KorUnwrapOptions::Format::Glb;
  options.packer = raw.packer == "dense" ? KorUnwrapOptions::Packer::Dense : KorUnwrapOptions::Packer::Shelf;
  options.spacing = app.count("--spacing") > 0 ? raw.spacing : -1.0f;
  ApplyFaces(raw.faces, options, app.count("--faces") > 0);
  CheckAtlases(options);
}

}  // namespace

KorCommandLine::Outcome KorCommandLine::Parse(int argc, const char* const* argv) {
  CLI::App app("korunwrap: gives every face of a model texture coordinates in one shared square", "korunwrap");
  Outcome outcome;
  RawOptions raw;
  Build(app, outcome.options, raw);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    outcome.text = app.help();
    return outcome;
  } catch (const CLI::ParseError& error) {
    std::string reason = error.what();
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    throw KorUsageError(reason);
  }
  Finish(app, outcome.options, raw);
  outcome.run = true;
  return outcome;
}

std::string KorCommandLine::Help() {
  const char* argv[] = {"korunwrap", "--help"};
  return Parse(2, argv).text;
}
