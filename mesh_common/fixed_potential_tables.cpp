// Reading the electrode potential table and the dirichlet node table.
#include "fixed_potential_tables.hpp"

#include <algorithm>

#include "binary_file.hpp"
#include "text_input.hpp"
#include "text_tables.hpp"

namespace mesh_common {

std::vector<double> read_electrode_potential_table(const std::filesystem::path& path) {
  // This table uses the shared format of a count followed by one value per line.
  return read_counted_values(path, "potential");
}

std::vector<FixedNodePair> read_dirichlet_node_table(const std::filesystem::path& path) {
  TextInput in = TextInput::open(path);
  int32_t count = 0;
  in.read({Target::i32(count)});
  std::vector<FixedNodePair> pairs;
  // The reservation is capped by the reads left in the file, so a huge count does not reserve
  // memory beyond what the file can hold.
  pairs.reserve(std::min(count_or_zero(count), in.reads_left_at_most()));
  for (size_t k = 0; k < count_or_zero(count); ++k) {
    FixedNodePair p{0, 0};
    // A single read takes both numbers of a pair.
    in.read({Target::i32(p.node), Target::i32(p.minus_index)});
    pairs.push_back(p);
  }
  in.close();
  return pairs;
}

}  // namespace mesh_common
