// scaleGradient: electrode bundle (filelist line 8), surface_file (6), conductivity_table (7),
// potential_file (11) and ele_size.txt -> cortex_field_file (12) with |E| and |J| at the cortex
// nodes, and the potential_file rewritten, all scaled to the injected current.
#include "current_scaling.hpp"
#include "diagnostics.hpp"
#include "electrode_bundle.hpp"
#include "field.hpp"
#include "field_files.hpp"
#include "run_list.hpp"

using namespace mesh_common;

int main() {
  return run_tool("scaleGradient", [] {
    // 1. Names of all twelve run-list lines.
    const RunList files = RunList::read(12);
    const FieldFiles inputs_named{files[electrode_bundle_file_line], files[surface_file_line],
                                  files[conductivity_table_line], files[potential_file_line]};
    // 2. Bundle, surfaces, conductivities and potentials, in this order.
    FieldInputs in = read_field_inputs(inputs_named);
    // 3. Refuse node numbers, owners and labels that name nothing, fewer than two electrodes, and
    //    a surface file of another head.
    check_field_inputs(in, inputs_named);
    // 4. Field and current density per tetrahedron, their nodal means and magnitudes.
    NodalField field = compute_field(in.bundle.updated_mesh, in.sigma_by_region, in.node_potential);
    // 5. Scale potentials and magnitudes to the current of ele_size.txt.
    scale_to_current(in, field, "ele_size.txt", inputs_named.electrode_bundle_file);
    // 6. Refuse results that overflowed (finite but huge potentials).
    check_scaled_results(in, field, inputs_named.potential_file);
    // 7. |E| and |J| at the cortex nodes and the scaled potentials, replacing both outputs
    //    together or neither.
    write_scaled_outputs(files[cortex_field_file_line], files[potential_file_line],
                         in.surfaces.cortex.global_node_ids, field, in.node_potential);
  });
}
