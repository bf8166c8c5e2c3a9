// sphere_compare: runs the pipeline on a five-shell sphere head mesh and prints how its
// potential inside the innermost shell compares with the shell series.
// Usage: sphere_compare PREFIX WORK_DIR [RADIUS_MM [THICKNESS_MM]]   (PREFIX.node / PREFIX.ele)
// Prints one line: tetrahedra, compared nodes, the current the electrodes deliver (mA), RDM,
// MAG, time per tool.
#include <cstdio>
#include <exception>
#include <string>

#include "sphere_check.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sphere_compare PREFIX WORK_DIR [RADIUS_MM [THICKNESS_MM]]\n");
    return 2;
  }
  try {
    const std::string prefix = argv[1];
    const double radius = argc > 3 ? std::stod(argv[3]) : 8.0;
    const double thickness = argc > 4 ? std::stod(argv[4]) : 6.0;
    const e2e::SphereComparison c = e2e::compare_sphere(prefix + ".node", prefix + ".ele", std::filesystem::absolute(argv[2]),
                                                        head_driver::own_bin_dir(), radius, thickness);
    std::printf("tets %d nodes_compared %zu current_mA %.6f RDM %.5f MAG %.5f", c.outcome.electrodes.base_tets,
                c.compared_nodes, c.current * 1e3, c.rdm, c.mag);
    for (const auto& r : c.outcome.runs) std::printf(" %s %.2fs", r.tool.c_str(), r.seconds);
    std::printf("\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sphere_compare: %s\n", e.what());
    return 1;
  }
}
