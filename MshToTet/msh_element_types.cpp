// MshElementNodeCount: node counts of the Gmsh element types 1..137 (points, lines, triangles,
// quadrangles, tetrahedra, hexahedra, prisms, pyramids of every order Gmsh writes).
// MshVolumeElementName: the shape and order of the volume types among them.
#include "msh_element_types.h"

namespace {

constexpr int kNodeCount[] = {
    0, 2, 3, 4, 4, 8, 6, 5, 3, 6, 9, 10, 27, 18, 14, 1, 8, 20, 15, 13, 9, 10, 12, 15, 15, 21, 4, 5,
    6, 20, 35, 56, 22, 28, 0, 0, 16, 25, 36, 12, 16, 20, 28, 36, 45, 55, 66, 49, 64, 81, 100, 121,
    18, 21, 24, 27, 30, 24, 28, 32, 36, 40, 7, 8, 9, 10, 11, 0, 0, 0, 0, 84, 120, 165, 220, 286, 0,
    0, 0, 34, 40, 46, 52, 58, 1, 1, 1, 1, 1, 1, 0, 0, 64, 125, 216, 343, 512, 729, 1000, 32, 44, 56,
    68, 80, 92, 104, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 55, 91, 140, 204, 285, 385, 21, 29, 37,
    45, 53, 61, 69, 1, 0, 0, 0, 0, 16};

enum class Shape { kNone, kTetrahedron, kHexahedron, kPrism, kPyramid };

struct VolumeType {
    std::int32_t type;
    Shape shape;
    int order;  // 0 for the one-node elements Gmsh uses for piecewise-constant fields
};

// The volume types of kNodeCount (those with a node count), with the order of their shape
// functions; incomplete (serendipity) elements share the order of their complete ones.
constexpr VolumeType kVolumeTypes[] = {
    {4, Shape::kTetrahedron, 1},  {5, Shape::kHexahedron, 1},  {6, Shape::kPrism, 1},
    {7, Shape::kPyramid, 1},      {11, Shape::kTetrahedron, 2}, {12, Shape::kHexahedron, 2},
    {13, Shape::kPrism, 2},       {14, Shape::kPyramid, 2},     {17, Shape::kHexahedron, 2},
    {18, Shape::kPrism, 2},       {19, Shape::kPyramid, 2},     {29, Shape::kTetrahedron, 3},
    {30, Shape::kTetrahedron, 4}, {31, Shape::kTetrahedron, 5}, {32, Shape::kTetrahedron, 4},
    {33, Shape::kTetrahedron, 5}, {71, Shape::kTetrahedron, 6}, {72, Shape::kTetrahedron, 7},
    {73, Shape::kTetrahedron, 8}, {74, Shape::kTetrahedron, 9}, {75, Shape::kTetrahedron, 10},
    {79, Shape::kTetrahedron, 6}, {80, Shape::kTetrahedron, 7}, {81, Shape::kTetrahedron, 8},
    {82, Shape::kTetrahedron, 9}, {83, Shape::kTetrahedron, 10}, {87, Shape::kTetrahedron, 0},
    {88, Shape::kHexahedron, 0},  {89, Shape::kPrism, 0},       {90, Shape::kPrism, 3},
    {91, Shape::kPrism, 4},       {92, Shape::kHexahedron, 3},  {93, Shape::kHexahedron, 4},
    {94, Shape::kHexahedron, 5},  {95, Shape::kHexahedron, 6},  {96, Shape::kHexahedron, 7},
    {97, Shape::kHexahedron, 8},  {98, Shape::kHexahedron, 9},  {99, Shape::kHexahedron, 3},
    {100, Shape::kHexahedron, 4}, {101, Shape::kHexahedron, 5}, {102, Shape::kHexahedron, 6},
    {103, Shape::kHexahedron, 7}, {104, Shape::kHexahedron, 8}, {105, Shape::kHexahedron, 9},
    {118, Shape::kPyramid, 3},    {119, Shape::kPyramid, 4},    {120, Shape::kPyramid, 5},
    {121, Shape::kPyramid, 6},    {122, Shape::kPyramid, 7},    {123, Shape::kPyramid, 8},
    {124, Shape::kPyramid, 9},    {125, Shape::kPyramid, 3},    {126, Shape::kPyramid, 4},
    {127, Shape::kPyramid, 5},    {128, Shape::kPyramid, 6},    {129, Shape::kPyramid, 7},
    {130, Shape::kPyramid, 8},    {131, Shape::kPyramid, 9},    {132, Shape::kPyramid, 0},
    {137, Shape::kTetrahedron, 3}};

VolumeType Find(std::int32_t type)
{
    for (const VolumeType& v : kVolumeTypes)
        if (v.type == type) return v;
    return {type, Shape::kNone, 0};
}

const char* ShapeName(Shape shape, bool one)
{
    switch (shape) {
    case Shape::kTetrahedron: return one ? "tetrahedron" : "tetrahedra";
    case Shape::kHexahedron: return one ? "hexahedron" : "hexahedra";
    case Shape::kPrism: return one ? "prism" : "prisms";
    case Shape::kPyramid: return one ? "pyramid" : "pyramids";
    case Shape::kNone: break;
    }
    return "";
}

}  // namespace

int MshElementNodeCount(std::int32_t type)
{
    constexpr std::int32_t kTypes = sizeof(kNodeCount) / sizeof(kNodeCount[0]);
    return (type > 0 && type < kTypes) ? kNodeCount[type] : 0;
}

bool MshElementIsVolume(std::int32_t type) { return Find(type).shape != Shape::kNone; }

bool MshElementIsFirstOrder(std::int32_t type) { return Find(type).order == 1; }

bool MshElementIsTetrahedron(std::int32_t type)
{
    return Find(type).shape == Shape::kTetrahedron;
}

std::string MshVolumeElementName(std::int32_t type, std::int64_t count)
{
    static const char* const kOrdinal[] = {"", "first", "second", "third", "fourth", "fifth",
                                           "sixth", "seventh", "eighth", "ninth", "tenth"};
    const VolumeType v = Find(type);
    if (v.shape == Shape::kNone) return {};
    std::string name = WithThousands(count) + " ";
    // First-order elements other than the 4-node tetrahedron go by their shape alone.
    if (v.order != 1 || v.shape == Shape::kTetrahedron)
        name += std::to_string(MshElementNodeCount(type)) + "-node ";
    name += ShapeName(v.shape, count == 1);
    if (v.order >= 2) name += std::string(" (") + kOrdinal[v.order] + " order)";
    return name;
}

std::string WithThousands(std::int64_t count)
{
    const std::string digits = std::to_string(count);
    const std::size_t first = digits[0] == '-' ? 1 : 0;
    std::string text = digits.substr(0, first);
    for (std::size_t i = first; i < digits.size(); ++i) {
        if (i > first && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}
