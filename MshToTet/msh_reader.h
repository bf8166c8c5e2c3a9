// ReadMshFile: reads a Gmsh MSH 2 binary file (little-endian, 8-byte reals).
// In: the file's path. Out: an MshMesh whose tetrahedron corners are node positions, mapped from
// the file's own node numbers. Any other input (cannot be opened, not MSH, MSH 4, ASCII, other
// byte order, truncated, a count that needs more bytes than the file has left, an overlong line,
// a coordinate that is not a finite number, unknown element type, a corner naming no node, a
// first tag whose region label 6 - tag is below 1 or beyond the int32 range, volume elements
// other than 4-node tetrahedra (prisms, hexahedra, pyramids, higher-order elements: each type is
// named with its count), no tetrahedron at all: a surface mesh, or a volume mesh saved without
// its tetrahedra) is an
// MshConvertError that names the file and the problem; a tetrahedron is named there as
// "element N (tetrahedron k of the file)", N the number its record gives it and k its place among
// the file's tetrahedra.
#pragma once

#include "msh_mesh.h"

#include <string>

MshMesh ReadMshFile(const std::string& path);
