// MshElementNodeCount: how many node numbers an element of a Gmsh MSH 2 element type carries.
// In: the element type number of an element block header. Out: the node count, or 0 when the
// type is unknown or has no fixed node count (such an element cannot be skipped).
#pragma once

#include <cstdint>

constexpr std::int32_t kMshTriangle = 2;
constexpr std::int32_t kMshTetrahedron = 4;

int MshElementNodeCount(std::int32_t type);
