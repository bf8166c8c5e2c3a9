// findScalpFaces: temp.bin (corners and labels) -> temp1.bin (outer boundary triangles and
// the faces the top-labelled region shares with other labels), both in the working folder.
#include "diagnostics.hpp"
#include "scalp_face_files.hpp"
#include "scalp_faces.hpp"

using namespace mesh_common;

int main() {
  return run_tool("findScalpFaces", [] {
    // 1. Read corners and labels.
    const VolumeMesh mesh = read_connectivity_file(connectivity_file_name);
    // 2. Refuse corners below 1.
    check_corners_positive(mesh, connectivity_file_name);
    // 3. Boundary triangles and top-region records.
    const ScalpFaces faces = extract_scalp_faces(mesh.tets(), mesh.tet_nodes, mesh.tet_region);
    // 4. Write them.
    write_boundary_faces_file(boundary_faces_file_name, faces);
  });
}
