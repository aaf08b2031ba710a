/*
 * Turns the argument vector into either a filled-in KorUnwrapOptions or a text to print. Build
 * binds each option to a variable: most go straight into the options, while those whose text must
 * be turned into an enum or a marker value wait in RawOptions. The parse then writes through those
 * bindings, and Finish converts the raw values and makes the checks that single-option validators
 * cannot. Parse errors and failed checks both leave as KorUsageError, so a caller has one type to
 * catch for bad arguments.
 */
#include "tools/korunwrap/KorCommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tools/korunwrap/KorUsageError.h"

namespace {

std::string Lower(std::string text) {
  // Taking each character as unsigned char matters: std::tolower is undefined for negative values
  // other than EOF, which bytes of a non-ASCII path can be as plain char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Keeps the dot and takes the last extension alone: "out/Atlas.PNG" gives ".png", and "a.svg.bak"
// gives ".bak".
std::string ExtensionOf(const std::string& path) { return Lower(std::filesystem::path(path).extension().string()); }

// A number from `low` to `high` (a whole one when `whole`), with a message
// that says what the option takes and what it was given.
CLI::Validator NumberIn(double low, double high, bool whole, const std::string& what) {
  // The bounds and the text are captured by value because the validator is stored with its option
  // and runs during the parse, long after this call has returned.
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        char* end = nullptr;
        // strtod stops at the first character it cannot use, so `end` must reach the terminator:
        // "12px" stops at 'p' and is refused. Empty text would pass that test alone, hence the
        // separate check, and isfinite refuses "inf", "nan" and overflowing input such as "1e999".
        const double value = std::strtod(text.c_str(), &end);
        const bool number = !text.empty() && *end == '\0' && std::isfinite(value);
        // Both bounds are inclusive. For a whole number, 64.5 fails because its floor is 64.
        if (number && value >= low && value <= high && (!whole || value == std::floor(value))) return "";
        return "takes " + what + ", not '" + text + "'";
      },
      "");
}

// Raw values as typed; checked and converted after parsing.
struct RawOptions {
  std::string format;
  std::string packer = "dense";
  std::string faces = "auto";
  std::string instances = "share";
  // Read only when --spacing was typed; Finish decides that by the option's count, not by this
  // value.
  float spacing = -1.0f;
};

// `given` separates a typed "auto" from the default one: without the option, options.faces keeps
// its initial value, which need not act like Faces::Auto.
void ApplyFaces(const std::string& text, KorUnwrapOptions& options, bool given) {
  if (!given) return;
  if (text == "auto") {
    options.faces = KorUnwrapOptions::Faces::Auto;
  } else if (text == "parts") {
    options.faces = KorUnwrapOptions::Faces::Parts;
  } else if (text.rfind("angle:", 0) == 0) {
    char* end = nullptr;
    // Skips the six characters of "angle:", so "angle:30" leaves "30". `end` points into this
    // string, which therefore has to live until the check below.
    const std::string number = text.substr(6);
    const double degrees = std::strtod(number.c_str(), &end);
    // The range is tested as a negated "inside", so a NaN, for which each comparison is false, is
    // refused too. 180 passes, 0 does not, and "30deg" fails at the 'd'.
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
    // Compared in lower case, so "map.PNG" is accepted; a name without an extension is refused.
    const std::string extension = ExtensionOf(atlas);
    if (extension != ".png" && extension != ".svg")
      throw KorUsageError("--atlas " + atlas + ": the picture must be a .png or .svg file");
  }
}

// The app keeps references to the members of `options` and `raw`, so both must outlive the parse
// and stay where they are.
void Build(CLI::App& app, KorUnwrapOptions& options, RawOptions& raw) {
  // Options inherit these defaults when they are added, so this comes first. The help then shows
  // each variable's current value as its default, except where default_str replaces it.
  app.option_defaults()->always_capture_default();
  app.add_option("models", options.inputs,
                 "Model files: STEP (.step .stp), IGES (.iges .igs), BREP, OBJ, PLY, STL, glTF (.gltf .glb), OFF")
      ->required()
      ->type_name("FILE...")
      ->default_str("");
  app.add_option("-o,--output", options.output,
                 "Output directory (existing, or ending in '/' and then created with its missing parents), or model "
                 "file whose extension (.obj .gltf .glb) picks the format; default: <input name>.unwrapped.obj in "
                 "the current directory")
      ->type_name("PATH");
  app.add_option("--format", raw.format, "Model format in an output directory: obj, gltf or glb (default: obj)")
      ->check(CLI::IsMember({"obj", "gltf", "glb"}));
  app.add_option("--atlas", options.atlases,
                 "Picture of the atlas, .png or .svg; may be given more than once; the models' materials refer to "
                 "the first .png (with --separate and several inputs, '-<input name>' is added before the extension)")
      ->type_name("FILE")
      ->default_str("");
  app.add_option("--size", options.size, "Atlas picture width and height in pixels")
      ->check(NumberIn(16, 16384, true, "a whole number of pixels from 16 to 16384"));
  app.add_option("--report", options.report,
                 "JSON report: charts, packing, quality, timings (the timings are the only entries that change "
                 "between runs)")
      ->type_name("FILE");
  app.add_option("--view", options.view,
                 "HTML page that shows the textured model (checker or atlas) and the atlas, chart by chart; opens "
                 "offline in any browser")
      ->type_name("FILE");
  // The pointer is kept so that --padding can exclude this option; giving both is a parse error.
  auto* spacing =
      app.add_option("--spacing", raw.spacing, "Gap between charts in model units (default: from --padding)")
          ->check(NumberIn(0.0, 1e30, false, "a number of model units from 0 to 1e30"))
          ->default_str("");
  app.add_option("--padding", options.paddingPixels,
                 "Gap between charts in pixels of --size, used when --spacing is not given: converted to model "
                 "units as pixels / size x 1.2 x sqrt(surface area), then corrected once from the square found")
      ->check(NumberIn(0.0, 1e30, false, "a number of pixels from 0 to 1e30"))
      ->excludes(spacing);
  app.add_option("--tolerance", options.tolerance, "Width at which the search for the smallest square stops, (0, 1]")
      ->check(NumberIn(1e-7, 1.0, false, "a number above 0 and at most 1"));
  app.add_option("--linear-deflection", options.linearDeflection,
                 "CAD tessellation: largest distance from the surface in model units (0: 0.1% of the model's "
                 "bounding-box diagonal)")
      ->check(NumberIn(0.0, 1e30, false, "a number of model units from 0 to 1e30"));
  app.add_option("--angular-deflection", options.angularDeflection, "CAD tessellation: largest angle in radians")
      ->check(NumberIn(0.01, 3.14159, false, "an angle in radians from 0.01 to 3.14159"));
  app.add_option(
         "--packer", raw.packer,
         "How charts are packed: dense (free rectangles, charts turned where that packs better), shelf (rows) or "
         "shape (charts nested by their texels at --size, --padding apart)")
      ->check(CLI::IsMember({"shelf", "dense", "shape"}));
  // Has no validator here, since "angle:DEG" carries a number; ApplyFaces checks the text after
  // the parse.
  app.add_option("--faces", raw.faces,
                 "Faces of mesh files: auto (split every part into disk-shaped faces), parts (the file's own parts "
                 "kept whole, each warned of when its chart overlaps itself), angle:DEG (split at edges sharper "
                 "than DEG degrees); by default a file without parts is split, and of a file with several parts "
                 "each part that is not a disk (closed, a handle, not manifold)")
      ->default_str("auto, or parts that are disks");
  app.add_option("--instances", raw.instances,
                 "Placed instances of one part of a CAD assembly: share (all of them on the part's charts, with the "
                 "same texture coordinates) or separate (charts of their own)")
      ->check(CLI::IsMember({"share", "separate"}));
  app.add_flag("--separate", options.separate, "Unwrap each input on an atlas of its own");
  app.add_option("-j,--jobs", options.jobs,
                 "Threads, by default one per core: for the charts of each atlas, and for as many inputs at once with "
                 "--separate")
      ->check(NumberIn(1, 256, true, "a whole number of threads from 1 to 256"));
  app.add_flag("--strict", options.strict,
               "Fail (exit 1, nothing written) when a chart has flipped or overlapping triangles, instead of a "
               "warning");
  app.add_flag("--keep-going", options.keepGoing,
               "Write every model that can be unwrapped and report each that cannot (exit 1); without it one bad "
               "input fails the run and nothing is written. Inputs that share an atlas share it without the bad "
               "ones. A CAD model whose B-rep faces partly fail to tessellate is kept without them, with a "
               "warning");
  auto* quiet = app.add_flag("-q,--quiet", options.quiet, "No progress and no summary; warnings and errors only");
  app.add_flag("-v,--verbose", options.verbose, "A line per face besides the summary: its flattening and faults")
      ->excludes(quiet);
  app.add_flag("--trace", options.trace, "Print the unwrapper's own trace lines (channel VisUnwrap)");
  app.set_version_flag("--version", std::string("korunwrap ") + KORVIS_VERSION);
}

// Padding is in pixels of the picture: beyond a quarter of its side no
// chart has room, whatever the model.
void CheckPadding(const KorUnwrapOptions& options) {
  const double largest = KorUnwrapOptions::kLargestPaddingShare * options.size;
  // A spacing of 0 or more replaces the padding, which then needs no check. With a share of a
  // quarter and a size of 1024 the limit is 256: 256 passes, 257 is refused.
  if (options.spacing < 0.0f && options.paddingPixels > largest) {
    char text[160];
    std::snprintf(text, sizeof text, "--padding %g leaves the charts no room at --size %d (at most %g)",
                  options.paddingPixels, options.size, largest);
    throw KorUsageError(text);
  }
}

void Finish(const CLI::App& app, KorUnwrapOptions& options, const RawOptions& raw) {
  // Without --format none of these match and options.format keeps its initial value.
  if (raw.format == "obj") options.format = KorUnwrapOptions::Format::Obj;
  if (raw.format == "gltf") options.format = KorUnwrapOptions::Format::Gltf;
  if (raw.format == "glb") options.format = KorUnwrapOptions::Format::Glb;
  // The last branch needs no test of its own, because IsMember lets through just these three
  // names.
  options.packer = raw.packer == "dense"   ? KorUnwrapOptions::Packer::Dense
                   : raw.packer == "shape" ? KorUnwrapOptions::Packer::Shape
                                           : KorUnwrapOptions::Packer::Shelf;
  // Goes by the count so that a typed 0 stays a real spacing of 0, while -1 marks "from the
  // padding". CheckPadding reads the result, so this must come before it.
  options.spacing = app.count("--spacing") > 0 ? raw.spacing : -1.0f;
  ApplyFaces(raw.faces, options, app.count("--faces") > 0);
  options.instances =
      raw.instances == "separate" ? KorUnwrapOptions::Instances::Separate : KorUnwrapOptions::Instances::Share;
  CheckAtlases(options);
  CheckPadding(options);
}

}  // namespace

KorCommandLine::Outcome KorCommandLine::Parse(int argc, const char* const* argv) {
  CLI::App app("korunwrap: gives every face of a model texture coordinates in one shared square", "korunwrap");
  Outcome outcome;
  RawOptions raw;
  Build(app, outcome.options, raw);
  try {
    // Help and version requests arrive as exceptions derived from ParseError, so their handlers
    // must stand before the general one or they would be reported as usage errors.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    outcome.text = app.help();
    return outcome;
  } catch (const CLI::CallForVersion& version) {
    outcome.text = std::string(version.what()) + "\n";
    return outcome;
  } catch (const CLI::ParseError& error) {
    std::string reason = error.what();
    // Keeps the reason on one line when the parser's message spans several.
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    throw KorUsageError(reason);
  }
  Finish(app, outcome.options, raw);
  // Set only once Finish has accepted the options; the help and version returns above leave it
  // untouched and carry text instead.
  outcome.run = true;
  return outcome;
}

// Goes through Parse so the text matches what a typed --help prints. The missing model files do no
// harm, as the parser handles the help flag before it checks required options.
std::string KorCommandLine::Help() {
  const char* argv[] = {"korunwrap", "--help"};
  return Parse(2, argv).text;
}
