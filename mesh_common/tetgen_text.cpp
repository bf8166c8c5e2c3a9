// Reading TetGen text meshes.
#include "tetgen_text.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "diagnostics.hpp"
#include "finite_values.hpp"
#include "text_input.hpp"

namespace mesh_common {
namespace {

// What a corner or label holds when its line gives no value for it (an empty value or a slash).
constexpr int32_t kNotGiven = std::numeric_limits<int32_t>::min();
constexpr size_t kElementValues = 6;  // index, four corners, label

constexpr const char* kAxis[3] = {"x", "y", "z"};

// Grows `v` (items of `per` values) so that record `i` fits: to the record count the file can
// still hold at most, doubling beyond it only as records keep arriving.
template <class T>
void make_room(std::vector<T>& v, size_t per, size_t i, size_t count, T fill) {
  if (per * (i + 1) <= v.size()) return;
  const size_t records = std::min(count, std::max<size_t>(2 * i, 1024));
  v.resize(per * records, fill);
}

}  // namespace

VolumeMesh read_node_ele_files(const std::filesystem::path& node_file,
                               const std::filesystem::path& ele_file) {
  VolumeMesh m;
  int32_t discard = 0;

  // Arrays are sized at the count when the file can hold that many records (a read takes at
  // least one line), and otherwise grow as records arrive: a count the file cannot hold never
  // sizes memory.
  TextInput nodes = TextInput::open(node_file);
  nodes.read({Target::i32(m.nn)});
  m.node_coords.assign(3 * std::min(m.nodes(), nodes.reads_left_at_most()), 0.0);
  for (size_t i = 0; i < m.nodes(); ++i) {
    make_room(m.node_coords, 3, i, m.nodes(), 0.0);
    double* xyz = &m.node_coords[3 * i];
    nodes.read({Target::i32(discard), Target::f64s(xyz, 3)});
    if (const size_t k = first_non_finite({xyz, 3}); k != all_finite)
      fatal_data_range(node_file, std::string(kAxis[k]) + " of node " + std::to_string(i + 1) +
                                      " on line " + std::to_string(nodes.line_of_last_read()) +
                                      " is " + number_text(xyz[k]));
  }
  nodes.close();

  TextInput eles = TextInput::open(ele_file);
  int32_t header[2] = {0, 0};
  eles.read({Target::i32(m.ne), Target::i32s(header, 2)});
  const size_t expected = std::min(m.tets(), eles.reads_left_at_most());
  m.tet_nodes.assign(4 * expected, kNotGiven);
  m.tet_region.assign(expected, kNotGiven);
  for (size_t e = 0; e < m.tets(); ++e) {
    make_room(m.tet_nodes, 4, e, m.tets(), kNotGiven);
    make_room(m.tet_region, 1, e, m.tets(), kNotGiven);
    int32_t* corners = &m.tet_nodes[4 * e];
    const size_t stored =
        eles.read({Target::i32(discard), Target::i32s(corners, 4), Target::i32(m.tet_region[e])});
    if (stored == kElementValues) continue;
    for (int k = 0; k < 4; ++k)
      if (corners[k] == kNotGiven)
        fatal_data_range(ele_file, "corner " + std::to_string(k + 1) + " of tetrahedron " +
                                       std::to_string(e + 1) + " on line " +
                                       std::to_string(eles.line_of_last_read()) + " is not given");
    if (m.tet_region[e] == kNotGiven)
      fatal_data_range(ele_file, "the label of tetrahedron " + std::to_string(e + 1) + " on line " +
                                     std::to_string(eles.line_of_last_read()) + " is not given");
  }
  eles.close();
  return m;
}

bool shift_zero_based_numbering(VolumeMesh& mesh) {
  if (mesh.tets() == 0) return false;
  int32_t least_corner = 10000000;
  for (int32_t v : mesh.tet_nodes) least_corner = std::min(least_corner, v);
  if (least_corner == 0)
    for (int32_t& v : mesh.tet_nodes) ++v;
  int32_t least_label = 10000000;
  for (int32_t v : mesh.tet_region) least_label = std::min(least_label, v);
  if (least_label == 0)
    for (int32_t& v : mesh.tet_region) ++v;
  return least_corner == 0;
}

void check_converted_corners(const VolumeMesh& mesh, bool shifted, const std::filesystem::path& file) {
  const size_t last = static_cast<size_t>(mesh.nn) + 1;  // corner nn before the shift
  const auto it = std::find_if(mesh.tet_nodes.begin(), mesh.tet_nodes.end(),
                               [&](int32_t v) { return v < 1 || v > mesh.nn; });
  if (it == mesh.tet_nodes.end()) return;
  if (shifted && mesh.nn >= 1 && static_cast<size_t>(*it) == last) {
    // The file holds both corner 0 and corner nn: the 0 is the likelier damage, name both.
    const auto zero = std::find(mesh.tet_nodes.begin(), mesh.tet_nodes.end(), 1);
    const auto where = [&](auto pos) {
      const size_t i = static_cast<size_t>(pos - mesh.tet_nodes.begin());
      return "corner " + std::to_string(i % 4 + 1) + " of tetrahedron " + std::to_string(i / 4 + 1);
    };
    fatal_data_range(file, where(zero) + " is 0 but " + where(it) + " is " +
                               std::to_string(mesh.nn) + ": nodes are numbered neither 0.." +
                               std::to_string(mesh.nn - 1) + " nor 1.." + std::to_string(mesh.nn));
  }
  check_corners_in_range(mesh, file);
}

}  // namespace mesh_common
