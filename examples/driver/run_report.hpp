// The report of a finished run: summary lines, VTU files and a picture of the cortex.
//
// In:  the run's setup and outcome.
// Out: summary text (mesh sizes, time per tool, current through each electrode after scaling,
//      median and 99th percentile of cortex |E| and |J|); cortex.vtu (|E|, |J| at the cortex
//      nodes), volume.vtu (potential per node, region per tetrahedron) and cortex_E.png in the
//      run's folder.
#pragma once

#include <string>
#include <vector>

#include "pipeline.hpp"
#include "surface_png.hpp"

namespace head_driver {

// Currents (A) through each electrode's contact faces, from the scaled potentials.
std::vector<double> electrode_currents(const RunSetup& setup, const RunOutcome& outcome);
// Currents (A) leaving each electrode's outer (fixed-potential) nodes in the discrete solution.
std::vector<double> terminal_currents(const RunSetup& setup, const RunOutcome& outcome);

std::string summary_text(const RunSetup& setup, const RunOutcome& outcome);

void write_result_files(const RunSetup& setup, const RunOutcome& outcome,
                        const std::vector<SurfaceView>& views);

}  // namespace head_driver
