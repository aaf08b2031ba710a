// Writes the tool's example models: examples/bracket.step, an L-shaped
// bracket with fillets and holes made with OpenCASCADE, and
// examples/terrain-patch.obj, a small height-field mesh without parts.
// Usage: korunwrap-make-examples <examples directory>

#include <APIHeaderSection_MakeHeader.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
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
constexpr double kInnerFillet = 6.0;
constexpr double kCornerFillet = 5.0;
constexpr double kHoleRadius = 4.0;

gp_Pnt MidPoint(const TopoDS_Edge& edge) {
  BRepAdaptor_Curve curve(edge);
  return curve.Value(0.5 * (curve.FirstParameter() + curve.LastParameter()));
}

bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

// The base plate and the upright plate, the inner corner between them and
// the base's two free corners rounded.
TopoDS_Shape FilletedAngle() {
  const TopoDS_Shape base = BRepPrimAPI_MakeBox(kLength, kWidth, kThickness).Shape();
  const TopoDS_Shape upright = BRepPrimAPI_MakeBox(kThickness, kWidth, kHeight).Shape();
  BRepAlgoAPI_Fuse fuse(base, upright);
  fuse.SimplifyResult();
  const TopoDS_Shape angle = fuse.Shape();

  BRepFilletAPI_MakeFillet fillet(angle);
  for (TopExp_Explorer explorer(angle, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
    const gp_Pnt mid = MidPoint(edge);
    if (Near(mid.X(), kThickness) && Near(mid.Z(), kThickness)) fillet.Add(kInnerFillet, edge);
    const bool freeCorner = Near(mid.X(), kLength) && (Near(mid.Y(), 0.0) || Near(mid.Y(), kWidth));
    if (freeCorner && Near(mid.Z(), 0.5 * kThickness)) fillet.Add(kCornerFillet, edge);
  }
  return fillet.Shape();
}

TopoDS_Shape Drill(const TopoDS_Shape& shape, const gp_Pnt& start, const gp_Dir& direction, double depth) {
  const TopoDS_Shape hole = BRepPrimAPI_MakeCylinder(gp_Ax2(start, direction), kHoleRadius, depth).Shape();
  return BRepAlgoAPI_Cut(shape, hole).Shape();
}

TopoDS_Shape Bracket() {
  TopoDS_Shape bracket = FilletedAngle();
  const double margin = 2.0;
  for (double y : {0.3 * kWidth, 0.7 * kWidth})
    bracket = Drill(bracket, gp_Pnt(0.7 * kLength, y, -margin), gp_Dir(0, 0, 1), kThickness + 2 * margin);
  bracket = Drill(bracket, gp_Pnt(-margin, 0.5 * kWidth, 0.65 * kHeight), gp_Dir(1, 0, 0), kThickness + 2 * margin);
  return bracket;
}

void WriteStep(const TopoDS_Shape& shape, const std::string& path) {
  STEPControl_Writer writer;
  Interface_Static::SetCVal("write.step.schema", "AP214IS");
  if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone) throw std::runtime_error("STEP transfer failed");
  // A fixed header keeps the committed file the same from one run to the
  // next.
  APIHeaderSection_MakeHeader header(writer.Model());
  header.SetName(new TCollection_HAsciiString("bracket"));
  header.SetTimeStamp(new TCollection_HAsciiString("2026-01-01T00:00:00"));
  header.SetAuthorValue(1, new TCollection_HAsciiString("KorVisUnwrap examples"));
  header.SetOrganizationValue(1, new TCollection_HAsciiString("KorVisUnwrap"));
  header.SetOriginatingSystem(new TCollection_HAsciiString("korunwrap-make-examples"));
  if (writer.Write(path.c_str()) != IFSelect_RetDone) throw std::runtime_error("cannot write " + path);
}

// A gently rolling 24 x 24 grid, one part: the tool splits it into faces.
void WriteTerrain(const std::string& path) {
  constexpr int kCells = 24;
  std::ofstream out(path, std::ios::binary);
  out << "# a height field of " << kCells << " x " << kCells << " cells, written by korunwrap-make-examples\n";
  char line[96];
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i <= kCells; ++i) {
      const double x = i, y = j;
      const double z = 2.0 * std::sin(0.35 * x) * std::cos(0.25 * y) + 0.05 * x * y / kCells;
      std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", x, y, z);
      out << line;
    }
  const auto at = [](int i, int j) { return j * (kCells + 1) + i + 1; };
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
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
    Message::DefaultMessenger()->ChangePrinters().Clear();
    const std::filesystem::path directory(argv[1]);
    std::filesystem::create_directories(directory);
    WriteStep(Bracket(), (directory / "bracket.step").string());
    WriteTerrain((directory / "terrain-patch.obj").string());
    std::cout << (directory / "bracket.step").string() << '\n' << (directory / "terrain-patch.obj").string() << '\n';
    return 0;
  } catch (const Standard_Failure& failure) {
    std::cerr << "korunwrap-make-examples: OpenCASCADE failed: " << failure.GetMessageString() << '\n';
  } catch (const std::exception& error) {
    std::cerr << "korunwrap-make-examples: " << error.what() << '\n';
  }
  return 1;
}
