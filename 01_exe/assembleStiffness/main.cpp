// assembleStiffness: mesh_file (filelist line 3), pattern_file (4) and conductivity_table (7)
// -> the upper triangle of the conduction matrix in the matrix_file (5).
#include "console.hpp"
#include "csr_upper.hpp"
#include "diagnostics.hpp"
#include "global_matrix.hpp"
#include "pattern_rows.hpp"
#include "run_list.hpp"
#include "text_tables.hpp"
#include "volume_mesh.hpp"

using namespace mesh_common;

int main() {
  return run_tool("assembleStiffness", [] {
    // 1. Names of the files (the first seven lines of the run list).
    const RunList files = RunList::read(7);
    // 2. Mesh with region labels; a missing mesh is left behind as an empty file.
    VolumeMesh mesh = read_mesh_file(files[mesh_file_line], MeshParts::with_regions,
                                     MeshOpen::may_be_missing);
    // 3. Matrix structure on the pattern rows, which are not kept beyond this step.
    CsrUpper matrix = csr_from_pattern(read_pattern_file(files[pattern_file_line], mesh.nn));
    // 4. Conductivity per region label.
    const std::vector<double> sigma_by_region = read_conductivity_table(files[conductivity_table_line]);
    // 5. Refuse corners that name no node.
    check_corners_in_range(mesh, files[mesh_file_line]);
    // 6. Coordinates from the mesh's unit to the solver's.
    scale_coordinates(mesh.node_coords);
    // 7. Progress line.
    console_line("Assembling...");
    // 8. Element geometry in parallel blocks, element matrices summed into the rows; sums that
    //    overflow are refused.
    assemble_global_matrix(mesh, sigma_by_region, matrix,
                           {files[mesh_file_line], files[pattern_file_line],
                            files[conductivity_table_line]});
    // 9. Progress line.
    console_line("Done");
    // 10. Write the matrix.
    write_matrix_file(files[matrix_file_line], matrix);
  });
}
