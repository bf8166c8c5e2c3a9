// electrode_current: how much current the example's runs carry, against the request.
//
// In:  --mesh PREFIX (TetGen text), --sigma FILE (electrode material last), --work DIR,
//      --thickness MM, --radius MM, --current MA (default 1), and optionally --electrode X,Y,Z
//      twice (default 45 degrees either side of +z in the x-z plane).
// Out: one line of figures on standard output:
//      the head's tetrahedra, thickness, radius, contact triangles of the two electrodes;
//      measure/carried: scaleGradient's contact-face measure over the current the unscaled
//      solution carries (the mean over both electrodes), less 1, in %: how far the measure is
//      off for this electrode mesh;
//      as_measured: the current the head would carry (mA) had ele_size.txt held the request itself;
//      carried: the current each electrode delivers into the head after scaling (mA);
//      planes: the current (mA) through planes perpendicular to the chord between the two
//      electrodes' contact centres, at 0.1, 0.2, ..., 0.9 of the gap that the electrodes leave
//      along it (no plane cuts an electrode), then the largest deviation from the request in %.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "bench_options.hpp"
#include "field_results.hpp"
#include "pipeline.hpp"
#include "run_report.hpp"
#include "text_tables.hpp"
#include "volume_mesh.hpp"

using namespace head_driver;

namespace {

Point contact_centre(const ElectrodeMesh& em, size_t k) {
  Point c{0, 0, 0};
  double count = 0;
  for (const Triangle& t : em.scalp_triangles[k])
    for (int32_t n : t) {
      const Point p = node_point(em.updated, n);
      for (int j = 0; j < 3; ++j) c[j] += p[j];
      ++count;
    }
  for (double& x : c) x /= count;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const BenchOptions o(argc, argv, {"--mesh", "--sigma", "--work", "--thickness", "--radius", "--current", "--electrode"});
    const std::string mesh = o.text("--mesh");
    const double thickness = o.number("--thickness", 6), radius = o.number("--radius", 8);
    const double current = o.number("--current", 1);
    std::vector<Point> directions;
    for (const std::string& v : o.all("--electrode")) {
      Point p{};
      if (std::sscanf(v.c_str(), "%lf,%lf,%lf", &p[0], &p[1], &p[2]) != 3) throw std::runtime_error("--electrode X,Y,Z");
      directions.push_back(p);
    }
    if (directions.empty()) directions = {{0.7071067811865476, 0, 0.7071067811865476}, {-0.7071067811865476, 0, 0.7071067811865476}};
    // 1. The example's run.
    RunSetup s;
    s.node_file = mesh + ".node";
    s.ele_file = mesh + ".ele";
    s.conductivities = mesh_common::read_conductivity_table(o.text("--sigma"));
    s.choose_electrodes = disc_electrodes(directions, radius);
    s.thickness = thickness;
    s.current_mA = current;
    s.electrode_size = radius;
    s.work_dir = std::filesystem::absolute(o.text("--work"));
    s.bin_dir = own_bin_dir();
    const RunOutcome out = run_pipeline(s);
    // 2. The measure against the carried current, from the scaled solution (the ratio is the
    //    same before scaling), and what the request alone would have carried.
    const ElectrodeCurrents currents = electrode_currents(s, out);
    const std::vector<double>& measured = currents.measured;
    const std::vector<double>& carried = currents.delivered;
    const double ratio = (measured[0] + measured[1]) / (std::abs(carried[0]) + std::abs(carried[1]));
    // 3. Currents through planes across the gap between the electrodes along the chord a - b.
    const Point a = contact_centre(out.electrodes, 0), b = contact_centre(out.electrodes, 1);
    const std::array<double, 3> n = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const ElectrodeMesh& em = out.electrodes;
    auto along = [&](int32_t node) {
      const Point p = node_point(em.updated, node);
      return n[0] * p[0] + n[1] * p[1] + n[2] * p[2];
    };
    double gap_low = -1e300, gap_high = 1e300;  // electrode 2 lies below, electrode 1 above
    for (size_t k = 0; k < 2; ++k)
      for (int32_t e = em.tet_first[k]; e < em.tet_first[k + 1]; ++e)
        for (int c = 0; c < 4; ++c) {
          const double x = along(em.updated.corner(size_t(e), c));
          if (k == 0) gap_high = std::min(gap_high, x);
          else gap_low = std::max(gap_low, x);
        }
    const TetFields fields = tet_fields(em.updated, out.potential, s.conductivities);
    double planes[9], worst = 0;
    for (int k = 0; k < 9; ++k) {
      const double offset = gap_low + 0.1 * (k + 1) * (gap_high - gap_low);
      // Current flows from electrode 1 (at a) to electrode 2: against n.
      planes[k] = -plane_current(em.updated, fields, n, offset) / (current * mesh_common::coordinate_scale);
      worst = std::max(worst, std::abs(planes[k] - 1));
    }
    std::printf("tets %d thickness %g radius %g contacts %zu %zu measure/carried %+.3f%% as_measured %.5f "
                "carried %.6f %.6f planes",
                out.electrodes.base_tets, thickness, radius, out.electrodes.scalp_triangles[0].size(),
                out.electrodes.scalp_triangles[1].size(), 100 * (ratio - 1), current / ratio, carried[0] * 1e3,
                -carried[1] * 1e3);
    for (double p : planes) std::printf(" %.5f", p * current);
    std::printf(" worst %.3f%%\n", 100 * worst);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "electrode_current: %s\n", e.what());
    return 1;
  }
}
