// Reading the electrode potential table and the dirichlet node table.
#include "fixed_potential_tables.hpp"

#include "binary_file.hpp"
#include "text_input.hpp"
#include "text_tables.hpp"

namespace mesh_common {

std::vector<double> read_electrode_potential_table(const std::filesystem::path& path) {
  return read_counted_values(path);
}

std::vector<FixedNodePair> read_dirichlet_node_table(const std::filesystem::path& path) {
  TextInput in = TextInput::open(path);
  int32_t count = 0;
  in.read({Target::i32(count)});
  std::vector<FixedNodePair> pairs(count_or_zero(count), FixedNodePair{0, 0});
  for (FixedNodePair& p : pairs) in.read({Target::i32(p.node), Target::i32(p.minus_index)});
  in.close();
  return pairs;
}

}  // namespace mesh_common
