// Writes the tool's example models: examples/bracket.step, an L-shaped
// bracket with fillets and holes made with OpenCASCADE;
// examples/bolted-plate.step, an assembly of a plate and four placed
// instances of one bolt with named parts and coloured faces, written with
// XDE; and examples/terrain-patch.obj, a small height-field mesh without
// parts.
// Usage: korunwrap-make-examples <examples directory>

#include <APIHeaderSection_MakeHeader.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gp_Ax2.hxx>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// Bracket dimensions in millimetres.
constexpr double kLength = 60.0;    // along x
constexpr double kWidth = 40.0;     // along y
constexpr double kThickness = 8.0;  // of both plates
constexpr double kHeight = 50.0;    // of the upright plate
// Takes up x and z from 8 to 14, which stays clear of the base's holes around x = 42 and the
// upright's hole around z = 32.5.
constexpr double kInnerFillet = 6.0;
constexpr double kCornerFillet = 5.0;
constexpr double kHoleRadius = 4.0;

// Takes the middle of the parameter range, which on a straight edge is the middle of its length.
// The edges to be rounded are all straight.
gp_Pnt MidPoint(const TopoDS_Edge& edge) {
  BRepAdaptor_Curve curve(edge);
  return curve.Value(0.5 * (curve.FirstParameter() + curve.LastParameter()));
}

// An absolute tolerance, in millimetres for the coordinates compared here, since computed
// coordinates may miss the nominal ones by rounding.
bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

// The base plate and the upright plate, the inner corner between them and
// the base's two free corners rounded.
TopoDS_Shape FilletedAngle() {
  // Both boxes start at the origin and overlap in a block of 8 x 40 x 8, so the union is one
  // L-shaped solid.
  const TopoDS_Shape base = BRepPrimAPI_MakeBox(kLength, kWidth, kThickness).Shape();
  const TopoDS_Shape upright = BRepPrimAPI_MakeBox(kThickness, kWidth, kHeight).Shape();
  BRepAlgoAPI_Fuse fuse(base, upright);
  // Joins the coplanar pieces that the union leaves where the boxes overlapped, so that each flat
  // side is one face.
  fuse.SimplifyResult();
  const TopoDS_Shape angle = fuse.Shape();

  BRepFilletAPI_MakeFillet fillet(angle);
  // The explorer goes through the faces, so an edge shared by two faces comes up twice and is then
  // added again with the same radius.
  for (TopExp_Explorer explorer(angle, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
    const gp_Pnt mid = MidPoint(edge);
    // Edges are picked by position, as the union gives them no names. The inner edge runs along y
    // and has its midpoint at (8, 20, 8).
    if (Near(mid.X(), kThickness) && Near(mid.Z(), kThickness)) fillet.Add(kInnerFillet, edge);
    // The upright edges at the base's free end have their midpoints at (60, 0, 4) and (60, 40, 4).
    const bool freeCorner = Near(mid.X(), kLength) && (Near(mid.Y(), 0.0) || Near(mid.Y(), kWidth));
    if (freeCorner && Near(mid.Z(), 0.5 * kThickness)) fillet.Add(kCornerFillet, edge);
  }
  return fillet.Shape();
}

// The cutter begins at start and runs depth along direction, so a through hole needs a start
// outside the solid and a depth that reaches beyond the far side.
TopoDS_Shape Drill(const TopoDS_Shape& shape, const gp_Pnt& start, const gp_Dir& direction, double depth) {
  const TopoDS_Shape hole = BRepPrimAPI_MakeCylinder(gp_Ax2(start, direction), kHoleRadius, depth).Shape();
  return BRepAlgoAPI_Cut(shape, hole).Shape();
}

TopoDS_Shape Bracket() {
  TopoDS_Shape bracket = FilletedAngle();
  // The cutter stands out by this much on both sides: for the 8 mm base it runs from z = -2 to z =
  // 10. Ending exactly in the plate's faces would give the cut coincident faces, a delicate case
  // for Boolean operations.
  const double margin = 2.0;
  // Two holes through the base, at x = 42 and y = 12 and 28.
  for (double y : {0.3 * kWidth, 0.7 * kWidth})
    bracket = Drill(bracket, gp_Pnt(0.7 * kLength, y, -margin), gp_Dir(0, 0, 1), kThickness + 2 * margin);
  // One hole through the upright along x, centred at y = 20 and z = 32.5.
  bracket = Drill(bracket, gp_Pnt(-margin, 0.5 * kWidth, 0.65 * kHeight), gp_Dir(1, 0, 0), kThickness + 2 * margin);
  return bracket;
}

// A fixed header keeps a committed file the same from one run to the next.
void FixHeader(STEPControl_Writer& writer, const char* name) {
  // Edits the header of the writer's model, so the callers do this after the transfer and before
  // the file is written.
  APIHeaderSection_MakeHeader header(writer.Model());
  header.SetName(new TCollection_HAsciiString(name));
  header.SetTimeStamp(new TCollection_HAsciiString("2026-01-01T00:00:00"));
  header.SetAuthorValue(1, new TCollection_HAsciiString("KorVisUnwrap examples"));
  header.SetOrganizationValue(1, new TCollection_HAsciiString("KorVisUnwrap"));
  header.SetOriginatingSystem(new TCollection_HAsciiString("korunwrap-make-examples"));
}

// Transfer and Write report failure only through a status; each is turned into an exception so
// that main can print it and return 1.
void WriteStep(const TopoDS_Shape& shape, const std::string& path) {
  STEPControl_Writer writer;
  Interface_Static::SetCVal("write.step.schema", "AP214IS");
  if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone) throw std::runtime_error("STEP transfer failed");
  FixHeader(writer, "bracket");
  if (writer.Write(path.c_str()) != IFSelect_RetDone) throw std::runtime_error("cannot write " + path);
}

// The bolted plate in millimetres: a plate with a hole near each corner,
// and a hexagon-headed bolt through each hole, each turned a little further
// about its axis so that the placements differ in rotation too.
constexpr double kPlateLength = 80.0;  // along x
constexpr double kPlateWidth = 60.0;   // along y
constexpr double kPlateThickness = 6.0;
// Puts the hole centres at x = 14 and 66 and y = 14 and 46. Plate and WriteBoltedPlate both derive
// their positions from it, which keeps the bolts in the holes.
constexpr double kBoltInset = 14.0;  // of the holes from the plate's edges
// The radius of the plate's holes. The shank is made with 0.9 of it, 2.7, which leaves a gap of
// 0.3 all round.
constexpr double kBoltRadius = 3.0;
constexpr double kBoltLength = 16.0;
constexpr double kHeadRadius = 6.0;  // of the hexagon's corners
constexpr double kHeadHeight = 4.0;

TopoDS_Shape Plate() {
  TopoDS_Shape plate = BRepPrimAPI_MakeBox(kPlateLength, kPlateWidth, kPlateThickness).Shape();
  for (double x : {kBoltInset, kPlateLength - kBoltInset})
    for (double y : {kBoltInset, kPlateWidth - kBoltInset}) {
      // Starts 1 mm below the plate and, being 2 mm longer than the plate is thick, ends 1 mm
      // above it at z = 7.
      const gp_Ax2 axis(gp_Pnt(x, y, -1.0), gp_Dir(0, 0, 1));
      plate =
          BRepAlgoAPI_Cut(plate, BRepPrimAPI_MakeCylinder(axis, kBoltRadius, kPlateThickness + 2.0).Shape()).Shape();
    }
  return plate;
}

// Its origin at the middle of the head's underside, the shank along -z.
TopoDS_Shape Bolt() {
  BRepBuilderAPI_MakePolygon hexagon;
  for (int k = 0; k < 6; ++k) {
    // The corners are 60 degrees apart, beginning at (6, 0) and (3, 5.196).
    const double angle = M_PI / 3.0 * k;
    hexagon.Add(gp_Pnt(kHeadRadius * std::cos(angle), kHeadRadius * std::sin(angle), 0.0));
  }
  // Adds the side from the sixth corner back to the first; the face needs a closed outline.
  hexagon.Close();
  const TopoDS_Shape head =
      BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(hexagon.Wire()).Face(), gp_Vec(0, 0, kHeadHeight)).Shape();
  // Built upwards from z = -16 to 0, so its end meets the head's underside and the union becomes
  // one solid.
  const TopoDS_Shape shank =
      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -kBoltLength), gp_Dir(0, 0, 1)), kBoltRadius * 0.9, kBoltLength)
          .Shape();
  BRepAlgoAPI_Fuse fuse(head, shank);
  fuse.SimplifyResult();
  return fuse.Shape();
}

// The bolt's face that looks up along +z: its head's top.
TopoDS_Shape HeadTop(const TopoDS_Shape& bolt) {
  for (TopExp_Explorer explorer(bolt, TopAbs_FACE); explorer.More(); explorer.Next()) {
    BRepAdaptor_Surface surface(TopoDS::Face(explorer.Current()));
    // The point at (0, 0) lies in the face's plane, even if outside the face itself. For the
    // head's top its z is 4, for the underside 0.
    if (surface.GetType() == GeomAbs_Plane && Near(surface.Value(0.0, 0.0).Z(), kHeadHeight)) return explorer.Current();
  }
  throw std::runtime_error("the bolt has no head");
}

TDF_Label NamedShape(const Handle(XCAFDoc_ShapeTool) & shapes, const TopoDS_Shape& shape, const char* name) {
  // Standard_False keeps the shape one part; with true, a compound would be taken apart into an
  // assembly.
  const TDF_Label label = shapes->AddShape(shape, Standard_False);
  TDataStd_Name::Set(label, TCollection_ExtendedString(name));
  return label;
}

// Each part is entered once and then placed by reference, so the document holds one bolt with four
// instances rather than four bolts. That gives the example repeated placements of one part.
void WriteBoltedPlate(const std::string& path) {
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  const Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(document->Main());

  const TDF_Label plate = NamedShape(shapes, Plate(), "PLATE");
  // Kept because HeadTop must search the very shape registered as BOLT. A second call of Bolt()
  // would build other faces, which are no subshapes of that label's shape.
  const TopoDS_Shape boltShape = Bolt();
  const TDF_Label bolt = NamedShape(shapes, boltShape, "BOLT");
  colours->SetColor(plate, Quantity_Color(0.55, 0.6, 0.65, Quantity_TOC_sRGB), XCAFDoc_ColorSurf);
  colours->SetColor(bolt, Quantity_Color(0.8, 0.6, 0.2, Quantity_TOC_sRGB), XCAFDoc_ColorSurf);
  // The colour above covers the entire bolt, so the head's top needs a label of its own to carry a
  // different one.
  colours->SetColor(shapes->AddSubShape(bolt, HeadTop(boltShape)), Quantity_Color(0.8, 0.1, 0.1, Quantity_TOC_sRGB),
                    XCAFDoc_ColorSurf);

  const TDF_Label assembly = shapes->NewShape();
  TDataStd_Name::Set(assembly, TCollection_ExtendedString("ASSEMBLY"));
  // The identity location leaves the plate where it was built, with its top at z = 6.
  shapes->AddComponent(assembly, plate, TopLoc_Location());
  int turn = 0;
  for (double x : {kBoltInset, kPlateLength - kBoltInset})
    for (double y : {kBoltInset, kPlateWidth - kBoltInset}) {
      gp_Trsf placement;
      // The turns are 0, 15, 30 and 45 degrees. SetRotation sets the whole transformation, so the
      // translation has to be put in afterwards.
      placement.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), M_PI / 12.0 * turn++);
      // Rests the head's underside on the plate's top; the shank then reaches from z = 6 down to z
      // = -10.
      placement.SetTranslationPart(gp_Vec(x, y, kPlateThickness));
      shapes->AddComponent(assembly, bolt, TopLoc_Location(placement));
    }
  // Brings the assembly's own shape up to date with the components added above; this has to happen
  // before the transfer.
  shapes->UpdateAssemblies();

  STEPCAFControl_Writer writer;
  writer.SetNameMode(Standard_True);
  writer.SetColorMode(Standard_True);
  Interface_Static::SetCVal("write.step.schema", "AP214IS");
  if (!writer.Transfer(document, STEPControl_AsIs)) throw std::runtime_error("STEP transfer failed");
  FixHeader(writer.ChangeWriter(), "bolted-plate");
  if (writer.Write(path.c_str()) != IFSelect_RetDone) throw std::runtime_error("cannot write " + path);
  XCAFApp_Application::GetApplication()->Close(document);
}

// A gently rolling 24 x 24 grid, one part: the tool splits it into faces.
void WriteTerrain(const std::string& path) {
  // Gives 25 x 25 = 625 vertices and 2 x 24 x 24 = 1152 triangles.
  constexpr int kCells = 24;
  // Binary mode keeps line ends as they are, so the file has the same bytes on Windows.
  std::ofstream out(path, std::ios::binary);
  out << "# a height field of " << kCells << " x " << kCells << " cells, written by korunwrap-make-examples\n";
  char line[96];
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i <= kCells; ++i) {
      const double x = i, y = j;
      // The waves stay within 2 of zero, and the last term lifts the surface towards the far
      // corner, by 0.05 x 24 x 24 / 24 = 1.2 there.
      const double z = 2.0 * std::sin(0.35 * x) * std::cos(0.25 * y) + 0.05 * x * y / kCells;
      std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", x, y, z);
      out << line;
    }
  // OBJ counts vertices from 1, and a row holds 25 of them: (0, 0) is 1, (24, 0) is 25 and (0, 1)
  // is 26. This must match the order of the loops above, i running fastest.
  const auto at = [](int i, int j) { return j * (kCells + 1) + i + 1; };
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      // Each cell is split along the diagonal from (i, j) to (i + 1, j + 1). Both triangles run
      // counter-clockwise seen from +z, so their normals point up; the first cell gives 1 2 27 and
      // 1 27 26.
      out << "f " << at(i, j) << ' ' << at(i + 1, j) << ' ' << at(i + 1, j + 1) << '\n';
      out << "f " << at(i, j) << ' ' << at(i + 1, j + 1) << ' ' << at(i, j + 1) << '\n';
    }
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: korunwrap-make-examples <examples directory>\n";
    return 2;
  }
  try {
    // Without its printers OpenCASCADE's messenger stays silent, so stdout carries only the paths
    // listed below.
    Message::DefaultMessenger()->ChangePrinters().Clear();
    const std::filesystem::path directory(argv[1]);
    std::filesystem::create_directories(directory);
    WriteStep(Bracket(), (directory / "bracket.step").string());
    WriteBoltedPlate((directory / "bolted-plate.step").string());
    WriteTerrain((directory / "terrain-patch.obj").string());
    // Reached only when all three writers have returned; an exception from one of them skips the
    // whole list.
    for (const char* name : {"bracket.step", "bolted-plate.step", "terrain-patch.obj"})
      std::cout << (directory / name).string() << '\n';
    return 0;
  } catch (const Standard_Failure& failure) {
    std::cerr << "korunwrap-make-examples: OpenCASCADE failed: " << failure.GetMessageString() << '\n';
  } catch (const std::exception& error) {
    std::cerr << "korunwrap-make-examples: " << error.what() << '\n';
  }
  return 1;
}
