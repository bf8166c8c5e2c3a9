// Reading TetGen text meshes.
#include "tetgen_text.hpp"

#include <algorithm>

#include "text_input.hpp"

namespace mesh_common {

VolumeMesh read_node_ele_files(const std::filesystem::path& node_file,
                               const std::filesystem::path& ele_file) {
  VolumeMesh m;
  int32_t discard = 0;

  TextInput nodes = TextInput::open(node_file);
  nodes.read({Target::i32(m.nn)});
  m.node_coords.assign(3 * m.nodes(), 0.0);
  for (size_t i = 0; i < m.nodes(); ++i)
    nodes.read({Target::i32(discard), Target::f64s(&m.node_coords[3 * i], 3)});
  nodes.close();

  TextInput eles = TextInput::open(ele_file);
  int32_t header[2] = {0, 0};
  eles.read({Target::i32(m.ne), Target::i32s(header, 2)});
  m.tet_nodes.assign(4 * m.tets(), 0);
  m.tet_region.assign(m.tets(), 0);
  for (size_t e = 0; e < m.tets(); ++e)
    eles.read({Target::i32(discard), Target::i32s(&m.tet_nodes[4 * e], 4),
               Target::i32(m.tet_region[e])});
  eles.close();
  return m;
}

void shift_zero_based_numbering(VolumeMesh& mesh) {
  if (mesh.tets() == 0) return;
  int32_t least_corner = 10000000;
  for (int32_t v : mesh.tet_nodes) least_corner = std::min(least_corner, v);
  if (least_corner == 0)
    for (int32_t& v : mesh.tet_nodes) ++v;
  int32_t least_label = 10000000;
  for (int32_t v : mesh.tet_region) least_label = std::min(least_label, v);
  if (least_label == 0)
    for (int32_t& v : mesh.tet_region) ++v;
}

}  // namespace mesh_common
