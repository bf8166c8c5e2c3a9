// The text inputs that the driver writes for one run: filelist.dat, the conductivity table,
// the electrode potential table, the fixed-node table and ele_size.txt.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace head_driver {

// The twelve file names of filelist.dat, in line order.
struct RunFileNames {
  std::string node_file = "head.node";
  std::string ele_file = "head.ele";
  std::string mesh_file = "mesh.bin";
  std::string pattern_file = "pattern.bin";
  std::string matrix_file = "matrix.bin";
  std::string surface_file = "surface.bin";
  std::string conductivity_table = "conductivity.txt";
  std::string electrode_bundle_file = "electrodes.bin";
  std::string electrode_potential_table = "electrode_potentials.txt";
  std::string dirichlet_node_table = "fixed_nodes.txt";
  std::string potential_file = "potential.bin";
  std::string cortex_field_file = "cortex_field.bin";

  std::array<const std::string*, 12> in_order() const {
    return {&node_file, &ele_file, &mesh_file, &pattern_file, &matrix_file, &surface_file, &conductivity_table,
            &electrode_bundle_file, &electrode_potential_table, &dirichlet_node_table, &potential_file,
            &cortex_field_file};
  }
};

// The run list's own name (the tools read it from their working folder).
inline constexpr const char* run_list_file = "filelist.dat";

void write_filelist(const std::filesystem::path& dir, const RunFileNames& names);

// "count" then one value per line (full precision).
void write_counted_values(const std::filesystem::path& path, const std::vector<double>& values);

// Fixes every node of fixed_nodes[k] to potentials[k]. The table of a node pair holds minus
// the index of the potential entry, and the solver imposes minus that entry, so the entries
// are written negated.
void write_potential_tables(const std::filesystem::path& potential_table,
                            const std::filesystem::path& fixed_node_table,
                            const std::vector<std::vector<int32_t>>& fixed_nodes,
                            const std::vector<double>& potentials);

// ele_size.txt: a first value (not used by the tools; the electrode size) and the current in
// mA (the tools take it times 0.001 as amperes).
void write_current_file(const std::filesystem::path& path, double electrode_size, double current_mA);

}  // namespace head_driver
