// buildPattern: mesh_file (filelist line 3) -> upper-triangle neighbour pattern_file (line 4).
#include "console.hpp"
#include "diagnostics.hpp"
#include "pattern_rows.hpp"
#include "run_list.hpp"
#include "volume_mesh.hpp"

using namespace mesh_common;

int main() {
  return run_tool("buildPattern", [] {
    // 1. Names of the mesh and pattern files.
    const RunList files = RunList::read(4);
    // 2. Read the corners (coordinates and labels are not needed); a missing mesh is left empty.
    const VolumeMesh mesh = read_mesh_file(files[mesh_file_line], MeshParts::corners_only,
                                           MeshOpen::may_be_missing);
    // 3. Refuse corners that name no node.
    check_corners_in_range(mesh, files[mesh_file_line]);
    // 4. Progress line.
    console_line("Analyzing mesh data...");
    // 5. Rows of the upper triangle.
    const PatternRows rows = build_node_adjacency(mesh.nn, mesh.tet_nodes);
    // 6. Write them.
    write_pattern_file(files[pattern_file_line], rows);
  });
}
