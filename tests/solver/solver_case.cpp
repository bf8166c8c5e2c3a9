// Solver test cases: building, writing and running them.
#include "solver_case.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "element_geometry.hpp"
#include "surface_mesh.hpp"

namespace solver_test {

using namespace mesh_common;
using test_support::RunDir;

VolumeMesh make_mesh(std::vector<double> coords, std::vector<int32_t> corners, int32_t label) {
  VolumeMesh m;
  m.node_coords = std::move(coords);
  m.tet_nodes = std::move(corners);
  m.nn = static_cast<int32_t>(m.node_coords.size() / 3);
  m.ne = static_cast<int32_t>(m.tet_nodes.size() / 4);
  m.tet_region.assign(m.tets(), label);
  return m;
}

SolverCase extend_case(const VolumeMesh& updated, int32_t na, int32_t ma) {
  SolverCase c;
  c.base.nn = na;
  c.base.ne = ma;
  c.base.node_coords.assign(updated.node_coords.begin(), updated.node_coords.begin() + 3 * na);
  c.base.tet_nodes.assign(updated.tet_nodes.begin(), updated.tet_nodes.begin() + 4 * ma);
  c.base.tet_region.assign(updated.tet_region.begin(), updated.tet_region.begin() + ma);
  c.bundle.updated_mesh = updated;
  for (int32_t v = na + 1; v <= updated.nn; ++v) c.bundle.update_node_list.push_back(v);
  set_electrode_faces(c.bundle, {});
  c.sigma = {1.0};
  return c;
}

HeadSystem assemble_head(const VolumeMesh& base, const std::vector<double>& sigma) {
  VolumeMesh scaled = base;
  scale_coordinates(scaled.node_coords);
  HeadSystem h;
  h.pattern = build_node_adjacency(base.nn, base.tet_nodes);
  h.matrix = csr_from_pattern(h.pattern);
  const MeshOrientation o = mesh_orientation(scaled.node_coords, scaled.tet_nodes);
  for (size_t e = 0; e < scaled.tets(); ++e) {
    const int32_t* t = &scaled.tet_nodes[4 * e];
    const TetGeometry g = tet_geometry(scaled.node_coords, t);
    double ke[10];
    element_matrix_upper(g, sigma[scaled.tet_region[e] - 1] * o.factor(g.vol), ke);
    for (int k = 0; k < 10; ++k) {
      const int32_t r = std::min(t[upper_pair_i[k]], t[upper_pair_j[k]]);
      const int32_t c = std::max(t[upper_pair_i[k]], t[upper_pair_j[k]]);
      int32_t p = h.matrix.ia[r - 1] - 1;
      while (h.matrix.ja[p] != c) ++p;
      h.matrix.a[p] += ke[k];
    }
  }
  return h;
}

SolverInputs inputs_of(const SolverCase& c) {
  SolverInputs in;
  in.base_mesh = c.base;
  scale_coordinates(in.base_mesh.node_coords);
  in.bundle = c.bundle;
  scale_coordinates(in.bundle.updated_mesh.node_coords);
  HeadSystem h = assemble_head(c.base, c.sigma);
  in.base_pattern = std::move(h.pattern);
  in.base_matrix = std::move(h.matrix);
  in.sigma_by_region = c.sigma;
  in.electrode_potentials = c.potentials;
  in.fixed_node_pairs = c.pairs;
  return in;
}

namespace {

std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// node/ele text (0-based corners, as TetGen writes them) through the pipeline's tools.
void head_by_tools(const RunDir& dir, const VolumeMesh& base) {
  std::ostringstream node, ele;
  node << base.nn << " 3 0 0\n";
  for (size_t i = 0; i < base.nodes(); ++i)
    node << i << ' ' << number(base.node_coords[3 * i]) << ' ' << number(base.node_coords[3 * i + 1])
         << ' ' << number(base.node_coords[3 * i + 2]) << '\n';
  ele << base.ne << " 4 1\n";
  for (size_t e = 0; e < base.tets(); ++e) {
    ele << e;
    for (int k = 0; k < 4; ++k) ele << ' ' << base.tet_nodes[4 * e + k] - 1;
    ele << ' ' << base.tet_region[e] << '\n';
  }
  dir.write_text("node.node", node.str());
  dir.write_text("ele.ele", ele.str());
  for (const char* tool : {"convertMesh", "buildPattern", "assembleStiffness"}) {
    const test_support::ToolResult r = test_support::run_tool(tool, dir.path());
    ASSERT_EQ(r.status, 0) << tool << ": " << r.err;
  }
}

}  // namespace

void write_potential_table(const RunDir& dir, const std::vector<double>& values) {
  std::string t = std::to_string(values.size()) + "\n";
  for (double v : values) t += number(v) + "\n";
  dir.write_text("potentials.txt", t);
}

void write_dirichlet_table(const RunDir& dir, const std::vector<FixedNodePair>& pairs) {
  std::string t = std::to_string(pairs.size()) + "\n";
  for (const FixedNodePair& p : pairs) t += std::to_string(p.node) + " " + std::to_string(p.minus_index) + "\n";
  dir.write_text("dirichlet.txt", t);
}

void write_case(const RunDir& dir, const SolverCase& c, HeadBy head) {
  dir.write_standard_filelist();
  std::string sigma = std::to_string(c.sigma.size()) + "\n";
  for (double s : c.sigma) sigma += number(s) + "\n";
  dir.write_text("sigma.txt", sigma);
  if (head == HeadBy::tools) {
    head_by_tools(dir, c.base);
  } else {
    write_mesh_file(dir / "mesh.bin", c.base);
    const HeadSystem h = assemble_head(c.base, c.sigma);
    write_pattern_file(dir / "pattern.bin", h.pattern);
    write_matrix_file(dir / "matrix.bin", h.matrix);
  }
  write_surface_file(dir / "surface.bin", SurfaceFile{});
  write_electrode_bundle(dir / "bundle.bin", c.bundle);
  write_potential_table(dir, c.potentials);
  write_dirichlet_table(dir, c.pairs);
}

SolveRun run_solver(const RunDir& dir, const std::vector<std::string>& env) {
  SolveRun run;
  run.tool = test_support::run_tool("solvePotential", dir.path(), env);
  run.written = dir.exists("potential.bin");
  if (run.written) {
    test_support::ByteReader r(dir / "potential.bin");
    run.potential = r.f64s(r.remaining() / 8);
  }
  return run;
}

namespace {

// Kuhn's six tetrahedra of the cube with lower corner node (i, j) on plane `lo` and upper
// plane `hi`, each brought to the handedness `sign` (sign of V).
void add_cube(VolumeMesh& m, const std::vector<int32_t>& lo, const std::vector<int32_t>& hi, int nx,
              int i, int j, int32_t label, int sign) {
  auto at = [&](int di, int dj, int dk) {
    const size_t k = static_cast<size_t>((i + di) + (nx + 1) * (j + dj));
    return dk ? hi[k] : lo[k];
  };
  const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& p : perms) {
    int d[3] = {0, 0, 0};
    int32_t t[4] = {at(0, 0, 0), 0, 0, 0};
    for (int s = 0; s < 3; ++s) {
      d[p[s]] = 1;
      t[s + 1] = at(d[0], d[1], d[2]);
    }
    const double v = tet_geometry(m.node_coords, t).vol;
    if ((v > 0) != (sign > 0)) std::swap(t[0], t[1]);
    m.tet_nodes.insert(m.tet_nodes.end(), t, t + 4);
    m.tet_region.push_back(label);
  }
}

}  // namespace

SolverCase PlateSlab::build() const {
  VolumeMesh m;
  auto add_plane = [&](double z) {
    std::vector<int32_t> ids;
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        m.node_coords.insert(m.node_coords.end(), {i * h, j * h, z});
        ids.push_back(static_cast<int32_t>(m.node_coords.size() / 3));
      }
    return ids;
  };
  auto add_layer = [&](const std::vector<int32_t>& lo, const std::vector<int32_t>& hi, int32_t label,
                       int sign) {
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) add_cube(m, lo, hi, nx, i, j, label, sign);
  };
  std::vector<std::vector<int32_t>> planes;
  for (double z : z_planes) planes.push_back(add_plane(z));
  for (size_t k = 0; k + 1 < planes.size(); ++k) add_layer(planes[k], planes[k + 1], layer_region[k], head_sign);
  const int32_t na = static_cast<int32_t>(m.node_coords.size() / 3);
  const int32_t ma = static_cast<int32_t>(m.tet_region.size());
  const std::vector<int32_t> top = add_plane(z_planes.back() + plate);
  const std::vector<int32_t> bottom = add_plane(z_planes.front() - plate);
  add_layer(planes.back(), top, electrode_region, electrode_sign);
  add_layer(bottom, planes.front(), electrode_region, electrode_sign);
  m.nn = static_cast<int32_t>(m.node_coords.size() / 3);
  m.ne = static_cast<int32_t>(m.tet_region.size());

  SolverCase c = extend_case(m, na, ma);
  if (list_head_top_nodes)
    c.bundle.update_node_list.insert(c.bundle.update_node_list.end(), planes.back().begin(),
                                     planes.back().end());
  c.sigma = sigma;
  c.potentials = {-top_potential, -bottom_potential};
  for (int32_t v : top) c.pairs.push_back({v, -1});
  for (int32_t v : bottom) c.pairs.push_back({v, -2});
  const OwnedFace f_top{{top[0], top[1], top[nx + 1]}, ma + 1};
  const OwnedFace f_bottom{{bottom[0], bottom[1], bottom[nx + 1]}, m.ne};
  set_electrode_faces(c.bundle, {{f_top}, {f_bottom}});
  return c;
}

void add_separate_box(SolverCase& c, int cubes, int32_t label) {
  VolumeMesh& m = c.updated();
  double far = 0;
  for (double v : m.node_coords) far = std::max(far, std::abs(v));
  std::vector<std::vector<int32_t>> planes(static_cast<size_t>(cubes) + 1);
  for (int k = 0; k <= cubes; ++k)
    for (int j = 0; j <= cubes; ++j)
      for (int i = 0; i <= cubes; ++i) {
        m.node_coords.insert(m.node_coords.end(), {far + 10 + i, far + 10 + j, far + 10 + k});
        planes[k].push_back(static_cast<int32_t>(m.node_coords.size() / 3));
        c.bundle.update_node_list.push_back(planes[k].back());
      }
  for (int k = 0; k < cubes; ++k)
    for (int j = 0; j < cubes; ++j)
      for (int i = 0; i < cubes; ++i) add_cube(m, planes[k], planes[k + 1], cubes, i, j, label, -1);
  m.nn = static_cast<int32_t>(m.node_coords.size() / 3);
  m.ne = static_cast<int32_t>(m.tet_region.size());
}

std::vector<double> PlateSlab::exact(const SolverCase& c) const {
  // Layers bottom to top: thickness over conductivity is each one's share of the resistance.
  struct Layer { double z0, z1, sigma; };
  const double sigma_e = sigma[electrode_region - 1];
  std::vector<Layer> layers{{z_planes.front() - plate, z_planes.front(), sigma_e}};
  for (size_t k = 0; k + 1 < z_planes.size(); ++k)
    layers.push_back({z_planes[k], z_planes[k + 1], sigma[layer_region[k] - 1]});
  layers.push_back({z_planes.back(), z_planes.back() + plate, sigma_e});
  double resistance = 0;
  for (const Layer& l : layers) resistance += (l.z1 - l.z0) / l.sigma;
  const double current = (top_potential - bottom_potential) / resistance;
  std::vector<double> phi;
  const VolumeMesh& m = c.bundle.updated_mesh;
  for (size_t n = 0; n < m.nodes(); ++n) {
    const double z = m.node_coords[3 * n + 2];
    double v = bottom_potential;
    for (const Layer& l : layers) {
      if (z <= l.z0) break;
      v += current * (std::min(z, l.z1) - l.z0) / l.sigma;
    }
    phi.push_back(v);
  }
  return phi;
}

}  // namespace solver_test
