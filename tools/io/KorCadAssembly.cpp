#include "tools/io/KorCadAssembly.h"

#include <BRep_Builder.hxx>
#include <IGESCAFControl_Reader.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <map>

#include "tools/io/KorInputError.h"
#include "tools/io/KorProductName.h"

namespace {

using Colour = KorCadAssembly::Colour;

// An XCAF document of its own, without the application: the application
// is a process-wide singleton that registers drivers it never frees, and
// reading needs none of its services.
Handle(TDocStd_Document) NewDocument() {
  Handle(TDocStd_Document) document = new TDocStd_Document("MDTV-XCAF");
  XCAFDoc_DocumentTool::Set(document->Main(), Standard_False);
  return document;
}

template <class Reader>
void Translate(Reader& reader, const std::string& path, Handle(TDocStd_Document) document) {
  reader.SetColorMode(Standard_True);
  reader.SetNameMode(Standard_True);
  reader.SetLayerMode(Standard_False);
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) throw KorInputError(path, "not a readable model file");
  if (!reader.Transfer(document)) throw KorInputError(path, "holds no shape that can be translated");
}

std::string NameOf(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (!label.FindAttribute(TDataStd_Name::GetID(), name)) return KorProductName::Clean("");
  return KorProductName::Clean(TCollection_AsciiString(name->Get()).ToCString());
}

std::array<double, 12> Matrix(const TopLoc_Location& location) {
  const gp_Trsf transformation = location.Transformation();
  std::array<double, 12> matrix{};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column)
      matrix[static_cast<std::size_t>(4 * row + column)] = transformation.Value(row + 1, column + 1);
  return matrix;
}

// Instance numbers count the products of one name among one node's
// children, in the tree's order.
class SiblingNames {
 public:
  explicit SiblingNames(bool roots) : roots_(roots) {}
  std::string Next(const std::string& name) {
    const int number = ++counts_[name];
    // A root is known by its own name; only a second root of that name
    // needs a number.
    if (roots_ && number == 1) return name;
    return KorProductName::Instance(name, number);
  }

 private:
  bool roots_;
  std::map<std::string, int> counts_;
};

class Walker {
 public:
  Walker(const std::string& path, const Handle(TDocStd_Document) & document)
      : path_(path),
        shapes_(XCAFDoc_DocumentTool::ShapeTool(document->Main())),
        colours_(XCAFDoc_DocumentTool::ColorTool(document->Main())) {}

  void Roots() {
    TDF_LabelSequence roots;
    shapes_->GetFreeShapes(roots);
    if (roots.IsEmpty()) throw KorInputError(path_, "holds no shape that can be translated");
    SiblingNames names(true);
    for (const TDF_Label& root : roots) {
      const bool assembly = XCAFDoc_ShapeTool::IsAssembly(root);
      // An assembly's own location moves all of it; a part's stays in its
      // shape.
      const TopLoc_Location location = assembly ? XCAFDoc_ShapeTool::GetShape(root).Location() : TopLoc_Location();
      Node(root, TDF_Label(), -1, names.Next(NameOf(root)), location, location, Colour(), 0);
    }
  }

  std::vector<KorProductNode> nodes;
  std::vector<KorCadAssembly::Part> parts;
  std::vector<KorCadAssembly::Placement> placements;

 private:
  Colour ColourOf(const TDF_Label& label) const {
    Colour colour;
    if (label.IsNull()) return colour;
    Quantity_Color found;
    if (!colours_->GetColor(label, XCAFDoc_ColorSurf, found) && !colours_->GetColor(label, XCAFDoc_ColorGen, found))
      return colour;
    double rgb[3];
    found.Values(rgb[0], rgb[1], rgb[2], Quantity_TOC_sRGB);
    colour.set = true;
    for (int k = 0; k < 3; ++k) colour.rgb[static_cast<std::size_t>(k)] = static_cast<float>(rgb[k]);
    return colour;
  }

  // `product`: the assembly or part placed; `instance`: the component that
  // places it (null at a root); `relative`: its location in the parent,
  // `world`: in the model.
  void Node(const TDF_Label& product, const TDF_Label& instance, int parent, const std::string& name,
            const TopLoc_Location& relative, const TopLoc_Location& world, Colour enclosing, int depth) {
    if (depth > KorCadAssembly::kDeepestNesting)
      throw KorInputError(path_, "its assemblies nest deeper than " + std::to_string(KorCadAssembly::kDeepestNesting) +
                                     " levels (or contain themselves)");
    const int index = static_cast<int>(nodes.size());
    KorProductNode node;
    node.name = name;
    node.parent = parent;
    node.placement = Matrix(relative);
    nodes.push_back(node);
    const Colour own = ColourOf(instance);
    const Colour ofProduct = ColourOf(product);

    if (!XCAFDoc_ShapeTool::IsAssembly(product)) {
      if (static_cast<int>(placements.size()) >= KorCadAssembly::kMostInstances)
        throw KorInputError(
            path_, "places more than " + std::to_string(KorCadAssembly::kMostInstances) + " instances of its parts");
      KorCadAssembly::Placement placement;
      placement.node = index;
      placement.part = PartOf(product);
      placement.location = world;
      placement.colour = own.set ? own : ofProduct.set ? ofProduct : enclosing;
      nodes.back().part = placement.part;
      placements.push_back(placement);
      return;
    }
    const Colour inherited = own.set ? own : ofProduct.set ? ofProduct : enclosing;
    TDF_LabelSequence components;
    XCAFDoc_ShapeTool::GetComponents(product, components, Standard_False);
    SiblingNames names(false);
    for (const TDF_Label& component : components) {
      TDF_Label referred;
      if (!XCAFDoc_ShapeTool::GetReferredShape(component, referred)) continue;
      const TopLoc_Location location = XCAFDoc_ShapeTool::GetLocation(component);
      Node(referred, component, index, names.Next(NameOf(referred)), location, world * location, inherited, depth + 1);
    }
  }

  int PartOf(const TDF_Label& product) {
    TCollection_AsciiString entry;
    TDF_Tool::Entry(product, entry);
    const auto [at, added] = partNumbers_.emplace(entry.ToCString(), static_cast<int>(parts.size()));
    if (!added) return at->second;
    KorCadAssembly::Part part;
    part.shape = XCAFDoc_ShapeTool::GetShape(product);
    for (TopExp_Explorer explorer(part.shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
      TDF_Label face;
      part.faceColours.push_back(shapes_->FindSubShape(product, explorer.Current(), face) ? ColourOf(face) : Colour());
    }
    parts.push_back(std::move(part));
    return at->second;
  }

  const std::string& path_;
  Handle(XCAFDoc_ShapeTool) shapes_;
  Handle(XCAFDoc_ColorTool) colours_;
  std::map<std::string, int> partNumbers_;
};

}  // namespace

KorCadAssembly KorCadAssembly::Read(const std::string& path, bool iges) {
  const Handle(TDocStd_Document) document = NewDocument();
  if (iges) {
    IGESCAFControl_Reader reader;
    Translate(reader, path, document);
  } else {
    STEPCAFControl_Reader reader;
    Translate(reader, path, document);
  }
  Walker walker(path, document);
  walker.Roots();

  KorCadAssembly assembly;
  TopoDS_Compound compound;
  BRep_Builder builder;
  builder.MakeCompound(compound);
  for (const Placement& placement : walker.placements)
    builder.Add(compound,
                walker.parts[static_cast<std::size_t>(placement.part)].shape.Moved(placement.location, Standard_False));
  assembly.shape_ = compound;
  assembly.nodes_ = std::move(walker.nodes);
  assembly.parts_ = std::move(walker.parts);
  assembly.placements_ = std::move(walker.placements);
  return assembly;
}

std::string KorCadAssembly::Path(int node) const {
  std::string path;
  for (int at = node; at >= 0; at = nodes_[static_cast<std::size_t>(at)].parent)
    path = nodes_[static_cast<std::size_t>(at)].name + (path.empty() ? "" : "/" + path);
  return path;
}
