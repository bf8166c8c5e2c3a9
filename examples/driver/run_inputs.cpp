// Text inputs of one run.
#include "run_inputs.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace head_driver {

namespace {
std::ofstream open_text(const std::filesystem::path& p) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + p.string());
  return f;
}
std::string full(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}
}  // namespace

void write_filelist(const std::filesystem::path& dir, const RunFileNames& n) {
  std::ofstream f = open_text(dir / run_list_file);
  for (const std::string* s : n.in_order()) f << *s << "\n";
}

void write_counted_values(const std::filesystem::path& path, const std::vector<double>& values) {
  std::ofstream f = open_text(path);
  f << values.size() << "\n";
  for (double v : values) f << full(v) << "\n";
}

void write_potential_tables(const std::filesystem::path& potential_table,
                            const std::filesystem::path& fixed_node_table,
                            const std::vector<std::vector<int32_t>>& fixed_nodes,
                            const std::vector<double>& potentials) {
  std::vector<double> table;
  for (double v : potentials) table.push_back(-v);
  write_counted_values(potential_table, table);
  size_t pairs = 0;
  for (const auto& nodes : fixed_nodes) pairs += nodes.size();
  std::ofstream f = open_text(fixed_node_table);
  f << pairs << "\n";
  for (size_t k = 0; k < fixed_nodes.size(); ++k)
    for (int32_t n : fixed_nodes[k]) f << n << " " << -static_cast<long>(k + 1) << "\n";
}

void write_current_file(const std::filesystem::path& path, double electrode_size, double current_mA) {
  std::ofstream f = open_text(path);
  f << full(electrode_size) << " " << full(current_mA) << "\n";
}

}  // namespace head_driver
