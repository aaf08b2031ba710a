// The Python module korvisunwrap: the plain-array entry point on numpy
// arrays.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "unwrap/KorVisArrayUnwrapper.h"

namespace py = pybind11;

namespace {

using Options = KorVisArrayOptions;
using Status = KorVisArrayStatus;

// An (n, 3) array of numbers as a flat vector: forcecast converts any real
// dtype, values that do not fit float become infinite and are refused later.
std::vector<float> Positions(const py::object& input) {
  // On a failed conversion ensure clears the Python error and returns an empty handle, so the
  // message raised is the module's own. c_style makes the data contiguous row by row, which the
  // flat copy at the end relies on.
  const auto array = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(input);
  if (!array) throw py::value_error("positions must be an array of numbers");
  if (array.ndim() != 2 || array.shape(1) != 3) throw py::value_error("positions must have the shape (n, 3)");
  return std::vector<float>(array.data(), array.data() + array.size());
}

// Integers of any width, checked against int before they are narrowed, so a
// vertex number past 2^31 is an error rather than another vertex.
std::vector<int> Integers(const py::object& object, const char* what, int columns) {
  const py::array input = py::array::ensure(object);
  if (!input) throw py::value_error(std::string(what) + " must be an array of integers");
  // The dtype is checked before any conversion, because forcecast would cut 1.7 to 1 and accept
  // it. An empty Python list is refused too, as numpy gives it a float dtype.
  if (input.dtype().kind() != 'i' && input.dtype().kind() != 'u')
    throw py::value_error(std::string(what) + " must be an array of integers");
  const auto array = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(input);
  if (!array) throw py::value_error(std::string(what) + " must be an array of integers");
  // Unsigned 64-bit values are checked in their own type, because the cast to int64 wraps: 2^64 -
  // 1 would arrive as -1 and pass the range check below.
  if (input.dtype().kind() == 'u' && input.dtype().itemsize() == 8) {
    const auto unsignedArray = py::array_t<std::uint64_t, py::array::c_style | py::array::forcecast>::ensure(input);
    for (py::ssize_t i = 0; i < unsignedArray.size(); ++i)
      if (unsignedArray.data()[i] > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        throw py::value_error(std::string(what) + " hold a value outside the range of int");
  }
  // The number of dimensions is tested first, since shape(1) throws on a one-dimensional array.
  // Callers pass 1 or 3 columns, the two shapes the message can name.
  const bool shaped = columns == 1 ? array.ndim() == 1 : array.ndim() == 2 && array.shape(1) == columns;
  if (!shaped)
    throw py::value_error(std::string(what) +
                          (columns == 1 ? " must have the shape (n,)" : " must have the shape (n, 3)"));
  std::vector<int> values(static_cast<std::size_t>(array.size()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Only the range of int is checked here; a negative number that fits is passed on to the
    // unwrapper.
    const std::int64_t value = array.data()[i];
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
      throw py::value_error(std::string(what) + " hold a value outside the range of int");
    values[i] = static_cast<int>(value);
  }
  return values;
}

// Names must match exactly, case included.
Options::Packer PackerNamed(const std::string& name) {
  if (name == "shelf") return Options::Packer::Shelf;
  if (name == "dense") return Options::Packer::Dense;
  if (name == "shape") return Options::Packer::Shape;
  throw py::value_error("packer must be 'shelf', 'dense' or 'shape', not '" + name + "'");
}

// pybind11 turns bad_alloc into MemoryError, runtime_error into RuntimeError and value_error into
// ValueError. Any status other than the two tested counts as bad input, so call this only when the
// result is not Ok.
[[noreturn]] void Raise(const KorVisArrayResult& result) {
  if (result.status == Status::OutOfMemory) throw std::bad_alloc();
  if (result.status == Status::UnwrapFailed) throw std::runtime_error(result.message);
  throw py::value_error(result.message);
}

// The pointer to member picks the field and its type T becomes the dtype, so one loop serves all
// columns. Entry f is that of faces[f].
template <class T>
py::array_t<T> Column(const std::vector<KorVisArrayFace>& faces, T KorVisArrayFace::*member) {
  py::array_t<T> column(static_cast<py::ssize_t>(faces.size()));
  T* out = column.mutable_data();
  for (std::size_t f = 0; f < faces.size(); ++f) out[f] = faces[f].*member;
  return column;
}

// Creates Python objects, so the GIL must be held. The uvs array is sized by faceOfTriangle but
// filled from result.uvs, so the two must agree: 2 triangles need 12 floats for the shape (2, 3,
// 2).
py::dict ToPython(const KorVisArrayResult& result) {
  const auto triangles = static_cast<py::ssize_t>(result.faceOfTriangle.size());
  py::array_t<float> uvs({triangles, py::ssize_t{3}, py::ssize_t{2}});
  std::copy(result.uvs.begin(), result.uvs.end(), uvs.mutable_data());
  py::array_t<int> faces(triangles);
  std::copy(result.faceOfTriangle.begin(), result.faceOfTriangle.end(), faces.mutable_data());
  py::dict out;
  out["uvs"] = uvs;
  out["faces"] = faces;
  out["face_triangles"] = Column(result.faces, &KorVisArrayFace::triangles);
  out["face_surface_area"] = Column(result.faces, &KorVisArrayFace::surfaceArea);
  out["face_texture_area"] = Column(result.faces, &KorVisArrayFace::textureArea);
  out["face_angle_distortion"] = Column(result.faces, &KorVisArrayFace::meanAngleDistortion);
  out["face_area_distortion"] = Column(result.faces, &KorVisArrayFace::areaDistortion);
  out["face_flipped_triangles"] = Column(result.faces, &KorVisArrayFace::flippedTriangles);
  py::list flattenings;
  for (const KorVisArrayFace& face : result.faces)
    flattenings.append(face.flattening == KorVisArrayFace::Flattening::Operator     ? "operator"
                       : face.flattening == KorVisArrayFace::Flattening::Projection ? "projection"
                                                                                    : "");
  out["face_flattening"] = flattenings;
  out["coverage"] = result.coverage;
  out["efficiency"] = result.efficiency;
  out["spacing"] = result.spacing;
  out["charts"] = result.chartCount;
  return out;
}

// All input is checked and copied into C++ values first, then unwrapped without the GIL, then
// turned into Python objects with it.
py::dict Unwrap(const py::object& positionsIn, const py::object& trianglesIn, const std::optional<py::object>& facesIn,
                std::optional<double> spacing, double padding, int size, const std::string& packer, float tolerance,
                int threads, bool measureDistortion) {
  Options options;
  options.spacing = spacing.has_value() ? *spacing : -1.0;
  // None travels as -1.0, so a negative number from the caller must be refused or it would be
  // taken for None. The negated comparison refuses NaN as well.
  if (spacing.has_value() && !(*spacing >= 0.0)) throw py::value_error("spacing must not be negative");
  options.paddingTexels = padding;
  options.size = size;
  options.packer = PackerNamed(packer);
  options.tolerance = tolerance;
  options.threads = threads;
  options.measureDistortion = measureDistortion;

  const std::vector<float> positions = Positions(positionsIn);
  const std::vector<int> triangles = Integers(trianglesIn, "triangles", 3);
  std::vector<int> faces;
  // The optional, not an empty vector, tells whether faces were given: an empty array for a mesh
  // without triangles still reaches the unwrapper as a vector.
  if (facesIn.has_value()) {
    faces = Integers(*facesIn, "faces", 1);
    // triangles is flat, so 12 numbers are 4 triangles and need 4 face numbers.
    if (faces.size() != triangles.size() / 3) throw py::value_error("faces must hold one number per triangle");
  }
  KorVisArrayResult result;
  {
    // Other Python threads may run during the unwrapping, which touches only the C++ copies. The
    // block ends before Raise and ToPython because both need the GIL; its destructor takes the GIL
    // back even if Unwrap throws.
    py::gil_scoped_release released;
    result = KorVisArrayUnwrapper(options).Unwrap(positions, triangles, facesIn.has_value() ? &faces : nullptr);
  }
  if (!result.Ok()) Raise(result);
  return ToPython(result);
}

}  // namespace

PYBIND11_MODULE(korvisunwrap, module) {
  module.doc() = "Texture coordinates for triangle meshes: every face a chart, all in one square.";
  // The py::arg entries are matched to Unwrap's parameters by position, so both lists must keep
  // the same order. From spacing on, callers must pass arguments by name.
  module.def("unwrap", &Unwrap, py::arg("positions"), py::arg("triangles"), py::arg("faces") = py::none(),
             py::kw_only(), py::arg("spacing") = py::none(), py::arg("padding") = Options::kDefaultPaddingTexels,
             py::arg("size") = Options::kDefaultSize, py::arg("packer") = "dense",
             py::arg("tolerance") = Options::kDefaultTolerance, py::arg("threads") = 0,
             py::arg("measure_distortion") = false,
             R"(Unwraps a triangle mesh into one square texture.

positions: (n, 3) numbers; triangles: (m, 3) vertex numbers from 0, counter-clockwise;
faces: None (the face splitter decides) or (m,) face numbers in 0..m-1.
spacing: gap between charts in model units; None: `padding` texels at `size`.
packer: 'dense' (default), 'shelf' or 'shape'. threads: 0 for one per core.

Returns a dict: 'uvs' (m, 3, 2) float32 per corner in [0, 1], 'faces' (m,) the face
numbers used (-1: a triangle naming a vertex twice), per face 'face_flattening' (a list:
'operator', 'projection', or '' for a number without triangles) and arrays 'face_triangles',
'face_surface_area', 'face_texture_area', 'face_angle_distortion', 'face_area_distortion',
'face_flipped_triangles' (distortion with measure_distortion=True), and 'coverage',
'efficiency', 'spacing', 'charts'. Raises ValueError for bad input.)");
}
