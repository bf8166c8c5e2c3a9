// The five-shell sphere head run through the pipeline with two small disc electrodes and
// compared with the shell series for a point source and sink at the disc centres.
//
// In:  a sphere head mesh (TetGen text; labels 1..5 outwards-in, radii 92, 86, 80, 78, 70 mm,
//      centred at the origin), a working folder, the folder of the tool binaries.
// Out: the run, the disc centres, the current the electrodes deliver after scaling,
//      and RDM and MAG over the nodes inside the innermost sphere, each field's mean removed.
#pragma once

#include <filesystem>
#include <vector>

#include "pipeline.hpp"

namespace e2e {

struct SphereComparison {
  head_driver::RunSetup setup;
  head_driver::RunOutcome outcome;
  std::vector<head_driver::Point> centres;  // disc centres (mm)
  double current = 0.0;                     // A, the current the two electrodes deliver
  size_t compared_nodes = 0;
  double rdm = 0.0;
  double mag = 0.0;
};

inline constexpr double shell_radii_mm[5] = {70.0, 78.0, 80.0, 86.0, 92.0};  // innermost first
inline constexpr double shell_sigma[5] = {0.126, 0.275, 1.654, 0.01, 0.465};
inline constexpr double electrode_sigma = 1.4;

// Runs the pipeline (electrodes of `radius` mm, 45 degrees either side of +z in the x-z plane).
SphereComparison compare_sphere(const std::filesystem::path& node_file, const std::filesystem::path& ele_file,
                                const std::filesystem::path& work_dir, const std::filesystem::path& bin_dir,
                                double radius = 8.0, double thickness = 6.0);

// RDM = | u/|u| - v/|v| | and MAG = |u| / |v| after removing each vector's mean.
void rdm_mag(std::vector<double> u, std::vector<double> v, double& rdm, double& mag);

}  // namespace e2e
