// convertMesh: TetGen text mesh (filelist lines 1, 2) -> binary mesh_file (line 3).
#include "console.hpp"
#include "diagnostics.hpp"
#include "run_list.hpp"
#include "tetgen_text.hpp"
#include "volume_mesh.hpp"

using namespace mesh_common;

int main() {
  return run_tool("convertMesh", [] {
    // 1. Names of the node, element and mesh files (line 4 is read, not used).
    const RunList files = RunList::read(4);
    // 2. Progress line.
    console_line("Generating binary files..");
    // 3. Read the text mesh.
    VolumeMesh mesh = read_node_ele_files(files[node_file_line], files[ele_file_line]);
    // 4. Make 0-based corner numbers and labels 1-based.
    const bool shifted = shift_zero_based_numbering(mesh);
    // 5. Refuse corners that name no node, before anything is written.
    check_converted_corners(mesh, shifted, files[ele_file_line]);
    // 6. Write the binary mesh.
    write_mesh_file(files[mesh_file_line], mesh);
  });
}
