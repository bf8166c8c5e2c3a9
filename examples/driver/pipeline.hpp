// One run of the pipeline as an outside driver performs it.
//
// In:  the head mesh as TetGen text, the conductivities (electrode material last), a rule that
//      picks the scalp triangles under each electrode, the electrode thickness, the electrode
//      potentials, the current, a working folder and the folder of the tool binaries.
// Out: the working folder with every file of the run (those of an earlier run, and of its
//      report, removed before the first tool starts), the wall time of each tool, and the
//      results read back: scaled node potentials, cortex |E| and |J|, the electrode mesh and the
//      electrode face records.
// Order: convertMesh (then the labels are checked against the conductivities), findSurfaces
// (then the cortex must exist), buildPattern, assembleStiffness; then the electrodes
// (findScalpFaces on the mesh with the electrodes); then solvePotential; then ele_size.txt, and
// scaleGradient.
//
// The current: scaleGradient scales the solution so that the current it measures through the
// electrodes' contact faces (from each face's owning tetrahedron) matches ele_size.txt. That
// measure is not the current the discrete solution carries (the current the electrodes' outer,
// fixed-potential nodes deliver, the same through every cut between the electrodes): with the
// example's electrodes it reads about 1% low. So ele_size.txt gets the requested current times
// (measure / carried current) of the unscaled solution, and the scaled solution carries the
// requested current.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "electrode_bundle.hpp"
#include "electrode_mesh.hpp"
#include "run_inputs.hpp"
#include "surface_mesh.hpp"
#include "tool_process.hpp"

namespace head_driver {

// Picks the scalp triangles under each electrode (outer vector: one entry per electrode).
using ElectrodeChoice = std::function<std::vector<std::vector<Triangle>>(
    const mesh_common::VolumeMesh& head, const std::vector<Triangle>& scalp)>;

struct RunSetup {
  std::filesystem::path node_file;
  std::filesystem::path ele_file;
  std::vector<double> conductivities;  // S/m per region label; the electrode label comes last
  ElectrodeChoice choose_electrodes;
  double thickness = 6.0;                          // electrode thickness, mesh units
  std::vector<double> potentials = {1.0, -1.0};    // fixed potential of each electrode's outer face
  double current_mA = 1.0;
  double electrode_size = 0.0;                     // first value of ele_size.txt (not used by the tools)
  std::filesystem::path work_dir;
  std::filesystem::path bin_dir;
  std::filesystem::path conductivity_source;  // where the conductivities came from (for messages)
  RunFileNames names;
};

struct RunOutcome {
  std::vector<ToolRun> runs;         // every tool process in the order run
  double driver_seconds = 0.0;       // the driver's own electrode work
  ElectrodeMesh electrodes;
  std::vector<std::vector<mesh_common::OwnedFace>> electrode_faces;  // per electrode
  mesh_common::SurfaceFile surfaces;
  double ele_size_current = 0.0;     // the second value written to ele_size.txt
  std::vector<double> potential;     // scaled, node order of the updated mesh
  std::vector<double> cortex_e_abs;  // V/m at the cortex nodes
  std::vector<double> cortex_j_abs;  // A/m^2
};

// Runs everything; throws std::runtime_error when a tool fails (with its log), when the
// conductivities do not reach the electrode label (one above the mesh's labels) or when the
// mesh has no cortex (no faces between labels 3 and 4).
RunOutcome run_pipeline(const RunSetup& setup);

// Disc electrodes: centred at the scalp node in each direction from the mesh's node centroid.
ElectrodeChoice disc_electrodes(std::vector<Point> directions, double radius);

}  // namespace head_driver
