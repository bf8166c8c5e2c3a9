// MshElementNodeCount: how many node numbers an element of a Gmsh MSH 2 element type carries.
// In: the element type number of an element block header. Out: the node count, or 0 when the
// type is unknown or has no fixed node count (such an element cannot be skipped).
// MshVolumeElementName: how a refusal names a count of volume elements of one type ("12,372
// prisms", "1 10-node tetrahedron (second order)"); empty for points, lines, surface elements
// and unknown types.
#pragma once

#include <cstdint>
#include <string>

constexpr std::int32_t kMshTriangle = 2;
constexpr std::int32_t kMshTetrahedron = 4;

int MshElementNodeCount(std::int32_t type);

// Whether the type is a volume element (a tetrahedron, hexahedron, prism or pyramid of any order).
bool MshElementIsVolume(std::int32_t type);
// Whether a volume type has straight edges (first order), and whether it is a tetrahedron.
bool MshElementIsFirstOrder(std::int32_t type);
bool MshElementIsTetrahedron(std::int32_t type);
std::string MshVolumeElementName(std::int32_t type, std::int64_t count);

// A count written with thousands separators: 12372 gives "12,372".
std::string WithThousands(std::int64_t count);
