// MshElementNodeCount: node counts of the Gmsh element types 1..137 (points, lines, triangles,
// quadrangles, tetrahedra, hexahedra, prisms, pyramids of every order Gmsh writes).
#include "msh_element_types.h"

namespace {

constexpr int kNodeCount[] = {
    0, 2, 3, 4, 4, 8, 6, 5, 3, 6, 9, 10, 27, 18, 14, 1, 8, 20, 15, 13, 9, 10, 12, 15, 15, 21, 4, 5,
    6, 20, 35, 56, 22, 28, 0, 0, 16, 25, 36, 12, 16, 20, 28, 36, 45, 55, 66, 49, 64, 81, 100, 121,
    18, 21, 24, 27, 30, 24, 28, 32, 36, 40, 7, 8, 9, 10, 11, 0, 0, 0, 0, 84, 120, 165, 220, 286, 0,
    0, 0, 34, 40, 46, 52, 58, 1, 1, 1, 1, 1, 1, 0, 0, 64, 125, 216, 343, 512, 729, 1000, 32, 44, 56,
    68, 80, 92, 104, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 55, 91, 140, 204, 285, 385, 21, 29, 37,
    45, 53, 61, 69, 1, 0, 0, 0, 0, 16};

}  // namespace

int MshElementNodeCount(std::int32_t type)
{
    constexpr std::int32_t kTypes = sizeof(kNodeCount) / sizeof(kNodeCount[0]);
    return (type > 0 && type < kTypes) ? kNodeCount[type] : 0;
}
