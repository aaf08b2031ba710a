#include "tools/io/KorCadReader.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Surface.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Poly_Triangulation.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "tools/io/KorCadAssembly.h"
#include "tools/io/KorInputError.h"
#include "tools/io/KorInputPath.h"
#include "tools/io/KorProductName.h"

namespace {

enum class CadFormat { Step, Iges, Brep, Unknown };

std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

CadFormat FormatOf(const std::string& path) {
  const std::string extension = LowerExtension(path);
  if (extension == ".step" || extension == ".stp") return CadFormat::Step;
  if (extension == ".iges" || extension == ".igs") return CadFormat::Iges;
  if (extension == ".brep") return CadFormat::Brep;
  return CadFormat::Unknown;
}

// The STEP and IGES translators keep their settings in process-wide static
// tables, so files are translated one at a time even when several are
// processed in parallel; tessellation runs outside the lock.
std::mutex& TranslatorMutex() {
  static std::mutex mutex;
  return mutex;
}

// OpenCASCADE reports through a messenger that prints to stdout; the tool
// reports failures itself, and stdout must stay clean.
void SilenceMessenger() {
  static const bool silenced = [] {
    Message::DefaultMessenger()->ChangePrinters().Clear();
    return true;
  }();
  (void)silenced;
}

CadFormat FormatOf(const std::string& path, KorModelFormat known) {
  switch (known) {
    case KorModelFormat::Step:
      return CadFormat::Step;
    case KorModelFormat::Iges:
      return CadFormat::Iges;
    case KorModelFormat::Brep:
      return CadFormat::Brep;
    default:
      return FormatOf(path);
  }
}

// A file's shape, and for STEP and IGES its product structure.
struct LoadedShape {
  TopoDS_Shape shape;
  std::optional<KorCadAssembly> assembly;
};

LoadedShape LoadShape(const std::string& path, KorModelFormat known) {
  std::lock_guard<std::mutex> lock(TranslatorMutex());
  SilenceMessenger();
  LoadedShape loaded;
  switch (FormatOf(path, known)) {
    case CadFormat::Step:
    case CadFormat::Iges:
      loaded.assembly = KorCadAssembly::Read(path, FormatOf(path, known) == CadFormat::Iges);
      loaded.shape = loaded.assembly->Shape();
      return loaded;
    case CadFormat::Brep: {
      BRep_Builder builder;
      if (!BRepTools::Read(loaded.shape, path.c_str(), builder)) throw KorInputError(path, "not a readable BREP file");
      return loaded;
    }
    case CadFormat::Unknown:
      break;
  }
  throw KorInputError(path, "not a CAD file (expected .step, .stp, .iges, .igs or .brep)");
}

double LinearDeflection(const TopoDS_Shape& shape, const KorCadReadOptions& options, const std::string& path) {
  Bnd_Box box;
  BRepBndLib::Add(shape, box);
  if (box.IsVoid()) throw KorInputError(path, "holds no geometry");
  const double diagonal = std::sqrt(box.SquareExtent());
  if (!(diagonal > 0.0) || !std::isfinite(diagonal)) throw KorInputError(path, "has no usable size");
  const double deflection =
      options.linearDeflection > 0.0 ? options.linearDeflection : options.relativeDeflection * diagonal;
  const double finest = KorCadReadOptions::kFinestRelativeDeflection * diagonal;
  if (!(deflection >= finest))
    throw KorInputError(path, "a linear deflection of " + std::to_string(deflection) +
                                  " is too fine for a model of diagonal " + std::to_string(diagonal) +
                                  "; use at least " + std::to_string(finest));
  return deflection;
}

void Append(std::vector<float>& values, const gp_XYZ& xyz) {
  values.push_back(static_cast<float>(xyz.X()));
  values.push_back(static_cast<float>(xyz.Y()));
  values.push_back(static_cast<float>(xyz.Z()));
}

void Append(std::vector<double>& values, const gp_XYZ& xyz) {
  values.insert(values.end(), {xyz.X(), xyz.Y(), xyz.Z()});
}

// Area-weighted triangle normals summed per node (index 0 unused), for the
// nodes where the surface gives no normal (a cone's apex, a pole).
std::vector<gp_XYZ> TriangleNormalSums(const Poly_Triangulation& triangulation) {
  std::vector<gp_XYZ> sums(static_cast<std::size_t>(triangulation.NbNodes()) + 1, gp_XYZ(0.0, 0.0, 0.0));
  for (int t = 1; t <= triangulation.NbTriangles(); ++t) {
    int n[3];
    triangulation.Triangle(t).Get(n[0], n[1], n[2]);
    const gp_XYZ a = triangulation.Node(n[0]).XYZ();
    const gp_XYZ normal = (triangulation.Node(n[1]).XYZ() - a).Crossed(triangulation.Node(n[2]).XYZ() - a);
    for (int k : n) sums[static_cast<std::size_t>(k)] += normal;
  }
  return sums;
}

// Normals at the nodes in the triangulation's own frame, pointing out of the
// face as oriented in the shape.
class NodeNormals {
 public:
  NodeNormals(const Handle(Geom_Surface) & surface, const Poly_Triangulation& triangulation, bool reversed)
      : surface_(surface), triangulation_(triangulation), reversed_(reversed) {}

  gp_Dir At(int node) {
    if (!surface_.IsNull() && triangulation_.HasUVNodes()) {
      const gp_Pnt2d uv = triangulation_.UVNode(node);
      GeomLProp_SLProps props(surface_, uv.X(), uv.Y(), 1, Precision::Confusion());
      if (props.IsNormalDefined()) return reversed_ ? props.Normal().Reversed() : props.Normal();
    }
    if (fallback_.empty()) fallback_ = TriangleNormalSums(triangulation_);
    const gp_XYZ sum = fallback_[static_cast<std::size_t>(node)];
    if (sum.Modulus() <= 0.0) return gp_Dir(0.0, 0.0, 1.0);
    // Triangles are still in the surface's winding here.
    return gp_Dir(reversed_ ? sum.Reversed() : sum);
  }

 private:
  const Handle(Geom_Surface) & surface_;
  const Poly_Triangulation& triangulation_;
  bool reversed_;
  std::vector<gp_XYZ> fallback_;
};

bool IsPlane(const TopoDS_Face& face, const Handle(Geom_Surface) & surface) {
  // A face that has only its triangulation (a mesh kept in a B-rep file)
  // has no surface to ask.
  if (surface.IsNull()) return false;
  BRepAdaptor_Surface adaptor(face, Standard_False);
  return adaptor.GetType() == GeomAbs_Plane;
}

// Fills `out` from the face's triangulation; false when it has none.
bool ConvertFace(const TopoDS_Face& face, KorModelFace& out) {
  TopLoc_Location location;
  const Handle(Poly_Triangulation)& triangulation = BRep_Tool::Triangulation(face, location);
  if (triangulation.IsNull() || triangulation->NbTriangles() == 0) return false;

  // The surface and the triangulation may sit under different locations;
  // each normal is computed in the surface's frame and carried over.
  TopLoc_Location surfaceLocation;
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, surfaceLocation);
  const gp_Trsf placement = location.Transformation();
  const gp_Trsf normalPlacement = surfaceLocation.Transformation();
  const bool reversed = face.Orientation() == TopAbs_REVERSED;
  // A mirroring placement turns the triangles' winding against the normals.
  const bool mirrored = placement.IsNegative();

  const int nodeCount = triangulation->NbNodes();
  out.positions.reserve(3 * static_cast<std::size_t>(nodeCount));
  out.normals.reserve(3 * static_cast<std::size_t>(nodeCount));
  NodeNormals normals(surface, *triangulation, reversed);
  for (int i = 1; i <= nodeCount; ++i) {
    Append(out.positions, triangulation->Node(i).Transformed(placement).XYZ());
    Append(out.normals, normals.At(i).Transformed(normalPlacement).XYZ());
  }
  out.triangles.reserve(3 * static_cast<std::size_t>(triangulation->NbTriangles()));
  for (int t = 1; t <= triangulation->NbTriangles(); ++t) {
    int n1 = 0, n2 = 0, n3 = 0;
    triangulation->Triangle(t).Get(n1, n2, n3);
    if (reversed != mirrored) std::swap(n2, n3);
    for (int n : {n1, n2, n3}) out.triangles.push_back(n - 1);
  }
  out.planar = IsPlane(face, surface);
  return true;
}

// The mesher gives up on a face quietly, also when an allocation or a
// thread fails in it. A face that meshes when tried again alone was lost to
// such a shortage, not to its geometry: that is an allocation failure,
// whatever leniency the caller asked for.
void ThrowIfAnyMeshesAlone(const std::vector<TopoDS_Face>& faces, double deflection, double angularDeflection) {
  for (const TopoDS_Face& face : faces) {
    BRepMesh_IncrementalMesh alone(face, deflection, Standard_False, angularDeflection, Standard_False);
    TopLoc_Location location;
    const Handle(Poly_Triangulation)& triangulation = BRep_Tool::Triangulation(face, location);
    if (!triangulation.IsNull() && triangulation->NbTriangles() > 0) throw std::bad_alloc();
  }
}

// The model's faces as they are converted, and those that did not
// tessellate (numbered over all B-rep faces met).
struct FaceGatherer {
  explicit FaceGatherer(KorModel& into) : model(into) {}

  // The face added, or null when it has no triangulation.
  KorModelFace* Add(const TopoDS_Face& face) {
    const int number = faceCount++;
    KorModelFace converted;
    if (!ConvertFace(face, converted)) {
      missing.push_back(number);
      untessellated.push_back(face);
      return nullptr;
    }
    model.faces.push_back(std::move(converted));
    return &model.faces.back();
  }

  KorModel& model;
  std::vector<int> missing;
  std::vector<TopoDS_Face> untessellated;
  int faceCount = 0;
};

// Every instance's faces in the tree's order, named by the instance's path
// and their number in the part, coloured as the file says.
void GatherAssembly(const KorCadAssembly& assembly, FaceGatherer& gathered) {
  gathered.model.products = assembly.Nodes();
  for (const KorCadAssembly::Placement& placement : assembly.Placements()) {
    const KorCadAssembly::Part& part = assembly.Parts()[static_cast<std::size_t>(placement.part)];
    const std::string path = assembly.Path(placement.node);
    int number = 0;
    for (TopExp_Explorer explorer(part.shape.Moved(placement.location, Standard_False), TopAbs_FACE); explorer.More();
         explorer.Next(), ++number) {
      KorModelFace* face = gathered.Add(TopoDS::Face(explorer.Current()));
      if (face == nullptr) continue;
      face->name = KorProductName::Face(path, number);
      face->product = placement.node;
      face->partFace = number;
      const KorCadAssembly::Colour& own = part.faceColours[static_cast<std::size_t>(number)];
      const KorCadAssembly::Colour& colour = own.set ? own : placement.colour;
      face->coloured = colour.set;
      face->colour = colour.rgb;
    }
  }
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

KorCadReader::KorCadReader(KorCadReadOptions options) : options_(std::move(options)) {}

bool KorCadReader::Handles(const std::string& path) { return FormatOf(path) != CadFormat::Unknown; }

KorModel KorCadReader::Read(const std::string& path) const { return Read(path, KorModelFormat::Unknown); }

KorModel KorCadReader::Read(const std::string& path, KorModelFormat format) const {
  KorModel model;
  model.path = path;
  model.stem = std::filesystem::path(path).stem().string();
  KorInputPath::CheckRegularFile(path);

  FaceGatherer gathered(model);
  const std::vector<int>& missing = gathered.missing;
  const int& faceCount = gathered.faceCount;
  try {
    if (options_.onStage) options_.onStage("reading");
    auto start = std::chrono::steady_clock::now();
    LoadedShape loaded = LoadShape(path, format);
    TopoDS_Shape& shape = loaded.shape;
    if (shape.IsNull()) throw KorInputError(path, "holds no shape");
    model.timings.push_back({"read", SecondsSince(start)});

    if (options_.onStage) options_.onStage("tessellating");
    start = std::chrono::steady_clock::now();
    const double deflection = LinearDeflection(shape, options_, path);
    // Triangulations stored in the file were made with someone else's
    // tolerances; the options decide.
    BRepTools::Clean(shape);
    // The faces are meshed in parallel: each one is meshed on its own from
    // the edges discretized before, so the triangulations are those of a
    // face-by-face run, in a fifth of the time on a large model.
    BRepMesh_IncrementalMesh mesher(shape, deflection, Standard_False, options_.angularDeflection, Standard_True);

    if (loaded.assembly) {
      GatherAssembly(*loaded.assembly, gathered);
    } else {
      for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
        KorModelFace* face = gathered.Add(TopoDS::Face(explorer.Current()));
        if (face != nullptr) face->name = "face_" + std::to_string(model.faces.size() - 1);
      }
    }
    ThrowIfAnyMeshesAlone(gathered.untessellated, deflection, options_.angularDeflection);
    model.timings.push_back({"tessellate", SecondsSince(start)});
  } catch (const Standard_OutOfMemory&) {
    throw std::bad_alloc();
  } catch (const Standard_Failure& failure) {
    throw KorInputError(path, std::string("OpenCASCADE failed: ") + failure.GetMessageString());
  }
  if (faceCount == 0) throw KorInputError(path, "holds no faces (wires or points only)");
  if (model.faces.empty())
    throw KorInputError(path, "none of its " + std::to_string(faceCount) + " faces could be tessellated");
  // A face left out is a failure unless the caller settles for less.
  if (!missing.empty() && !options_.allowMissingFaces)
    throw KorInputError(
        path, "B-rep face " + std::to_string(missing.front()) + " of " + std::to_string(faceCount) +
                  " did not tessellate" +
                  (missing.size() > 1 ? " (nor did " + std::to_string(missing.size() - 1) + " more)" : std::string()));
  for (int index : missing)
    model.warnings.push_back("B-rep face " + std::to_string(index) + " did not tessellate and is left out");
  return model;
}
