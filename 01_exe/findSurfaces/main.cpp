// findSurfaces: mesh_file (filelist line 3) -> surface_file (line 6) with the scalp (outer
// boundary) and the cortex (faces between regions 3 and 4) as renumbered triangle surfaces.
#include "console.hpp"
#include "diagnostics.hpp"
#include "interface_extraction.hpp"
#include "run_list.hpp"
#include "surface_mesh.hpp"
#include "volume_mesh.hpp"

using namespace mesh_common;

int main() {
  return run_tool("findSurfaces", [] {
    // 1. Names of the mesh and surface files.
    const RunList files = RunList::read(6);
    // 2. Read the whole mesh with its labels; a missing mesh is left empty.
    const VolumeMesh mesh = read_mesh_file(files[mesh_file_line], MeshParts::with_regions,
                                           MeshOpen::may_be_missing);
    // 3. Refuse corners that name no node.
    check_corners_in_range(mesh, files[mesh_file_line]);
    // 4. Progress line.
    console_line("Extracting cortex and scalp. (Cortex should be between region #3 and #4)");
    // 5. Scalp and cortex surfaces.
    const SurfaceFile surfaces = EXTRACTINTERFACE3(mesh);
    // 6. Write them, scalp first.
    write_surface_file(files[surface_file_line], surfaces);
  });
}
