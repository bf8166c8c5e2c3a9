// Building the healthy run folder.
#include "run_folder.hpp"

#include <stdexcept>

#include "msh_convert.h"
#include "pipeline.hpp"
#include "slab_mesh.hpp"

namespace robustness {

namespace fs = std::filesystem;

void make_run_folder(const fs::path& dir) {
  // 1. The slab's TetGen text beside the folder (the driver links them in; copies replace the links).
  const fs::path source = dir.parent_path() / (dir.filename().string() + "-source");
  fs::create_directories(source);
  const auto slab = e2e::layered_slab(12.0, 9.0, 4, 3, {{2.0, 1, 1}, {1.5, 1, 2}, {1.0, 1, 3}, {2.0, 1, 4}, {3.0, 1, 5}});
  e2e::write_tetgen_text(slab, source / "slab.node", source / "slab.ele");

  // 2. One healthy run of all seven tools.
  head_driver::RunSetup s;
  s.node_file = source / "slab.node";
  s.ele_file = source / "slab.ele";
  s.conductivities = {0.465, 0.01, 1.654, 0.275, 0.126, 1.4};
  s.thickness = 1.5;
  s.potentials = {1.0, -1.0};
  s.current_mA = 1.0;
  s.electrode_size = 1.0;
  s.work_dir = dir;
  s.bin_dir = TOOL_BIN_DIR;
  s.names = run_names;
  s.choose_electrodes = e2e::top_and_bottom_plates;
  head_driver::run_pipeline(s);
  for (const fs::path& link : {dir / run_names.node_file, dir / run_names.ele_file}) {
    const fs::path target = fs::read_symlink(link);
    fs::remove(link);
    fs::copy_file(target, link);
  }
  fs::remove_all(source);
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".log") fs::remove(e.path());

  // 3. The MSH fixture and its conversion.
  fs::copy_file(fs::path(TEST_FIXTURE_DIR) / "msh" / msh_file, dir / msh_file);
  ConvertMshFile((dir / msh_file).string());
}

}  // namespace robustness
