// korunwrap end to end: the installed-style executable run on a table of
// (inputs, options) with the exit code it must give, and on success every
// output checked against what it must hold.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/tools/KorToolTestFiles.h"
#include "tests/tools/korunwrap/KorTestShapes.h"

namespace {

using kortool_test::ScratchDirectory;
using Json = nlohmann::json;

// Runs the korunwrap executable as a process of its own and judges it by its exit code, its two
// text streams and the files it leaves. A table row passes through Resolve and Substitute into an
// argument list, RunTool runs it, and the report the run writes names the outputs that CheckObj
// and CheckGltf then read back. Chart counts and areas taken from those files are compared with
// the figures in the report, so geometry and report check one another. The tests after the table
// build their own inputs and look at one behaviour each, such as repeatable bytes, thread counts
// or names in links.
const std::string kOcctData = "/usr/share/opencascade/data";
const std::string kAssimpData = "/usr/share/assimp/models";

struct ToolCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // characters GoogleTest accepts there: letters, digits and underscores.
  const char* name;
  // Paths with a prefix: "src:" below the source tree, "in:" written by the
  // fixture, "occt:" and "assimp:" below those packages' data (the row is
  // skipped when absent), "shared:" the shared test meshes.
  std::vector<std::string> inputs;
  // "{out}" and "{in}" stand for the scratch output and input directories.
  std::vector<std::string> options;
  // Compared exactly. Zero also turns on the checks of the report and the outputs; any other value
  // demands an empty output directory and exactly one line on stderr.
  int exitCode;
  // Must appear on stderr ("" for no check).
  std::string message = "";
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing row would be shown as the raw bytes of the struct.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

// Inputs the fixture writes for the error rows and the small-mesh rows.
void WriteInputs(const ScratchDirectory& in) {
  using kortool_test::WriteText;
  // A floor in the plane z = 0 and a wall in the plane y = 0, meeting at the edge between vertices
  // 1 and 2. The two groups give `--faces parts` two parts to keep.
  WriteText(in / "two-parts.obj",
            "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\n"
            "g floor\nf 1 2 3\nf 1 3 4\ng wall\nf 1 2 6\nf 1 6 5\n");
  // The bad number stands on the second line, which is why the rows that read this file expect
  // "nan.obj:2:" in the message.
  WriteText(in / "nan.obj", "v 0 0 0\nv 1 0 nan\nv 0 1 0\nf 1 2 3\n");
  // Three vertices allow the indices 0 to 2; the face asks for 7. It is the sixth line of the file
  // (keyword, counts, three vertices, face), the line the row expects to see named.
  WriteText(in / "bad-index.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n");
  WriteText(in / "empty.obj", "");
  // Three points on the x axis: well-formed text with a triangle of zero area, so the refusal has
  // to come from the geometry and not from the syntax.
  WriteText(in / "degenerate.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n");
  WriteText(in / "garbage.step", "this is not a STEP file\n");
  WriteText(in / "truncated.ply",
            "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
            "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n");
  // The count does not fit in 32 bits, and room reserved for it up front would run to about a
  // terabyte. The row expects the reader to report the one vertex it found instead of failing on
  // the size.
  WriteText(in / "huge-count.off", "OFF\n99999999999 1 0\n0 0 0\n");
  // The bracket with one point where a direction belongs: OpenCASCADE's
  // translator crashes on it (in the reader process).
  std::string crashing = kortool_test::ReadBytes(std::string(KORVIS_SOURCE_DIR) + "/examples/bracket.step");
  // The text must match the example file to the letter. If the example changes and the entity is
  // gone, the file is written as a plain copy, and it is the row expecting a reader crash that
  // then notices.
  const std::size_t point = crashing.find("#86 = CARTESIAN_POINT");
  if (point != std::string::npos) crashing.replace(point, std::strlen("#86 = CARTESIAN_POINT"), "#86 = DIRECTION");
  WriteText(in / "crash.step", crashing);
  // Written unescaped into an OBJ file, the part of the name after the line break would read as a
  // vertex of its own, "v 9 9 9.obj". The contents are a valid triangle, so the name alone can
  // cause the refusal.
  WriteText(in / "nl\nv 9 9 9.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  // The byte e9 opens a three-byte sequence in UTF-8, and the dot after it cannot continue one, so
  // the name is invalid as UTF-8 although the file system takes it.
  WriteText(in / "latin\xe9.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  // Links to themselves: every look at them fails with a loop.
  for (const char* name : {"loop", "loop.png"}) std::filesystem::create_symlink(name, in / name);
  // A pipe named as an output: writing would replace it (or hang on it).
  ASSERT_EQ(mkfifo((in / "pipe.json").c_str(), 0600), 0);
}

// Turns a prefixed input into a path, for example "occt:step/screw.step" into
// "/usr/share/opencascade/data/step/screw.step". `available` is only ever lowered: one absent file
// makes the row skip, whatever the inputs after it give. An input without a known prefix is kept
// as it stands.
std::string Resolve(const std::string& input, const ScratchDirectory& in, bool& available) {
  const auto after = [&](const char* prefix) { return input.substr(std::strlen(prefix)); };
  std::string path = input;
  if (input.rfind("src:", 0) == 0) path = std::string(KORVIS_SOURCE_DIR) + "/" + after("src:");
  // Returns before the existence test, since these files are the fixture's own. A bare "in:"
  // leaves an empty name after the prefix, which the row DirectoryAsInput uses to hand over the
  // directory itself.
  if (input.rfind("in:", 0) == 0) return in / after("in:");
  if (input.rfind("shared:", 0) == 0) path = std::string(KORVIS_TEST_MESHES_DIR) + "/" + after("shared:");
  if (input.rfind("occt:", 0) == 0) path = kOcctData + "/" + after("occt:");
  if (input.rfind("assimp:", 0) == 0) path = kAssimpData + "/" + after("assimp:");
  // Must also leave before the existence test: the file is meant to be absent, and the test below
  // would skip the row instead of letting the tool report it.
  if (input.rfind("missing:", 0) == 0) return in / after("missing:");
  available = available && std::filesystem::exists(path);
  return path;
}

// Also applied to expected messages, because the tool prints real paths: "{out}/nodir" in a row
// has to become the scratch path before it can be found on stderr.
std::string Substitute(std::string text, const ScratchDirectory& out, const ScratchDirectory& in) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{out}", out.Path().string()},
                                   std::pair<std::string, std::string>{"{in}", in.Path().string()}}) {
    // The search starts again from the beginning after each replacement, so it ends only as long
    // as the directory's path does not itself contain the key.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key))
      text.replace(at, key.size(), value);
  }
  return text;
}

using kortool_test::RunResult;

// `directory`: where the tool runs ("" for here).
RunResult RunTool(const std::vector<std::string>& arguments, const ScratchDirectory& scratch,
                  const std::string& directory = "") {
  // The streams come back as text next to the exit code. The one caller that names a directory is
  // the test of default output names, where the current folder decides where files go.
  return kortool_test::RunExecutable(KORUNWRAP_EXECUTABLE, arguments, scratch, directory);
}

// Gives the word after the first match of `name`, as the row spells it, with any "{out}" still in
// place. Only the exact spelling counts, so a row that used a short form of an option would get
// `otherwise`.
std::string OptionValue(const std::vector<std::string>& options, const std::string& name,
                        const std::string& otherwise) {
  // Adding one on the left keeps the comparison right for an empty list, where size() - 1 would
  // wrap round to a huge number, and leaves out a final word that has no value after it.
  for (std::size_t k = 0; k + 1 < options.size(); ++k)
    if (options[k] == name) return options[k + 1];
  return otherwise;
}

// Every coordinate within the texture's unit square, for every packer.
void CheckUvs(const std::vector<float>& uvs, const std::string& what) {
  // The first bad value ends the check, so a broken file gives one message and not thousands. The
  // assertion returns from this helper only; the calling test carries on, marked as failed. Both
  // ends of the range are allowed.
  for (float value : uvs) {
    ASSERT_TRUE(std::isfinite(value)) << what;
    ASSERT_GE(value, 0.0f) << what;
    ASSERT_LE(value, 1.0f) << what;
  }
}

// What the OBJ files of one atlas hold together.
struct ObjFigures {
  // Counts the groups of the OBJ files, one group for each chart. It is added up over the files
  // because the models of one atlas share a square, and the report gives one count for the atlas.
  std::size_t charts = 0;
  double uvArea = 0.0;
  // Pairs are looked for within one file at a time and the results summed.
  long long overlappingPairs = 0;
};

// Takes each pair once: with three boxes, (0,1), (0,2) and (1,2). The work grows with the square
// of the number of charts. The first overlap ends the check and names the two charts.
void CheckNoOverlap(const std::vector<kortool_test::UvBox>& boxes, const std::string& what) {
  for (std::size_t a = 0; a < boxes.size(); ++a)
    for (std::size_t b = a + 1; b < boxes.size(); ++b)
      ASSERT_FALSE(kortool_test::Overlap(boxes[a], boxes[b], 1e-6)) << what << ": charts " << a << " and " << b;
}

// `rectanglesApart`: charts' rectangles never overlap, as with the packers
// that place rectangles; the shape packer nests charts inside them.
void CheckObj(const std::string& path, ObjFigures& figures, bool rectanglesApart) {
  // Adds to `figures` and never resets it, so the caller has to start an atlas with a fresh one
  // and may then pass its files in any order.
  const kortool_test::ObjContents obj = kortool_test::ReadObj(path);
  EXPECT_GT(obj.faces, 0) << path;
  // `uvs` holds two floats an entry and `positions` three, so four vertices give 8 / 2 on one side
  // and 12 / 3 on the other.
  EXPECT_EQ(obj.uvs.size() / 2, obj.positions.size() / 3) << path << ": one vt per v";
  EXPECT_EQ(obj.normals.size(), obj.positions.size()) << path << ": one vn per v";
  EXPECT_TRUE(obj.cornersMatch) << path;
  CheckUvs(obj.uvs, path);
  // The shape packer may place a small chart in the empty corner of a larger one's rectangle.
  // Rectangles then cross without any fault, and the triangle pairs counted below are what tells.
  if (rectanglesApart) CheckNoOverlap(kortool_test::GroupBoxes(obj), path);
  figures.charts += obj.groupOrder.size();
  figures.uvArea += kortool_test::UvArea(obj);
  figures.overlappingPairs += kortool_test::OverlappingTrianglePairs(obj);
  // A failed expectation does not stop the function, so the test for an empty list below is needed
  // before the first element is read.
  EXPECT_EQ(obj.materialLibraries.size(), 1u);
  if (!obj.materialLibraries.empty()) {
    // The name in the OBJ file is taken relative to the folder the OBJ file lies in, not to the
    // folder the test runs in.
    const auto library = std::filesystem::path(path).parent_path() / obj.materialLibraries[0];
    EXPECT_TRUE(std::filesystem::exists(library)) << library;
  }
}

// Gathers six bits a character and gives out a byte whenever eight are there. For "TQ==", T is 19
// and Q is 16: 19 * 64 + 16 = 1232, and shifting out the 4 spare bits leaves 77, the letter M.
// Decoding stops at the first "=" or foreign character, and bits short of a byte are dropped.
std::string DecodeBase64(const std::string& text) {
  std::string bytes;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = std::strchr(alphabet, c);
    if (c == '=' || at == nullptr) break;
    // Older bits run off the top of the unsigned value, which is well defined and harmless: fewer
    // than eight of the low bits are still waiting whenever a new character arrives.
    buffer = (buffer << 6) | static_cast<unsigned>(at - alphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  return bytes;
}

// Splits a GLB into its JSON and binary chunks.
Json ReadGlb(const std::string& bytes, std::string& bin) {
  // Copies the four bytes because a length in the middle of the text need not be aligned for a
  // direct read. The value takes the byte order of the machine, which has to be little-endian to
  // match the format.
  const auto le32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
  };
  EXPECT_EQ(bytes.substr(0, 4), "glTF");
  // The file states its own total length at byte 8; a file cut short or with something appended
  // would differ from it.
  EXPECT_EQ(le32(8), bytes.size());
  // The header fills bytes 0 to 11, then the first chunk has its length at 12 and its type at 16,
  // so the JSON text begins at byte 20.
  const std::uint32_t jsonLength = le32(12);
  const Json gltf = Json::parse(bytes.substr(20, jsonLength));
  // The second chunk repeats that pattern after the JSON. With 100 bytes of JSON its length is at
  // byte 120 and its data start at 128. Without a second chunk `bin` stays as the caller passed
  // it, here empty.
  if (20 + jsonLength + 8 <= bytes.size()) bin = bytes.substr(20 + jsonLength + 8, le32(20 + jsonLength));
  return gltf;
}

// Reads the whole buffer view behind the accessor and not just the accessor's own range, so it
// needs a view of tightly packed floats that belongs to this accessor alone. CheckGltf confirms
// this by comparing the length with the accessor's count.
std::vector<float> Floats(const Json& gltf, const std::string& bin, int accessorIndex) {
  const Json& accessor = gltf["accessors"][accessorIndex];
  const Json& view = gltf["bufferViews"][accessor["bufferView"].get<int>()];
  std::vector<float> values(view["byteLength"].get<std::size_t>() / 4);
  std::memcpy(values.data(), bin.data() + view["byteOffset"].get<std::size_t>(), values.size() * 4);
  return values;
}

// Brings both forms to the same pair, the JSON and the binary buffer, and then checks them alike.
// It returns the number of primitives, which the caller counts as charts in the way it counts
// groups in an OBJ file.
std::size_t CheckGltf(const std::string& path) {
  const std::string bytes = kortool_test::ReadBytes(path);
  std::string bin;
  Json gltf;
  if (std::filesystem::path(path).extension() == ".glb") {
    gltf = ReadGlb(bytes, bin);
  } else {
    gltf = Json::parse(bytes);
    // The buffer is embedded as a data URI, whose Base64 text starts after the first comma.
    const std::string uri = gltf["buffers"][0]["uri"];
    bin = DecodeBase64(uri.substr(uri.find(',') + 1));
  }
  EXPECT_EQ(gltf["asset"]["version"], "2.0");
  if (gltf.contains("images") && std::filesystem::path(path).extension() == ".glb") {
    // Asked of .glb files only: there the picture lies in the binary chunk, while a .gltf file
    // names it by a relative URI. The first four bytes of a PNG are enough to show that the view
    // points at the picture.
    const Json& view = gltf["bufferViews"][gltf["images"][0]["bufferView"].get<int>()];
    EXPECT_EQ(bin.substr(view["byteOffset"].get<std::size_t>(), 4), "\x89PNG") << path << ": the picture travels along";
  }
  // Stricter than the container, which lets the binary chunk run up to three padding bytes past
  // the buffer's stated length: here the two must be equal.
  EXPECT_EQ(bin.size(), gltf["buffers"][0]["byteLength"].get<std::size_t>()) << path;
  std::size_t primitives = 0;
  for (const Json& mesh : gltf["meshes"])
    for (const Json& primitive : mesh["primitives"]) {
      ++primitives;
      const Json& attributes = primitive["attributes"];
      const auto count = [&](const char* name) { return gltf["accessors"][attributes[name].get<int>()]["count"]; };
      EXPECT_EQ(count("POSITION"), count("NORMAL")) << path;
      EXPECT_EQ(count("POSITION"), count("TEXCOORD_0")) << path;
      const Json& indices = gltf["accessors"][primitive["indices"].get<int>()];
      // The indices are read as a plain triangle list, three for each triangle, so a remainder
      // would mean a broken last triangle.
      EXPECT_EQ(indices["count"].get<int>() % 3, 0) << path;
      std::vector<float> texcoords = Floats(gltf, bin, attributes["TEXCOORD_0"].get<int>());
      // Two floats for each texture coordinate. A view shared with other data, or one with gaps,
      // would be longer than this and fail here.
      EXPECT_EQ(texcoords.size(), 2 * count("TEXCOORD_0").get<std::size_t>());
      CheckUvs(texcoords, path);
    }
  return primitives;
}

// GoogleTest builds a new fixture for each row, so rows share no files and can run in any order or
// alone.
class KorUnwrapToolTest : public ::testing::TestWithParam<ToolCase> {
 protected:
  void SetUp() override { WriteInputs(in_); }

  // Kept apart from the outputs because the two are judged differently: this directory must list
  // the same files after the run, while the output directory must be empty after a failure.
  ScratchDirectory in_;
  ScratchDirectory out_;
  // Handed to RunTool as its scratch directory, so nothing put there for the run can be mistaken
  // for an output of the tool.
  ScratchDirectory logs_;
};

// The order matters: inputs are resolved first so that a row can be skipped, the list of input
// files is taken before the run, and the exit code is settled before any output is opened.
TEST_P(KorUnwrapToolTest, GivesItsExitCodeAndSoundOutputs) {
  const ToolCase& row = GetParam();
  bool available = true;
  std::vector<std::string> arguments;
  for (const std::string& input : row.inputs) arguments.push_back(Resolve(input, in_, available));
  if (!available) GTEST_SKIP() << "model files of an optional package are absent";
  for (const std::string& option : row.options) arguments.push_back(Substitute(option, out_, in_));
  const bool success = row.exitCode == 0;
  const std::string report = out_ / "report.json";
  // The checks below find the outputs through the report, so a successful row gets one even if it
  // does not ask. A successful row that named a report of its own would have to choose this same
  // path, since this is the one read back.
  if (success && OptionValue(row.options, "--report", "").empty())
    arguments.insert(arguments.end(), {"--report", report});
  const std::vector<std::string> inputsBefore = in_.Files();

  const RunResult run = RunTool(arguments, logs_);
  // Stops the test on a mismatch, because after the wrong exit code it is not known whether
  // outputs should exist at all.
  ASSERT_EQ(run.exitCode, row.exitCode) << run.stderrText;
  if (!row.message.empty()) {
    EXPECT_NE(run.stderrText.find(Substitute(row.message, out_, in_)), std::string::npos) << run.stderrText;
  }
  // Matters most for the rows that aim an output option at {in}: a model, material file or report
  // written there would change the list.
  EXPECT_EQ(in_.Files(), inputsBefore) << "the inputs must stay as they were";
  if (!success) {
    // The text after << is evaluated only when the expectation fails, and the list then has a
    // first element, so front() is never called on an empty one.
    EXPECT_TRUE(out_.Files().empty()) << "a failed run leaves no output, found " << out_.Files().front();
    // Looks for directories too, as in NewDirectoryRemovedOnFailure, where the run may have made
    // "new/deeper" before it failed.
    EXPECT_TRUE(std::filesystem::is_empty(out_.Path())) << "nor a directory it made";
    // Exactly one line break means exactly one message, for wrong usage and for a bad model among
    // good ones alike.
    EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << run.stderrText;
    return;
  }

  const Json reportJson = Json::parse(kortool_test::ReadBytes(report));
  // A row without --size expects 1024, so this line also holds the report to the tool's default,
  // which the help test looks for as "=1024".
  EXPECT_EQ(reportJson["options"]["size"], std::stoi(OptionValue(row.options, "--size", "1024")));
  const auto size = static_cast<std::uint32_t>(std::stoul(OptionValue(row.options, "--size", "1024")));
  const bool partsKept = OptionValue(row.options, "--faces", "") == "parts";
  for (const Json& atlas : reportJson["atlases"]) {
    // Starts again for each atlas. With --separate the report lists several, and charts of one
    // must not fill a gap in the count of another.
    std::size_t charts = 0;
    ObjFigures obj;
    for (const Json& output : atlas["outputs"]) {
      const std::string path = output;
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      const std::string extension = std::filesystem::path(path).extension().string();
      // No --packer in the row leaves an empty string here, which counts as a packer that keeps
      // rectangles apart; the default, dense, is one.
      if (extension == ".obj") CheckObj(path, obj, OptionValue(row.options, "--packer", "") != "shape");
      if (extension == ".gltf" || extension == ".glb") charts += CheckGltf(path);
      if (extension == ".png") {
        // The picture is square, so the one size is expected as both width and height.
        EXPECT_EQ(kortool_test::PngSize(path), std::make_pair(size, size)) << path;
      }
      if (extension == ".svg") {
        EXPECT_NE(kortool_test::ReadBytes(path).find("<svg"), std::string::npos) << path;
      }
    }
    charts += obj.charts;
    // CheckGltf gives back a count only, so an atlas written as glTF has no area here to compare
    // and skips this block.
    if (obj.charts > 0) {
      const double coverage = atlas["packing"]["coverage"].get<double>();
      // The slack is mostly relative, because the area is summed again from coordinates read out
      // of text: for an area of 0.8 it is about 8e-7. The small fixed part keeps it above zero for
      // a tiny area.
      EXPECT_NEAR(coverage, obj.uvArea, 1e-9 + 1e-6 * obj.uvArea) << "coverage is the charts' own area";
      EXPECT_GT(coverage, 0.0);
      // Faces kept whole as the file gives them may overlap themselves (and
      // are warned of); the tool's own faces never.
      if (!partsKept) {
        EXPECT_EQ(obj.overlappingPairs, 0) << "triangles overlap within or between charts";
      }
    }
    // Three counts must agree: the charts found in the written files, the total the report states
    // and the length of its list of charts.
    EXPECT_EQ(charts, atlas["charts_count"].get<std::size_t>());
    EXPECT_EQ(atlas["charts"].size(), charts);
  }
}

// This and kTerrain must stay above the table: strings at namespace scope are set up in the order
// they are defined, and the rows copy these two.
const std::string kBracket = "src:examples/bracket.step";
const std::string kTerrain = "src:examples/terrain-patch.obj";

// Exit code 1 marks a model that could not be read or unwrapped, 2 a request refused for its
// options, paths or settings. A new row needs a unique name, and a failing one should give a
// message, since the exit code alone does not tell one refusal from another.
const ToolCase kCases[] = {
    // CAD and meshes into each output format.
    {"BracketObj", {kBracket}, {"-o", "{out}/", "--atlas", "{out}/atlas.png"}, 0},
    {"BracketGltf", {kBracket}, {"-o", "{out}", "--format", "gltf", "--atlas", "{out}/atlas.png"}, 0},
    {"BracketGlbFile", {kBracket}, {"-o", "{out}/model.glb", "--atlas", "{out}/atlas.png"}, 0},
    {"BracketPngAndSvgSmall",
     {kBracket},
     {"-o", "{out}", "--atlas", "{out}/a.png", "--atlas", "{out}/a.svg", "--size", "200"},
     0},
    {"BracketNoSpacing", {kBracket}, {"-o", "{out}", "--spacing", "0"}, 0},
    {"BracketModelSpacing", {kBracket}, {"-o", "{out}", "--spacing", "2.5"}, 0},
    {"BracketWidePadding",
     {kBracket},
     {"-o", "{out}", "--padding", "40", "--size", "256", "--atlas", "{out}/a.png"},
     0},
    {"BracketDensePacker", {kBracket}, {"-o", "{out}", "--packer", "dense", "--atlas", "{out}/a.png"}, 0},
    {"BracketShelfPacker", {kBracket}, {"-o", "{out}", "--packer", "shelf", "--atlas", "{out}/a.png"}, 0},
    {"BracketShelfNoSpacing", {kBracket}, {"-o", "{out}", "--packer", "shelf", "--spacing", "0"}, 0},
    {"BracketShelfWidePadding",
     {kBracket},
     {"-o", "{out}", "--packer", "shelf", "--padding", "40", "--size", "256"},
     0},
    {"SharedAtlasShelf", {kBracket, kTerrain}, {"-o", "{out}/", "--packer", "shelf"}, 0},
    {"BracketShapePacker", {kBracket}, {"-o", "{out}", "--packer", "shape", "--atlas", "{out}/a.png"}, 0},
    {"BracketShapeWidePadding",
     {kBracket},
     {"-o", "{out}", "--packer", "shape", "--padding", "40", "--size", "256"},
     0},
    {"SharedAtlasShape", {kBracket, kTerrain}, {"-o", "{out}/", "--packer", "shape", "--spacing", "0.5"}, 0},
    {"BracketCoarseTessellation",
     {kBracket},
     {"-o", "{out}", "--linear-deflection", "1", "--angular-deflection", "1"},
     0},
    {"BracketLooseTolerance", {kBracket}, {"-o", "{out}", "--tolerance", "0.5"}, 0},
    {"BracketTrace", {kBracket}, {"-o", "{out}", "--trace"}, 0, "Packing Charts..."},
    {"TerrainAutoFaces", {kTerrain}, {"-o", "{out}", "--faces", "auto"}, 0},
    {"TerrainSharpAngle", {kTerrain}, {"-o", "{out}", "--faces", "angle:10"}, 0},
    {"TwoPartsKept", {"in:two-parts.obj"}, {"-o", "{out}", "--faces", "parts"}, 0},
    {"SharedAtlasTwoModels", {kBracket, kTerrain}, {"-o", "{out}/", "--atlas", "{out}/atlas.png"}, 0},
    {"OneFileTwoModels", {kBracket, kTerrain}, {"-o", "{out}/both.obj"}, 0},
    {"SeparateInParallel",
     {kBracket, kTerrain},
     {"-o", "{out}", "--separate", "-j", "2", "--atlas", "{out}/atlas.png"},
     0},
    {"SeparateBatchWithACrashingModel",
     {kBracket, "in:crash.step", kTerrain},
     {"-o", "{out}", "--separate", "-j", "2"},
     1,
     "crash.step: could not be read (the reader crashed on it)"},
    // Models from outside the project.
    {"OcctScrewStep", {"occt:step/screw.step"}, {"-o", "{out}", "--atlas", "{out}/a.png", "--size", "128"}, 0},
    {"OcctBottleBrep", {"occt:occ/bottle.brep"}, {"-o", "{out}"}, 0},
    {"OcctHammerIges", {"occt:iges/hammer.iges"}, {"-o", "{out}"}, 0},
    {"OcctLinkrodsStepAssembly", {"occt:step/linkrods.step"}, {"-o", "{out}", "--format", "glb"}, 0},
    {"OcctWedgeBrep", {"occt:occ/wedge_ok.brep"}, {"-o", "{out}", "--format", "glb"}, 0},
    {"SharedNefertitiOff", {"shared:nefertiti.off"}, {"-o", "{out}"}, 0},
    {"SharedAlstomOff", {"shared:ALSTOM_TEST4.off"}, {"-o", "{out}", "--faces", "parts"}, 0},
    {"AssimpSpiderObjParts", {"assimp:OBJ/spider.obj"}, {"-o", "{out}"}, 0},
    // Closed boxes whose texture seams end at corners: each a set of disks
    // that touch there, split rather than projected onto a plane.
    {"AssimpBoxesSeamedToCornersStrict", {"assimp:OBJ/regr01.obj"}, {"-o", "{out}", "--strict"}, 0},
    {"AssimpCubePly", {"assimp:PLY/cube_binary.ply"}, {"-o", "{out}"}, 0},
    {"AssimpSphereStl", {"assimp:STL/sphereWithHole.stl"}, {"-o", "{out}"}, 0},
    {"AssimpWusonPlyLooseHeader", {"assimp:PLY/Wuson.ply"}, {"-o", "{out}"}, 0},
    {"AssimpTwoBoxesNodes", {"assimp:glTF/TwoBoxes/TwoBoxes.gltf"}, {"-o", "{out}"}, 0},
    {"AssimpBoxGlb", {"assimp:glTF2/BoxTextured-glTF-Binary/BoxTextured.glb"}, {"-o", "{out}/box.glb"}, 0},
    {"AssimpBoxGltf", {"assimp:glTF2/BoxTextured-glTF/BoxTextured.gltf"}, {"-o", "{out}", "--format", "gltf"}, 0},
    // Files that cannot be read: exit 1, the file (and line) named.
    {"MissingFile", {"missing:nothing.obj"}, {"-o", "{out}"}, 1, "nothing.obj: no such file"},
    {"NanCoordinate", {"in:nan.obj"}, {"-o", "{out}"}, 1, "nan.obj:2:"},
    {"OffIndexOutOfRange", {"in:bad-index.off"}, {"-o", "{out}"}, 1, "bad-index.off:6:"},
    {"EmptyObj", {"in:empty.obj"}, {"-o", "{out}"}, 1, "empty.obj: holds no faces"},
    {"DegenerateMesh", {"in:degenerate.obj"}, {"-o", "{out}", "--faces", "parts"}, 1, "no surface area"},
    {"OcctEdgeBrepNoFaces", {"occt:occ/edge.brep"}, {"-o", "{out}"}, 1, "edge.brep: holds no faces"},
    {"PointsOnlyPly", {"assimp:PLY/points.ply"}, {"-o", "{out}"}, 1, "points.ply: holds no faces"},
    {"InfiniteGlb",
     {"assimp:glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb"},
     {"-o", "{out}"},
     1,
     "not finite"},
    {"DirectoryAsInput", {"in:"}, {"-o", "{out}"}, 1, "is not a regular file"},
    {"GarbageStep", {"in:garbage.step"}, {"-o", "{out}"}, 1, "garbage.step"},
    {"TruncatedPly", {"in:truncated.ply"}, {"-o", "{out}"}, 1, "truncated.ply:11:"},
    {"HugeCountOff",
     {"in:huge-count.off"},
     {"-o", "{out}"},
     1,
     "huge-count.off:3: the file ends after 1 of 99999999999 vertices"},
    {"GoodAndBadTogether", {kBracket, "in:nan.obj"}, {"-o", "{out}", "--atlas", "{out}/a.png"}, 1, "nan.obj:2:"},
    {"SeparateOneBad", {kBracket, "in:nan.obj"}, {"-o", "{out}", "--separate", "-j", "2"}, 1, "nan.obj:2:"},
    {"TooFineDeflection", {kBracket}, {"-o", "{out}", "--linear-deflection", "1e-6"}, 1, "is too fine"},
    // Outputs that cannot be written: exit 1, nothing left behind.
    {"NewDirectoryRemovedOnFailure", {"in:nan.obj"}, {"-o", "{out}/new/deeper/"}, 1, "nan.obj:2:"},
    // Outputs that cannot be written are found before any work: exit 2.
    {"AtlasInMissingDirectory", {kBracket}, {"-o", "{out}", "--atlas", "{out}/no/such/dir/a.png"}, 2, "a.png"},
    {"ModelInMissingDirectory", {kBracket}, {"-o", "{out}/nodir/x.glb"}, 2, "the folder {out}/nodir does not exist"},
    {"ReportInMissingDirectory", {kBracket}, {"-o", "{out}", "--report", "{out}/no/r.json"}, 2, "r.json"},
    {"ReportIsAFolder", {kBracket}, {"-o", "{out}", "--report", "{in}"}, 2, "is a folder"},
    {"ReportIsAPipe", {kBracket}, {"-o", "{out}", "--report", "{in}/pipe.json"}, 2, "is not a regular file"},
    // Symbolic-link loops: the path named, never an abort.
    {"LoopAsInput", {"in:loop"}, {"-o", "{out}"}, 1, "loop"},
    {"LoopAsOutput", {kBracket}, {"-o", "{in}/loop"}, 2, "-o {in}/loop: Too many levels of symbolic links"},
    {"LoopAsAtlas", {kBracket}, {"-o", "{out}", "--atlas", "{in}/loop.png"}, 2, "--atlas {in}/loop.png: "},
    {"LoopAsReport", {kBracket}, {"-o", "{out}", "--report", "{in}/loop"}, 2, "--report {in}/loop: "},
    // Wrong usage: exit 2 with a one-line reason.
    {"NoInput", {}, {"-o", "{out}"}, 2, "models is required"},
    {"UnknownOption", {kBracket}, {"--frobnicate"}, 2, "frobnicate"},
    {"SpacingAndPadding", {kBracket}, {"-o", "{out}", "--spacing", "1", "--padding", "2"}, 2, "excludes"},
    {"NegativeSpacing", {kBracket}, {"-o", "{out}", "--spacing", "-1"}, 2, "--spacing"},
    {"ZeroTolerance", {kBracket}, {"-o", "{out}", "--tolerance", "0"}, 2, "--tolerance"},
    {"TinySize", {kBracket}, {"-o", "{out}", "--size", "4"}, 2, "--size"},
    {"SizeNotANumber", {kBracket}, {"-o", "{out}", "--size", "abc"}, 2, "--size: takes a whole number"},
    {"JobsNotWhole", {kBracket}, {"-o", "{out}", "-j", "1.5"}, 2, "--jobs: takes a whole number"},
    // Settings that cannot give an atlas.
    {"PaddingLeavesNoRoom", {kBracket}, {"-o", "{out}", "--padding", "500"}, 2, "--padding 500 leaves"},
    {"AbsurdPadding", {kBracket}, {"-o", "{out}", "--padding", "1e9", "--size", "16384"}, 2, "--padding"},
    {"AbsurdSpacing", {kBracket}, {"-o", "{out}", "--spacing", "1e30"}, 2, "--spacing 1e+30 leaves"},
    {"SpacingWiderThanTheModel", {kBracket}, {"-o", "{out}", "--spacing", "100000"}, 2, "no room"},
    {"UnknownModelExtension", {kBracket}, {"-o", "{out}/model.xyz"}, 2, ".obj, .gltf or .glb"},
    {"AtlasNotAPicture", {kBracket}, {"-o", "{out}", "--atlas", "{out}/a.jpg"}, 2, ".png or .svg"},
    {"FormatAgainstExtension", {kBracket}, {"-o", "{out}/m.obj", "--format", "glb"}, 2, "--format"},
    {"SeparateIntoOneFile", {kBracket, kTerrain}, {"-o", "{out}/m.obj", "--separate"}, 2, "directory"},
    {"BadFaceAngle", {kTerrain}, {"-o", "{out}", "--faces", "angle:0"}, 2, "--faces"},
    {"BadFaceMode", {kTerrain}, {"-o", "{out}", "--faces", "many"}, 2, "--faces"},
    {"BadPacker", {kBracket}, {"-o", "{out}", "--packer", "tight"}, 2, "--packer"},
    {"OverwritesInput", {"in:two-parts.obj"}, {"-o", "{in}"}, 2, "would overwrite an input"},
    {"SameNameTwice", {"in:two-parts.obj", "in:two-parts.obj"}, {"-o", "{out}"}, 2, "written twice"},
    // An OBJ line cannot hold a line break: refused before any work.
    {"LineBreakInInputName", {"in:nl\nv 9 9 9.obj"}, {"-o", "{out}"}, 2, "line break"},
    {"LineBreakInAtlasName", {kTerrain}, {"-o", "{out}", "--atlas", "{out}/a\nnewmtl evil.png"}, 2, "line break"},
    {"LineBreakInAtlasNameOfGltf", {kTerrain}, {"-o", "{out}/m.gltf", "--atlas", "{out}/a\nb.png"}, 0},
    // JSON carries UTF-8 text: a name that is not is refused where it would go.
    {"NotUtf8NameInReport", {"in:latin\xe9.obj"}, {"-o", "{out}", "--report", "{out}/r.json"}, 2, "not valid UTF-8"},
    {"NotUtf8NameInGltf", {"in:latin\xe9.obj"}, {"-o", "{out}/m.glb"}, 2, "not valid UTF-8"},
};

// Without the naming function the rows would be known by their position, and adding one in the
// middle would rename those after it.
INSTANTIATE_TEST_SUITE_P(Table, KorUnwrapToolTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.name); });

// A file of three parts, a closed cube, a torus and a flat grid: only the
// grid is a disk. The flattening refuses the other two whole.
struct PartsCase {
  const char* name;
  // Added after the model and the output folder, which are the same for each case.
  std::vector<std::string> options;
  int exitCode;
  bool warned;  // warnings name the refused parts
};

void PrintTo(const PartsCase& c, std::ostream* os) { *os << c.name; }

class KorUnwrapPartsTest : public ::testing::TestWithParam<PartsCase> {};

// Runs the same three shapes under different options and ties the warning to the facts: where one
// is expected the written triangles must really overlap, and where none is, they must not.
TEST_P(KorUnwrapPartsTest, PartsThatAreNoDisksNeverOverlapSilently) {
  const PartsCase& row = GetParam();
  ScratchDirectory in, out, logs;
  const std::string model = in / "shapes.obj";
  kortool_test::WriteText(
      model, kortool_test::ObjOf({kortool_test::Cube(0.0f), kortool_test::Torus(3.0f), kortool_test::Grid(6.0f)}));
  std::vector<std::string> arguments{model, "-o", out.Path().string() + "/"};
  arguments.insert(arguments.end(), row.options.begin(), row.options.end());
  const RunResult run = RunTool(arguments, logs);
  ASSERT_EQ(run.exitCode, row.exitCode) << run.stderrText;
  // The whole start of the line is matched, with the file and the beginning of a face's name, so
  // some other message that mentions the file does not count as this warning.
  const bool warned = run.stderrText.find("warning: " + model + ": face_") != std::string::npos;
  EXPECT_EQ(warned, row.warned) << run.stderrText;
  if (row.exitCode != 0) {
    EXPECT_TRUE(out.Files().empty()) << "nothing is written";
    // The refusal has to name the option that caused it, because the same input and options pass
    // without it.
    EXPECT_NE(run.stderrText.find("--strict"), std::string::npos) << run.stderrText;
    return;
  }
  const kortool_test::ObjContents obj = kortool_test::ReadObj(out / "shapes.obj");
  CheckUvs(obj.uvs, "shapes.obj");
  const long long overlaps = kortool_test::OverlappingTrianglePairs(obj);
  if (row.warned) {
    EXPECT_GT(overlaps, 0) << "the warning is about real overlap";
    EXPECT_NE(run.stderrText.find("projected onto its plane"), std::string::npos) << run.stderrText;
  } else {
    EXPECT_EQ(overlaps, 0);
    // Three parts kept whole would give three groups, so more than three shows that something was
    // cut.
    EXPECT_GT(obj.groupOrder.size(), 3u) << "the cube and the torus are split";
  }
}

// --strict turns the overlap that is otherwise warned of into exit code 1. The last two rows show
// the pair: the same parts kept whole, first written with a warning, then refused. In the split
// rows nothing is left to object to, so --strict passes.
const PartsCase kPartsCases[] = {
    {"SplitByDefault", {}, 0, false},
    {"SplitByDefaultStrict", {"--strict"}, 0, false},
    {"SplitByDefaultShelf", {"--packer", "shelf"}, 0, false},
    {"KeptWholeWarned", {"--faces", "parts"}, 0, true},
    {"KeptWholeStrictFails", {"--faces", "parts", "--strict"}, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Shapes, KorUnwrapPartsTest, ::testing::ValuesIn(kPartsCases),
                         [](const ::testing::TestParamInfo<PartsCase>& info) { return std::string(info.param.name); });

// Parts of a file that are disks, a tube among them, stay one face each by
// default; --faces auto splits them too.
TEST(KorUnwrapToolRunTest, DiskPartsOfAFileStayWhole) {
  // Each pass has new directories, so the charts counted in the second cannot come from a file the
  // first one left.
  for (const bool split : {false, true}) {
    ScratchDirectory in, out, logs;
    const std::string model = in / "disks.obj";
    kortool_test::WriteText(model, kortool_test::ObjOf({kortool_test::Tube(0.0f), kortool_test::Grid(3.0f)}));
    std::vector<std::string> arguments{model, "-o", out.Path().string() + "/"};
    if (split) arguments.insert(arguments.end(), {"--faces", "auto"});
    const RunResult run = RunTool(arguments, logs);
    ASSERT_EQ(run.exitCode, 0) << run.stderrText;
    const std::size_t charts = kortool_test::ReadObj(out / "disks.obj").groupOrder.size();
    if (split) {
      // Two parts go in, so exactly two groups mean both stayed whole, and a third can only come
      // from a cut.
      EXPECT_GT(charts, 2u) << "the tube is cut by its normals";
    } else {
      EXPECT_EQ(charts, 2u) << run.stderrText;
    }
  }
}

// A long open tube flattened whole squeezes one rim against the other until
// its coordinates no longer tell its triangles apart; cut into strips along
// shortest seams it unrolls, however its faces are split.
TEST(KorUnwrapToolRunTest, LongTubeBecomesStripsWithoutFlips) {
  kortool_test::Shape tube = kortool_test::Tube(0.0f, 24, 76);
  // Positions are stored as x, y, z in turn, so the indices 2, 5, 8 and on are the z values.
  // Stretching these alone by 20 makes the tube long without changing its width.
  for (std::size_t k = 2; k < tube.positions.size(); k += 3) tube.positions[k] *= 20.0f;
  for (const char* faces : {"auto", "angle:30"}) {
    ScratchDirectory in, out, logs;
    const std::string model = in / "tube.obj";
    kortool_test::WriteText(model, kortool_test::ObjOf({tube}));
    // With --strict a chart that would only be warned about ends the run with an error, so exit
    // code 0 already says that none was.
    const RunResult run = RunTool({model, "-o", out.Path().string() + "/", "--faces", faces, "--strict"}, logs);
    ASSERT_EQ(run.exitCode, 0) << faces << ": " << run.stderrText;
    EXPECT_GE(kortool_test::ReadObj(out / "tube.obj").groupOrder.size(), 2u) << faces;
  }
}

// Two jobs give the scheduling a chance to vary between the runs. The runs write to different
// folders, so equal bytes also show that no output path has slipped into a file. No report is
// asked for, as its timings would differ.
TEST(KorUnwrapToolRunTest, SameInputSameBytes) {
  ScratchDirectory first, second, logs;
  const auto run = [&](const ScratchDirectory& out) {
    return RunTool({std::string(KORVIS_SOURCE_DIR) + "/examples/bracket.step",
                    std::string(KORVIS_SOURCE_DIR) + "/examples/terrain-patch.obj", "-o", out.Path().string(),
                    "--atlas", out / "atlas.png", "--atlas", out / "atlas.svg", "--separate", "-j", "2"},
                   logs);
  };
  ASSERT_EQ(run(first).exitCode, 0);
  ASSERT_EQ(run(second).exitCode, 0);
  // Has to hold before the loop, which takes the names from the first run and opens the same ones
  // in the second.
  ASSERT_EQ(first.Files(), second.Files());
  for (const std::string& file : first.Files())
    EXPECT_EQ(kortool_test::ReadBytes(first / file), kortool_test::ReadBytes(second / file)) << file;
}

// The shape packer on CAD models whose faces leave most of their rectangles
// empty: it covers more of the square than the dense packer, by at least
// the margin it showed when it was built (a regression bound).
TEST(KorUnwrapToolRunTest, ShapePackerCoversMoreOnCadModels) {
  struct Model {
    std::string path;
    // The least share of the square the shape packer must cover on this model, between 0 and 1.
    double shapeAtLeast;
  };
  const Model models[] = {{std::string(KORVIS_SOURCE_DIR) + "/examples/bracket.step", 0.85},
                          {kOcctData + "/occ/MODERN_Table_1.brep", 0.78},
                          {kOcctData + "/occ/wedge_ok.brep", 0.77},
                          // Fits only with its large charts at the second spread of turns.
                          {kOcctData + "/occ/Pump_Nut.brep", 0.605}};
  for (const Model& model : models) {
    // The first model is part of the source tree, so the test still compares something when the
    // optional samples are absent.
    if (!std::filesystem::exists(model.path)) continue;  // an optional package's sample
    SCOPED_TRACE(model.path);
    // Index 0 is the dense packer and 1 the shape packer, matching the loop variable that picks
    // the option.
    double coverage[2] = {0.0, 0.0};
    for (int shape = 0; shape < 2; ++shape) {
      ScratchDirectory out, logs;
      const RunResult run = RunTool({model.path, "-o", out.Path().string() + "/", "--packer", shape ? "shape" : "dense",
                                     "--report", out / "report.json"},
                                    logs);
      ASSERT_EQ(run.exitCode, 0) << run.stderrText;
      const Json report = Json::parse(kortool_test::ReadBytes(out / "report.json"));
      coverage[shape] = report["atlases"][0]["packing"]["coverage"].get<double>();
    }
    EXPECT_GE(coverage[1], model.shapeAtLeast);
    // A fixed lead on top of the bound above: at a coverage of 0.86 for the shape packer, the
    // dense one has to stay below 0.81.
    EXPECT_GT(coverage[1], coverage[0] + 0.05);
  }
}

// Mesh samples with slivers thinner in their charts than a float step of the
// square: rounding the written coordinates turned one triangle over in each
// of six faces of the head, each valid as the chart held it (the motor's
// slivers round into no area), and carried a corner across an edge it does
// not share in the motor's face 23 (a T-junction of the surface) and, with
// the shelf and shape packers, in the head's faces 109 and 138. Nothing comes
// out turned or overlapping, with every packer.
struct SliverSample {
  // The bare name of a sample: "motor" is read from the "stl" folder of the OpenCASCADE data as
  // "motor.stl", and the name is used in the test's name too.
  const char* model;
  const char* packer;
};

// The head takes minutes under the sanitizers' slowdown, the shape packer
// most of a minute: there the motor alone runs with the default packer, and
// the module's own sliver fixtures carry the check.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const SliverSample kSliverSamples[] = {{"motor", "dense"}};
#else
// Both models with each of the three packers, since where a chart lands in the square decides how
// its coordinates round to floats.
const SliverSample kSliverSamples[] = {{"head", "dense"},  {"head", "shelf"},  {"head", "shape"},
                                       {"motor", "dense"}, {"motor", "shelf"}, {"motor", "shape"}};
#endif

class KorUnwrapToolSliverTest : public ::testing::TestWithParam<SliverSample> {};

TEST_P(KorUnwrapToolSliverTest, SliversStayUnturnedAndApartOnceWrittenAsFloats) {
  const std::string model = kOcctData + "/stl/" + GetParam().model + ".stl";
  if (!std::filesystem::exists(model)) GTEST_SKIP() << "an optional package's sample";
  ScratchDirectory out, logs;
  const RunResult run = RunTool(
      {model, "-o", out.Path().string() + "/", "--packer", GetParam().packer, "--report", out / "report.json"}, logs);
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  // The exit code is not enough, because without --strict such a chart may pass with a warning.
  // The words are searched for on stderr here, and the figures of each chart are read from the
  // report below.
  EXPECT_EQ(run.stderrText.find("flipped"), std::string::npos) << run.stderrText;
  EXPECT_EQ(run.stderrText.find("overlapping"), std::string::npos) << run.stderrText;
  const Json report = Json::parse(kortool_test::ReadBytes(out / "report.json"));
  for (const Json& chart : report["atlases"][0]["charts"]) {
    // Puts the face's name into the failure message; the numbers alone would not tell which chart
    // is wrong.
    SCOPED_TRACE(chart["face"].get<std::string>());
    EXPECT_EQ(chart["flipped_triangles"].get<int>(), 0);
    EXPECT_EQ(chart["overlapping_pairs"].get<int>(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, KorUnwrapToolSliverTest, ::testing::ValuesIn(kSliverSamples),
                         [](const ::testing::TestParamInfo<SliverSample>& info) {
                           // Gives names such as "motor_dense". The first part has to be a
                           // std::string, since two character pointers cannot be added.
                           return std::string(info.param.model) + "_" + info.param.packer;
                         });

// A CAD mesh whose face 45 narrows to a neck beside a 0.09-degree ear: the
// angles' relaxation from the embedding closed the neck and left the ear
// stretched 137 times (and its chart overlapping itself once packed). Every
// chart stays valid and under the distortion bound.
TEST(KorUnwrapToolRunTest, CadMeshChartsStayValidAndUnderTheDistortionBound) {
  const std::string model = kOcctData + "/stl/bearing.stl";
  if (!std::filesystem::exists(model)) GTEST_SKIP() << "an optional package's sample";
  ScratchDirectory out, logs;
  const RunResult run = RunTool({model, "-o", out.Path().string() + "/", "--report", out / "report.json"}, logs);
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  const Json report = Json::parse(kortool_test::ReadBytes(out / "report.json"));
  for (const Json& chart : report["atlases"][0]["charts"]) {
    SCOPED_TRACE(chart["face"].get<std::string>());
    EXPECT_EQ(chart["flipped_triangles"].get<int>(), 0);
    EXPECT_EQ(chart["overlapping_pairs"].get<int>(), 0);
    // Holds for each chart on its own, so a single stretched ear cannot hide behind a good
    // average. The stretch of 137 described above would be far over it.
    EXPECT_LE(chart["max_angle_distortion"].get<double>(), 20.0);
  }
}

// Looks for plain pieces of text anywhere in the help. The defaults are searched for apart from
// the options, so this shows that a value is printed but not which option it stands beside.
TEST(KorUnwrapToolRunTest, HelpListsEveryOptionWithItsDefault) {
  ScratchDirectory logs;
  const RunResult run = RunTool({"--help"}, logs);
  ASSERT_EQ(run.exitCode, 0);
  for (const char* option : {"--output", "--format", "--atlas", "--size", "--report", "--spacing", "--padding",
                             "--tolerance", "--linear-deflection", "--angular-deflection", "--packer", "--faces",
                             "--separate", "--jobs", "--strict", "--trace"})
    EXPECT_NE(run.stdoutText.find(option), std::string::npos) << option;
  for (const char* fallback : {"=1024", "=4", "=0.01", "=0.5", "=dense"})
    EXPECT_NE(run.stdoutText.find(fallback), std::string::npos) << fallback;
}

// Without -o the models go to the current folder as <name>.unwrapped.obj:
// a model in that folder is never overwritten, one elsewhere never touched.
TEST(KorUnwrapToolRunTest, DefaultOutputIsNamedAfterTheInputInTheCurrentFolder) {
  ScratchDirectory here, elsewhere, logs;
  const std::string terrain = std::string(KORVIS_SOURCE_DIR) + "/examples/terrain-patch.obj";
  std::filesystem::copy_file(terrain, here / "terrain-patch.obj");
  std::filesystem::copy_file(std::string(KORVIS_SOURCE_DIR) + "/examples/bracket.step", elsewhere / "bracket.step");
  // The first model is given by a relative name, which works only because the tool is started in
  // `here`; the second is given by its full path. Outputs of both are expected in `here`.
  const RunResult run = RunTool({"terrain-patch.obj", elsewhere / "bracket.step"}, logs, here.Path().string());
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  // The input lies in the very folder the output goes to, so only the added ".unwrapped" keeps it
  // from being replaced.
  EXPECT_EQ(kortool_test::ReadBytes(here / "terrain-patch.obj"), kortool_test::ReadBytes(terrain));
  for (const char* name : {"terrain-patch.unwrapped.obj", "terrain-patch.unwrapped.mtl", "bracket.unwrapped.obj"})
    EXPECT_TRUE(std::filesystem::exists(here / name)) << name;
  EXPECT_EQ(elsewhere.Files(), std::vector<std::string>{"bracket.step"});
  EXPECT_NE(run.stderrText.find("terrain-patch.obj: 1 face, 625 vertices"), std::string::npos) << "singular";
  // The bracket's 14 faces and the terrain's one face make the 15 charts of the shared atlas.
  EXPECT_NE(run.stderrText.find(": 15 charts ("), std::string::npos) << run.stderrText;
}

// Bad files among good ones (one malformed, one that crashes the CAD
// parser): every good model is written, each bad one reported, exit 1; with
// the atlas shared, the good ones share it.
TEST(KorUnwrapToolRunTest, KeepGoingWritesEveryGoodModel) {
  std::string crashing = kortool_test::ReadBytes(std::string(KORVIS_SOURCE_DIR) + "/examples/bracket.step");
  const std::size_t point = crashing.find("#86 = CARTESIAN_POINT");
  // Stops here if the example no longer holds this entity: the file would then be a readable model
  // and the crash expected below would not come.
  ASSERT_NE(point, std::string::npos);
  crashing.replace(point, std::strlen("#86 = CARTESIAN_POINT"), "#86 = DIRECTION");
  // The two ways of packing take the failures differently: with separate atlases a bad model loses
  // only its own, while a shared one has to be built from those that are left.
  for (const bool separate : {true, false}) {
    ScratchDirectory in, out, logs;
    kortool_test::WriteText(in / "bad.obj", "v 0 0 0\nv 1 0 nan\nv 0 1 0\nf 1 2 3\n");
    kortool_test::WriteText(in / "crash.step", crashing);
    std::vector<std::string> arguments{std::string(KORVIS_SOURCE_DIR) + "/examples/terrain-patch.obj",
                                       in / "bad.obj",
                                       in / "crash.step",
                                       std::string(KORVIS_SOURCE_DIR) + "/examples/bracket.step",
                                       "-o",
                                       out.Path().string() + "/",
                                       "--keep-going",
                                       "--atlas",
                                       out / "a.png"};
    if (separate) arguments.push_back("--separate");
    const RunResult run = RunTool(arguments, logs);
    // --keep-going saves the good models but does not hide the bad ones: a run that lost an input
    // still reports failure.
    EXPECT_EQ(run.exitCode, 1) << run.stderrText;
    EXPECT_NE(run.stderrText.find("bad.obj:2:"), std::string::npos) << run.stderrText;
    EXPECT_NE(run.stderrText.find("crash.step: could not be read (the reader crashed on it)"), std::string::npos)
        << run.stderrText;
    std::vector<std::string> files = out.Files();
    // Sorted so that the comparison does not depend on the order in which the directory was
    // listed.
    std::sort(files.begin(), files.end());
    // One --atlas name cannot serve two pictures, so with --separate the model's name is added to
    // it: "a.png" becomes "a-bracket.png" and "a-terrain-patch.png". The bad models leave no file
    // in either list.
    const std::vector<std::string> expected =
        separate
            ? std::vector<std::string>{"a-bracket.png", "a-terrain-patch.png", "bracket.mtl",
                                       "bracket.obj",   "terrain-patch.mtl",   "terrain-patch.obj"}
            : std::vector<std::string>{"a.png", "bracket.mtl", "bracket.obj", "terrain-patch.mtl", "terrain-patch.obj"};
    EXPECT_EQ(files, expected) << "separate: " << separate;
  }
}

// A B-rep face the mesher cannot tessellate fails the model: a smaller model
// is no success. --keep-going settles for the rest, with a warning that the
// report keeps too.
TEST(KorUnwrapToolRunTest, FaceThatDoesNotTessellateFailsUnlessKeepGoing) {
  // Six of this file's seven faces can be meshed. The block below runs it without --keep-going,
  // the rest of the test with it.
  const std::string model = std::string(KORVIS_SOURCE_DIR) + "/tests/data/cad/box-and-plane.brep";
  {
    ScratchDirectory out, logs;
    const RunResult run = RunTool({model, "-o", out.Path().string() + "/"}, logs);
    EXPECT_EQ(run.exitCode, 1) << run.stderrText;
    EXPECT_NE(run.stderrText.find(model + ": B-rep face 6 of 7 did not tessellate"), std::string::npos)
        << run.stderrText;
    EXPECT_TRUE(out.Files().empty());
  }
  ScratchDirectory out, logs;
  const RunResult run =
      RunTool({model, "-o", out.Path().string() + "/", "--keep-going", "--report", out / "report.json"}, logs);
  // Success this time, unlike a model that cannot be read at all: the file still gives a usable
  // model, and the loss is told as a warning.
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  const std::string warning = "B-rep face 6 did not tessellate and is left out";
  EXPECT_NE(run.stderrText.find(warning), std::string::npos) << run.stderrText;
  EXPECT_NE(kortool_test::ReadBytes(out / "report.json").find(warning), std::string::npos);
  // The warning has to come with a model that was really written, since a run could print it and
  // still stop.
  EXPECT_TRUE(std::filesystem::exists(out / "box-and-plane.obj"));
}

struct QuietCase {
  const char* name;
  std::vector<std::string> options;
  // Searched for as a part of stderr, so a case can pin down one phrase and leave the rest free.
  const char* present;  // on stderr ("" for none)
  bool silent;          // stderr empty
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class KorUnwrapMessagesTest : public ::testing::TestWithParam<QuietCase> {};

// The bracket is written in each case, so options that change what is said must not change whether
// the model comes out.
TEST_P(KorUnwrapMessagesTest, SaysWhatItIsAskedTo) {
  const QuietCase& row = GetParam();
  ScratchDirectory out, logs;
  std::vector<std::string> arguments{std::string(KORVIS_SOURCE_DIR) + "/examples/bracket.step", "-o",
                                     out.Path().string()};
  arguments.insert(arguments.end(), row.options.begin(), row.options.end());
  const RunResult run = RunTool(arguments, logs);
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  if (row.silent) {
    EXPECT_EQ(run.stderrText, "");
  }
  if (*row.present != '\0') {
    EXPECT_NE(run.stderrText.find(row.present), std::string::npos) << run.stderrText;
  }
  EXPECT_TRUE(std::filesystem::exists(out / "bracket.obj"));
}

// These texts hold exact figures of the bracket, and the verbose one also the library's version
// inside the product name. A change in meshing, in packing or in that library shows up here even
// when the messages are still formed correctly.
const QuietCase kMessageCases[] = {
    {"Summary", {}, "14 faces, 444 vertices, 428 triangles", false},
    {"Quiet", {"-q"}, "", true},
    {"VerboseFaces", {"-v"}, "bracket.step: Open CASCADE STEP translator 7.6 1/face 13: ", false},
    // Its gap is in texels: no "spacing 0 model units".
    {"ShapePackerTellsItsPadding", {"--packer", "shape"}, "coverage 0.860, padding 4.0 px at 1024\n", false},
    {"SpacingInModelUnits", {"--spacing", "0.5"}, ", spacing 0.5 model units (", false},
};

INSTANTIATE_TEST_SUITE_P(Options, KorUnwrapMessagesTest, ::testing::ValuesIn(kMessageCases),
                         [](const ::testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

TEST(KorUnwrapToolRunTest, VersionIsPrinted) {
  ScratchDirectory logs;
  const RunResult run = RunTool({"--version"}, logs);
  EXPECT_EQ(run.exitCode, 0);
  // Searching backwards from position 0 can only match at the very start, so this means "begins
  // with". The version after the name is not compared.
  EXPECT_EQ(run.stdoutText.rfind("korunwrap ", 0), 0u) << run.stdoutText;
}

TEST(KorUnwrapToolRunTest, ModelsReferToTheAtlasPictureRelativeToThemselves) {
  ScratchDirectory out, logs;
  // Has to be made by hand: the tool creates the output folder named by -o with a closing slash
  // but refuses a picture in a folder that is missing. "models" is left for the first run to
  // create.
  std::filesystem::create_directories(out.Path() / "pictures");
  const std::string bracket = std::string(KORVIS_SOURCE_DIR) + "/examples/bracket.step";
  ASSERT_EQ(RunTool({bracket, "-o", out / "models/", "--atlas", out / "pictures/atlas.png"}, logs).exitCode, 0);
  // The link starts from the folder of the material file, so it goes up out of "models" and down
  // into "pictures". The line break at the end makes sure the name ends there.
  EXPECT_NE(kortool_test::ReadBytes(out / "models/bracket.mtl").find("map_Kd ../pictures/atlas.png\n"),
            std::string::npos);
  // Needs the run before it: -o names a file this time, and a file in a missing folder is refused,
  // so "models" must already be there.
  ASSERT_EQ(RunTool({bracket, "-o", out / "models/b.gltf", "--atlas", out / "pictures/atlas.png"}, logs).exitCode, 0);
  const Json gltf = Json::parse(kortool_test::ReadBytes(out / "models/b.gltf"));
  EXPECT_EQ(gltf["images"][0]["uri"], "../pictures/atlas.png");
}

TEST(KorUnwrapToolRunTest, NamesWithSpacesAreWrittenWhole) {
  ScratchDirectory out, logs;
  const std::string model = out / "my model.obj";
  std::filesystem::copy_file(std::string(KORVIS_SOURCE_DIR) + "/examples/terrain-patch.obj", model);
  ASSERT_EQ(RunTool({model, "-o", out / "made/", "--atlas", out / "made/my atlas.png"}, logs).exitCode, 0);
  // The line breaks on both sides show that the name fills its line, with the space neither cut
  // off, quoted nor escaped.
  EXPECT_NE(kortool_test::ReadBytes(out / "made/my model.obj").find("\nmtllib my model.mtl\n"), std::string::npos);
  EXPECT_NE(kortool_test::ReadBytes(out / "made/my model.mtl").find("\nmap_Kd my atlas.png\n"), std::string::npos);
  ASSERT_EQ(RunTool({model, "-o", out / "made/m.gltf", "--atlas", out / "made/my atlas.png"}, logs).exitCode, 0);
  // A glTF file refers to the picture by a URI, where a space has to be written as %20; the
  // material file above keeps the plain space.
  EXPECT_EQ(Json::parse(kortool_test::ReadBytes(out / "made/m.gltf"))["images"][0]["uri"], "my%20atlas.png");
}

// The report with its timings, the one part that may differ between runs,
// taken out.
Json WithoutTimings(Json json) {
  // Works on its own copy, so the caller's report is left as it was. Each object loses its
  // "timings" key, if it has one, and its values are then treated the same way, so timings are
  // found at any depth. Plain values come back unchanged.
  if (json.is_object()) {
    json.erase("timings");
    for (auto& entry : json.items()) entry.value() = WithoutTimings(entry.value());
  } else if (json.is_array()) {
    for (auto& element : json) element = WithoutTimings(element);
  }
  return json;
}

// Every test model on one atlas, its charts built and measured on N threads:
// the same files, byte for byte, as on one, and the same report.
class KorUnwrapToolThreadsTest : public ::testing::TestWithParam<int> {};

// Compares a run on one thread with one on the given number. Pictures and models must match byte
// for byte; the report is compared as data, after its two expected differences, timings and
// folder, are taken out.
TEST_P(KorUnwrapToolThreadsTest, SameBytesAsOnOneThread) {
  std::vector<std::string> inputs = {std::string(KORVIS_SOURCE_DIR) + "/examples/bracket.step",
                                     std::string(KORVIS_SOURCE_DIR) + "/examples/terrain-patch.obj"};
  for (const char* mesh : {"ALSTOM_TEST4.off", "cylinder_locally_refined.off", "mech-holes-shark.off", "nefertiti.off",
                           "patch-01.off", "plane.off", "three_peaks.off"})
    inputs.push_back(std::string(KORVIS_TEST_MESHES_DIR) + "/" + mesh);
  ScratchDirectory one, many, logs;
  // The same inputs in the same order for both runs: besides the output folder only the number
  // after -j differs, so a difference in the files can only come from the threads.
  const auto run = [&](const ScratchDirectory& out, int threads) {
    std::vector<std::string> arguments = inputs;
    for (const std::string& option :
         {std::string("-o"), out.Path().string() + "/", std::string("--atlas"), out / "atlas.png",
          std::string("--report"), out / "report.json", std::string("-j"), std::to_string(threads)})
      arguments.push_back(option);
    return RunTool(arguments, logs);
  };
  ASSERT_EQ(run(one, 1).exitCode, 0);
  ASSERT_EQ(run(many, GetParam()).exitCode, 0);
  ASSERT_EQ(one.Files(), many.Files());
  for (const std::string& file : one.Files()) {
    // Left for the comparison after the loop, as its raw bytes hold timings and the run's own
    // folder.
    if (file == "report.json") continue;
    EXPECT_EQ(kortool_test::ReadBytes(one / file), kortool_test::ReadBytes(many / file)) << file;
  }
  // The report names the outputs, in each run's own directory.
  const auto report = [&](const ScratchDirectory& out) {
    std::string text = kortool_test::ReadBytes(out / "report.json");
    const std::string directory = out.Path().string();
    // The search goes on from the place just replaced. The text put in is a fixed mark that does
    // not contain the folder's path, so the loop moves forward and ends.
    for (std::size_t at = text.find(directory); at != std::string::npos; at = text.find(directory, at))
      text.replace(at, directory.size(), "{out}");
    return WithoutTimings(Json::parse(text));
  };
  // A report that recorded the number of threads would fail here too: the two may differ in their
  // timings and in nothing else.
  EXPECT_EQ(report(one), report(many));
}

INSTANTIATE_TEST_SUITE_P(Counts, KorUnwrapToolThreadsTest, ::testing::Values(2, 7, 15),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Test names cannot start from a bare parameter value in a readable
                           // way, so 7 becomes "On7Threads".
                           return "On" + std::to_string(info.param) + "Threads";
                         });

}  // namespace
