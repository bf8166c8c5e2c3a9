// The two text tables by which the outside driver fixes electrode potentials.
//
// electrode_potential_table: a count nv, then one float64 value per line.
// dirichlet_node_table: a count np, then np pairs (node number, minus a 1-based index into the
// potential table), one read each: a pair may continue on the next line, and anything after
// its second number is ignored. Pairs are kept in file order.
// Both tables grow as their values arrive; a potential that is not finite ends the tool with
// diagnostic 65 naming it and its line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace mesh_common {

// One pair of the dirichlet_node_table, as read: the node and minus the table index k.
struct FixedNodePair {
  int32_t node;
  int32_t minus_index;
  // The 1-based index into the electrode potentials that the pair names.
  int64_t index() const { return -static_cast<int64_t>(minus_index); }
};

std::vector<double> read_electrode_potential_table(const std::filesystem::path& path);
std::vector<FixedNodePair> read_dirichlet_node_table(const std::filesystem::path& path);

}  // namespace mesh_common
