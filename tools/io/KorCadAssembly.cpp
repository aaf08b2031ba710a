/*
 * Reads a STEP or IGES file with Open CASCADE and flattens it into a product tree, a list of
 * distinct parts and a list of placed instances. Translate yields the root shapes, and StepFacts
 * or IgesFacts gathers names, colours and assembly marks from the same reader, keyed by the
 * shapes' shared topology. Walker then descends from the roots, looks each shape up in those facts
 * and fills the three lists, which refer to one another by index. Read finally places every
 * instance in one compound.
 */
#include "tools/io/KorCadAssembly.h"

#include <BRep_Builder.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESGraph_Color.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Quantity_Color.hxx>
#include <STEPConstruct.hxx>
#include <STEPConstruct_Styles.hxx>
#include <STEPControl_Reader.hxx>
#include <StepBasic_Product.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionFormation.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <StepVisual_Colour.hxx>
#include <StepVisual_StyledItem.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TransferBRep.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>
#include <algorithm>
#include <map>
#include <set>

#include "tools/io/KorInputError.h"
#include "tools/io/KorProductName.h"

namespace {

using Colour = KorCadAssembly::Colour;

// Shapes are told apart by their topology, which the placed instances of one
// part share; the pointers only ever look things up, so nothing depends on
// their values.
using ShapeKey = const TopoDS_TShape*;

// Location and orientation are left out of the key, so a fact recorded for a product is found
// again wherever that product is placed.
ShapeKey KeyOf(const TopoDS_Shape& shape) { return shape.TShape().get(); }

// The components are asked for as gamma-encoded sRGB, not in the linear form the library stores,
// and then clamped to 0..1.
Colour ColourOf(const Quantity_Color& found) {
  Colour colour;
  double rgb[3];
  found.Values(rgb[0], rgb[1], rgb[2], Quantity_TOC_sRGB);
  colour.set = true;
  for (std::size_t k = 0; k < 3; ++k) colour.rgb[k] = static_cast<float>(std::clamp(rgb[k], 0.0, 1.0));
  return colour;
}

// Three rows of four, row by row, with the translation at indices 3, 7 and 11. gp_Trsf counts rows
// and columns from 1.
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
  // One object serves one list of siblings; sharing it between assemblies would let the numbers
  // run on from one to the next.
  explicit SiblingNames(bool roots) : roots_(roots) {}
  std::string Next(const std::string& name) {
    // A new name starts from 0, so its first use gets number 1. Two roots called "Bolt" become
    // plain "Bolt" and then instance 2, while two children called "Bolt" become instances 1 and 2.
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

// What the translator tells of the file's shapes: the products' names, which
// products are assemblies, the colours of faces and solids.
struct ShapeFacts {
  std::map<ShapeKey, std::string> names;
  std::set<ShapeKey> assemblies;
  std::map<ShapeKey, Colour> colours;

  // A shape without a recorded name passes through Clean as an empty string, just like a product
  // whose name is empty.
  std::string NameOf(const TopoDS_Shape& shape) const {
    const auto found = names.find(KeyOf(shape));
    return KorProductName::Clean(found == names.end() ? "" : found->second);
  }
  Colour ColourOf(const TopoDS_Shape& shape) const {
    const auto found = colours.find(KeyOf(shape));
    return found == colours.end() ? Colour() : found->second;
  }
};

// Follows the chain from definition to formation to product; a file may leave a link of it unset,
// which gives an empty name.
std::string ProductName(const Handle(StepBasic_ProductDefinition) & definition) {
  if (definition->Formation().IsNull() || definition->Formation()->OfProduct().IsNull()) return "";
  const Handle(TCollection_HAsciiString)& name = definition->Formation()->OfProduct()->Name();
  return name.IsNull() ? "" : name->ToCString();
}

// Collects names and assemblies in one pass over the model's entities, then colours from the
// styles. Because emplace does not overwrite, the first name or colour found for a shape stays.
ShapeFacts StepFacts(STEPControl_Reader& reader) {
  ShapeFacts facts;
  const Handle(Transfer_TransientProcess) process = reader.WS()->TransferReader()->TransientProcess();
  const Handle(Interface_InterfaceModel) model = reader.Model();
  for (int e = 1; e <= model->NbEntities(); ++e) {
    const Handle(Standard_Transient) entity = model->Value(e);
    if (const auto definition = Handle(StepBasic_ProductDefinition)::DownCast(entity)) {
      const TopoDS_Shape shape = TransferBRep::ShapeResult(process, definition);
      if (!shape.IsNull()) facts.names.emplace(KeyOf(shape), ProductName(definition));
    } else if (const auto usage = Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(entity)) {
      // The relating definition is the containing side of a usage, so a product counts as an
      // assembly once at least one other product is used in it.
      const TopoDS_Shape shape = TransferBRep::ShapeResult(process, usage->RelatingProductDefinition());
      if (!shape.IsNull()) facts.assemblies.insert(KeyOf(shape));
    }
  }
  STEPConstruct_Styles styles(reader.WS());
  // A file without styles is still complete as far as names and structure go, so it is returned
  // without colours.
  if (!styles.LoadStyles()) return facts;
  for (int s = 1; s <= styles.NbStyles(); ++s) {
    const Handle(StepVisual_StyledItem) style = styles.Style(s);
    Handle(StepVisual_Colour) surface, boundary, curve, render;
    double transparency = 0.0;
    Standard_Boolean component = Standard_False;
    // Only surface colours matter here; a style that colours just curves or boundaries is passed
    // over.
    if (!styles.GetColors(style, surface, boundary, curve, render, transparency, component) || surface.IsNull())
      continue;
    Quantity_Color colour;
    // The cast gives null when the style applies to something other than a representation item.
    const auto item = Handle(StepRepr_RepresentationItem)::DownCast(style->ItemAP242().Value());
    if (item.IsNull() || !STEPConstruct_Styles::DecodeColor(surface, colour)) continue;
    const TopoDS_Shape shape = STEPConstruct::FindShape(process, item);
    if (!shape.IsNull()) facts.colours.emplace(KeyOf(shape), ColourOf(colour));
  }
  return facts;
}

// IGES's eight standard colours, by number.
Colour StandardIgesColour(int number) {
  static const float levels[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                     {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  Colour colour;
  // Numbers outside 1..8 leave the colour unset, so the caller records nothing. Number 2 reads row
  // 1, which is red.
  if (number < 1 || number > 8) return colour;
  colour.set = true;
  for (std::size_t k = 0; k < 3; ++k) colour.rgb[k] = levels[number - 1][k];
  return colour;
}

// Goes back from a translated shape to the entity it came from; a shape without one adds no facts.
void AddIgesFacts(const Handle(XSControl_TransferReader) & transfer, const TopoDS_Shape& shape, ShapeFacts& facts) {
  const auto entity = Handle(IGESData_IGESEntity)::DownCast(transfer->EntityFromShapeResult(shape, 1));
  if (entity.IsNull()) return;
  if (entity->HasName() && !entity->NameValue().IsNull())
    facts.names.emplace(KeyOf(shape), entity->NameValue()->ToCString());
  Colour colour;
  // An entity gives its colour either as a standard number or as a reference to a colour entity.
  // Any other case leaves the colour unset, and the check at the end then stores nothing.
  if (entity->DefColor() == IGESData_DefValue) colour = StandardIgesColour(entity->RankColor());
  if (entity->DefColor() == IGESData_DefReference) {
    const auto reference = Handle(IGESGraph_Color)::DownCast(entity->Color());
    if (!reference.IsNull()) {
      double rgb[3];
      // An intensity of 50 becomes 0.5; the clamp catches values outside 0 to 100.
      reference->RGBIntensity(rgb[0], rgb[1], rgb[2]);  // percentages
      colour.set = true;
      for (std::size_t k = 0; k < 3; ++k) colour.rgb[k] = static_cast<float>(std::clamp(rgb[k] / 100.0, 0.0, 1.0));
    }
  }
  if (colour.set) facts.colours.emplace(KeyOf(shape), colour);
}

// An IGES file has no assemblies: each root is a part, named and coloured
// by its entity, its faces by theirs.
ShapeFacts IgesFacts(IGESControl_Reader& reader, const std::vector<TopoDS_Shape>& roots) {
  // The assemblies set stays empty, and that is what makes Walker treat each root as a part.
  ShapeFacts facts;
  const Handle(XSControl_TransferReader) transfer = reader.WS()->TransferReader();
  for (const TopoDS_Shape& root : roots) {
    AddIgesFacts(transfer, root, facts);
    for (TopExp_Explorer explorer(root, TopAbs_FACE); explorer.More(); explorer.Next())
      AddIgesFacts(transfer, explorer.Current(), facts);
  }
  return facts;
}

// Works for both readers through the calls they have in common. It either throws KorInputError or
// returns at least one shape, none of them null.
template <class Reader>
std::vector<TopoDS_Shape> Translate(Reader& reader, const std::string& path) {
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) throw KorInputError(path, "not a readable model file");
  if (reader.TransferRoots() == 0) throw KorInputError(path, "holds no shape that can be translated");
  std::vector<TopoDS_Shape> roots;
  for (int r = 1; r <= reader.NbShapes(); ++r)
    if (!reader.Shape(r).IsNull()) roots.push_back(reader.Shape(r));
  if (roots.empty()) throw KorInputError(path, "holds no shape that can be translated");
  return roots;
}

// Walks the product tree depth first. Nodes are appended on the way down, so a parent's index is
// smaller than those of its children. The path and the facts are held by reference and must
// outlive the walker.
class Walker {
 public:
  Walker(const std::string& path, const ShapeFacts& facts) : path_(path), facts_(facts) {}

  void Roots(const std::vector<TopoDS_Shape>& roots) {
    SiblingNames names(true);
    for (const TopoDS_Shape& root : roots)
      Node(root, -1, names.Next(facts_.NameOf(root)), TopLoc_Location(), Colour(), 0);
  }

  // A node's parent and part, and a placement's node and part, are indices into these vectors, so
  // entries must not be reordered or removed on their own.
  std::vector<KorProductNode> nodes;
  std::vector<KorCadAssembly::Part> parts;
  std::vector<KorCadAssembly::Placement> placements;

 private:
  // `shape`: the product placed, with its location in the parent's frame;
  // `parentWorld`: the parent's location in the model.
  void Node(const TopoDS_Shape& shape, int parent, const std::string& name, const TopLoc_Location& parentWorld,
            Colour enclosing, int depth) {
    // Checked before anything is added, so an assembly that contains itself ends in an error
    // instead of endless recursion.
    if (depth > KorCadAssembly::kDeepestNesting)
      throw KorInputError(path_, "its assemblies nest deeper than " + std::to_string(KorCadAssembly::kDeepestNesting) +
                                     " levels (or contain themselves)");
    // Repeated sub-assemblies multiply: the tree's size is bounded, not
    // only its depth.
    if (nodes.size() >= static_cast<std::size_t>(KorCadAssembly::kMostInstances))
      throw KorInputError(
          path_, "places more than " + std::to_string(KorCadAssembly::kMostInstances) + " assemblies and instances");
    // The index is handed to the children rather than a reference, because the vector may move its
    // elements as the recursion adds nodes.
    const int index = static_cast<int>(nodes.size());
    KorProductNode node;
    node.name = name;
    node.parent = parent;
    node.placement = Matrix(shape.Location());
    nodes.push_back(node);
    // The node keeps its location relative to its parent, while this one accumulates from the
    // root. With a parent shifted by 10 along x and a child by 5, the child's world shift is 15.
    const TopLoc_Location world = parentWorld * shape.Location();
    const Colour own = facts_.ColourOf(shape);
    // The nearest colour wins: the shape's own, or else that of the closest enclosing assembly
    // that has one.
    const Colour colour = own.set ? own : enclosing;

    if (facts_.assemblies.count(KeyOf(shape)) == 0) {
      KorCadAssembly::Placement placement;
      placement.node = index;
      // The location is stripped so that the part is stored in its own frame and instances at
      // different places can share it.
      placement.part = PartOf(shape.Located(TopLoc_Location()));
      placement.location = world;
      // Only when neither the instance nor an enclosing assembly is coloured does the colour found
      // inside the part count; it may be unset too.
      placement.colour = colour.set ? colour : parts[static_cast<std::size_t>(placement.part)].colour;
      // The last node is still this one, since a part does not recurse and PartOf adds no nodes.
      nodes.back().part = placement.part;
      placements.push_back(placement);
      return;
    }
    SiblingNames names(false);
    // Each child with its own location, relative to the assembly.
    for (TopoDS_Iterator child(shape, Standard_True, Standard_False); child.More(); child.Next())
      Node(child.Value(), index, names.Next(facts_.NameOf(child.Value())), world, colour, depth + 1);
  }

  // Returns the number of the part, adding it on first sight. Orientation belongs to the key, so a
  // reversed use of the same topology becomes a part of its own.
  int PartOf(const TopoDS_Shape& shape) {
    const auto [at, added] =
        partNumbers_.emplace(std::make_pair(KeyOf(shape), shape.Orientation()), static_cast<int>(parts.size()));
    // The number offered to emplace is the current size of parts, which is the index the new part
    // gets below. For a known key the offer is dropped: a second use of part 0 returns 0 even when
    // three parts exist.
    if (!added) return at->second;
    KorCadAssembly::Part part;
    part.shape = shape;
    // One entry per face the explorer visits, unset where the face has no colour. The entries
    // match faces by position only, so code that uses them must visit the faces in this same
    // order.
    for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next())
      part.faceColours.push_back(facts_.ColourOf(explorer.Current()));
    // A part's colour may sit on its solid or shell rather than on it.
    for (const TopAbs_ShapeEnum kind : {TopAbs_SOLID, TopAbs_SHELL})
      for (TopExp_Explorer explorer(shape, kind); explorer.More() && !part.colour.set; explorer.Next())
        part.colour = facts_.ColourOf(explorer.Current());
    parts.push_back(std::move(part));
    return at->second;
  }

  const std::string& path_;
  const ShapeFacts& facts_;
  std::map<std::pair<ShapeKey, TopAbs_Orientation>, int> partNumbers_;
};

}  // namespace

KorCadAssembly KorCadAssembly::Read(const std::string& path, bool iges) {
  // Declared outside the branches because the shapes must outlive the reader: their addresses are
  // the keys of the facts, and the roots keep them alive during the walk.
  std::vector<TopoDS_Shape> roots;
  ShapeFacts facts;
  if (iges) {
    IGESControl_Reader reader;
    roots = Translate(reader, path);
    facts = IgesFacts(reader, roots);
  } else {
    STEPControl_Reader reader;
    roots = Translate(reader, path);
    facts = StepFacts(reader);
  }
  Walker walker(path, facts);
  walker.Roots(roots);

  KorCadAssembly assembly;
  TopoDS_Compound compound;
  BRep_Builder builder;
  builder.MakeCompound(compound);
  // The compound receives its children in the order of the placements. Parts are stored without a
  // location, so moving one by the world location puts it where it belongs. The False argument
  // lets a location that scales or mirrors through instead of raising an exception.
  for (const Placement& placement : walker.placements)
    builder.Add(compound,
                walker.parts[static_cast<std::size_t>(placement.part)].shape.Moved(placement.location, Standard_False));
  assembly.shape_ = compound;
  // The walker's vectors are moved out only now, since the loop above still reads them.
  assembly.nodes_ = std::move(walker.nodes);
  assembly.parts_ = std::move(walker.parts);
  assembly.placements_ = std::move(walker.placements);
  return assembly;
}

// Climbs from the node to its root and puts each name in front: for B under A the path is first
// "B", then "A/B". A negative node gives an empty path.
std::string KorCadAssembly::Path(int node) const {
  std::string path;
  for (int at = node; at >= 0; at = nodes_[static_cast<std::size_t>(at)].parent)
    path = nodes_[static_cast<std::size_t>(at)].name + (path.empty() ? "" : "/" + path);
  return path;
}
