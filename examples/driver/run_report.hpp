// The report of a finished run: summary lines, VTU files and a picture of the cortex.
//
// In:  the run's setup and outcome.
// Out: summary text (mesh sizes, time per tool, the current requested, the current each
//      electrode delivers into the head and what the contact-face measure reads after scaling,
//      where each electrode lies: the centre of its contact triangles and its direction from the
//      node mean, as --electrode gives directions; median and 99th percentile of cortex |E| and
//      |J|); cortex.vtu (|E|, |J| at the cortex
//      nodes), volume.vtu (potential per node, region per tetrahedron) and cortex_E.png in the
//      run's folder. Each file is written under a temporary name and renamed into place when
//      complete, so an interrupted or failed write leaves none.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "pipeline.hpp"
#include "surface_png.hpp"

namespace head_driver {

// The two currents of each electrode (A) for the given potentials (default: the outcome's
// scaled ones).
struct ElectrodeCurrents {
  std::vector<double> measured;   // through its contact faces, as scaleGradient measures it
  std::vector<double> delivered;  // leaving its outer (fixed-potential) nodes: what the head carries
};
ElectrodeCurrents electrode_currents(const RunSetup& setup, const RunOutcome& outcome,
                                     std::span<const double> potential = {});

// The report's files in the run's folder.
struct ReportFileNames {
  std::string summary = "summary.txt";
  std::string cortex = "cortex.vtu";
  std::string volume = "volume.vtu";
  std::string picture = "cortex_E.png";
};

// Ends the run (std::runtime_error, naming both figures) unless electrode 1 carries the
// requested current into the head and electrode 2 carries it out, each within 1e-6 of it.
void check_carried_currents(const RunSetup& setup, const ElectrodeCurrents& currents);

std::string summary_text(const RunSetup& setup, const RunOutcome& outcome, const ElectrodeCurrents& currents);

void write_summary(const RunSetup& setup, const std::string& summary);

void write_result_files(const RunSetup& setup, const RunOutcome& outcome,
                        const std::vector<SurfaceView>& views);

}  // namespace head_driver
