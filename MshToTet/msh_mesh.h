// MshMesh: what the conversion keeps of a Gmsh .msh file.
// Nodes in file order (x, y, z), the number of triangles seen, and the tetrahedra in file order
// with their four corners as 1-based node positions and their first tag.
#pragma once

#include <cstdint>
#include <vector>

struct MshMesh {
    std::vector<double> node_xyz;           // 3 per node, in file order
    std::int32_t triangle_count = 0;        // triangles are counted, not kept
    std::vector<std::int32_t> tet_corners;  // 4 per tetrahedron: 1-based positions in node_xyz
    std::vector<std::int32_t> tet_first_tag;

    std::int32_t NodeCount() const { return static_cast<std::int32_t>(node_xyz.size() / 3); }
    std::int32_t TetCount() const { return static_cast<std::int32_t>(tet_first_tag.size()); }
};
