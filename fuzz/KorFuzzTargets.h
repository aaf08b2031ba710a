#pragma once

#include <cstddef>
#include <cstdint>

// The entry functions of the fuzz targets, shared by the libFuzzer
// executables and the replay of the regression inputs. Each takes any bytes,
// returns 0, and reports a broken invariant through KorFuzzFail.

// Mesh topology from arbitrary triangles, strips and fans.
int KorFuzzTopology(const std::uint8_t* data, std::size_t size);
// Shelf packer on arbitrary chart sizes, through a whole bisection and the
// writing of the texture coordinates.
int KorFuzzPacker(const std::uint8_t* data, std::size_t size);
// Parameterization operator on arbitrary small meshes.
int KorFuzzParamOperator(const std::uint8_t* data, std::size_t size);
// A whole unwrap of reps made from arbitrary face GPs.
int KorFuzzUnwrap(const std::uint8_t* data, std::size_t size);
// The tool's model reader on an arbitrary OBJ, OFF, PLY or STL file, then a
// whole unwrap of what it read.
int KorFuzzModelReader(const std::uint8_t* data, std::size_t size);
