// run_example: the pipeline on a head mesh with two disc electrodes, as an outside driver.
//
// In:  --mesh PREFIX (PREFIX.node / PREFIX.ele; default the bundled five-shell sphere head),
//      --sigma FILE (conductivity table, electrode material last), --work DIR, --radius MM,
//      --thickness MM, --current MA, --electrode X,Y,Z (direction from the mesh centre; twice),
//      --no-views (skip the VTU files and the picture).
// Out: DIR with every file of the run, cortex.vtu, volume.vtu, cortex_E.png, summary.txt; the
//      summary on standard output. Exit status 1 when a tool fails.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "pipeline.hpp"
#include "run_report.hpp"
#include "text_tables.hpp"

using namespace head_driver;

namespace {

struct Options {
  std::string mesh = std::string(EXAMPLES_DIR) + "/sphere_head/sphere_head";
  std::string sigma = std::string(EXAMPLES_DIR) + "/sphere_head/conductivity.txt";
  std::string work = "example_run";
  double radius = 8.0, thickness = 6.0, current = 1.0;
  bool views = true;  // VTU files and the PNG picture
  std::vector<Point> electrodes;
};

Point parse_point(const std::string& s) {
  Point p{};
  if (std::sscanf(s.c_str(), "%lf,%lf,%lf", &p[0], &p[1], &p[2]) != 3)
    throw std::runtime_error("expected X,Y,Z, got " + s);
  return p;
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--mesh") o.mesh = value();
    else if (a == "--sigma") o.sigma = value();
    else if (a == "--work") o.work = value();
    else if (a == "--radius") o.radius = std::stod(value());
    else if (a == "--thickness") o.thickness = std::stod(value());
    else if (a == "--current") o.current = std::stod(value());
    else if (a == "--electrode") o.electrodes.push_back(parse_point(value()));
    else if (a == "--no-views") o.views = false;
    else throw std::runtime_error("unknown option " + a + " (see the header of run_example.cpp)");
  }
  // Default montage: two electrodes 45 degrees either side of the vertex, in the x-z plane.
  if (o.electrodes.empty()) o.electrodes = {{0.7071067811865476, 0, 0.7071067811865476}, {-0.7071067811865476, 0, 0.7071067811865476}};
  if (o.electrodes.size() != 2) throw std::runtime_error("give exactly two --electrode directions");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // 1. Options and the run's setup.
    const Options o = parse_options(argc, argv);
    RunSetup setup;
    setup.node_file = o.mesh + ".node";
    setup.ele_file = o.mesh + ".ele";
    setup.conductivities = mesh_common::read_conductivity_table(o.sigma);
    setup.choose_electrodes = disc_electrodes(o.electrodes, o.radius);
    setup.thickness = o.thickness;
    setup.current_mA = o.current;
    setup.electrode_size = o.radius;
    setup.work_dir = std::filesystem::absolute(o.work);
    setup.bin_dir = own_bin_dir();
    // 2. Every tool in order, with the electrodes added in between.
    const RunOutcome outcome = run_pipeline(setup);
    // 3. Summary.
    const std::string summary = summary_text(setup, outcome);
    std::cout << summary;
    std::ofstream(setup.work_dir / "summary.txt") << summary;
    // 4. Files for viewing: cortex and volume VTU, picture of cortex |E| from above and from front-above.
    if (o.views) {
      write_result_files(setup, outcome, {{{0, 0, 1}, {0, 1, 0}}, {{0, -1, 0.8}, {0, 0, 1}}});
      std::cout << "Results in " << setup.work_dir.string() << ": cortex.vtu, volume.vtu, cortex_E.png\n";
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "run_example: " << e.what() << "\n";
    return 1;
  }
}
