// Electrode placement and extrusion into the head mesh.
#include "electrode_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "element_geometry.hpp"

namespace head_driver {

using mesh_common::VolumeMesh;

Point node_point(const VolumeMesh& m, int32_t n) {
  const size_t i = 3 * static_cast<size_t>(n - 1);
  return {m.node_coords[i], m.node_coords[i + 1], m.node_coords[i + 2]};
}

Point sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

namespace {

double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

uint64_t face_key(int32_t a, int32_t b, int32_t c) {
  int32_t s[3] = {a, b, c};
  std::sort(s, s + 3);
  return (static_cast<uint64_t>(s[0]) * 0x9E3779B97F4A7C15ull) ^
         (static_cast<uint64_t>(s[1]) << 32) ^ static_cast<uint64_t>(s[2]);
}

struct SortedTriple {
  int32_t v[3];
  bool operator==(const SortedTriple&) const = default;
};
SortedTriple sorted_triple(int32_t a, int32_t b, int32_t c) {
  SortedTriple t{{a, b, c}};
  std::sort(t.v, t.v + 3);
  return t;
}
struct TripleHash {
  size_t operator()(const SortedTriple& t) const { return face_key(t.v[0], t.v[1], t.v[2]); }
};

// For every triangle, the corner of its owning tetrahedron that is not on it.
std::vector<int32_t> opposite_corners(const VolumeMesh& head, const std::vector<Triangle>& tris) {
  std::unordered_map<SortedTriple, size_t, TripleHash> index;
  std::vector<char> marked(head.nodes() + 1, 0);
  for (size_t i = 0; i < tris.size(); ++i) {
    index.emplace(sorted_triple(tris[i][0], tris[i][1], tris[i][2]), i);
    for (int32_t n : tris[i]) marked[n] = 1;
  }
  std::vector<int32_t> opposite(tris.size(), 0);
  static constexpr int faces[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {0, 2, 3, 1}, {1, 3, 2, 0}};
  for (size_t e = 1; e <= head.tets(); ++e) {
    int count = 0;
    for (int k = 0; k < 4; ++k) count += marked[head.corner(e, k)];
    if (count < 3) continue;
    for (const auto& f : faces) {
      auto it = index.find(sorted_triple(head.corner(e, f[0]), head.corner(e, f[1]), head.corner(e, f[2])));
      if (it == index.end()) continue;
      if (opposite[it->second] != 0)
        throw std::runtime_error("electrode triangle is shared by two tetrahedra: not on the scalp");
      opposite[it->second] = head.corner(e, f[3]);
    }
  }
  for (int32_t o : opposite)
    if (o == 0) throw std::runtime_error("electrode triangle is not a face of the head mesh");
  return opposite;
}

double signed_volume(const VolumeMesh& m, const int32_t corners[4]) {
  return mesh_common::tet_geometry(m.node_coords, corners).vol;
}

}  // namespace

std::vector<int32_t> ElectrodeMesh::new_nodes() const {
  std::vector<int32_t> v;
  for (int32_t n = base_nodes + 1; n <= updated.nn; ++n) v.push_back(n);
  return v;
}

int ElectrodeMesh::electrode_of_tet(int32_t t) const {
  for (size_t k = 0; k + 1 < tet_first.size(); ++k)
    if (t >= tet_first[k] && t < tet_first[k + 1]) return static_cast<int>(k);
  return -1;
}

Point node_centroid(const VolumeMesh& mesh) {
  Point c{0, 0, 0};
  for (size_t i = 0; i < mesh.nodes(); ++i)
    for (int j = 0; j < 3; ++j) c[j] += mesh.node_coords[3 * i + j];
  for (double& x : c) x /= static_cast<double>(std::max<size_t>(mesh.nodes(), 1));
  return c;
}

int32_t scalp_node_towards(const VolumeMesh& mesh, const std::vector<Triangle>& scalp,
                           const Point& origin, const Point& direction) {
  const double dlen = std::sqrt(dot(direction, direction));
  int32_t best = 0;
  double best_cos = -2;
  for (const Triangle& t : scalp)
    for (int32_t n : t) {
      const Point r = sub(node_point(mesh, n), origin);
      const double len = std::sqrt(dot(r, r));
      if (len == 0) continue;
      const double c = dot(r, direction) / (len * dlen);
      if (c > best_cos || (c == best_cos && n < best)) best_cos = c, best = n;
    }
  if (best == 0) throw std::runtime_error("no scalp node found for an electrode");
  return best;
}

std::vector<Triangle> facing_triangles(const VolumeMesh& mesh, const std::vector<Triangle>& tris,
                                       const Point& d, double min_cos) {
  const double dlen = std::sqrt(dot(d, d));
  std::vector<Triangle> out;
  for (const Triangle& t : tris) {
    const Point a = node_point(mesh, t[0]);
    const Point n = cross(sub(node_point(mesh, t[1]), a), sub(node_point(mesh, t[2]), a));
    const double nlen = std::sqrt(dot(n, n));
    if (std::abs(dot(n, d)) >= min_cos * nlen * dlen) out.push_back(t);
  }
  return out;
}

std::vector<Triangle> disc_triangles(const VolumeMesh& mesh, const std::vector<Triangle>& scalp,
                                     int32_t centre_node, double radius) {
  const Point c = node_point(mesh, centre_node);
  std::vector<Triangle> out;
  for (const Triangle& t : scalp) {
    Point g{0, 0, 0};
    for (int32_t n : t) {
      const Point p = node_point(mesh, n);
      for (int j = 0; j < 3; ++j) g[j] += p[j] / 3.0;
    }
    const Point d = sub(g, c);
    if (dot(d, d) <= radius * radius) out.push_back(t);
  }
  return out;
}

ElectrodeMesh extrude_electrodes(const VolumeMesh& head, const std::vector<std::vector<Triangle>>& electrodes,
                                 double thickness, int32_t label, bool common_direction) {
  ElectrodeMesh em;
  em.base_nodes = head.nn;
  em.base_tets = head.ne;
  em.label = label;
  em.updated = head;
  const int sign = mesh_common::mesh_orientation(head.node_coords, head.tet_nodes).sign;

  // Electrodes may not touch each other.
  std::vector<int> owner(head.nodes() + 1, -1);
  for (size_t k = 0; k < electrodes.size(); ++k) {
    if (electrodes[k].empty()) throw std::runtime_error("electrode " + std::to_string(k + 1) + " covers no scalp triangle");
    for (const Triangle& t : electrodes[k])
      for (int32_t n : t) {
        if (owner[n] >= 0 && owner[n] != static_cast<int>(k))
          throw std::runtime_error("electrodes " + std::to_string(owner[n] + 1) + " and " +
                                   std::to_string(k + 1) + " touch");
        owner[n] = static_cast<int>(k);
      }
  }

  VolumeMesh& m = em.updated;
  em.tet_first.push_back(head.ne + 1);
  for (const auto& tris_in : electrodes) {
    // Orient each triangle outwards (away from its owning tetrahedron).
    std::vector<Triangle> tris = tris_in;
    const std::vector<int32_t> opposite = opposite_corners(head, tris);
    std::unordered_map<int32_t, Point> normal;
    for (size_t i = 0; i < tris.size(); ++i) {
      Triangle& t = tris[i];
      const Point a = node_point(head, t[0]);
      Point n = cross(sub(node_point(head, t[1]), a), sub(node_point(head, t[2]), a));
      if (dot(n, sub(node_point(head, opposite[i]), a)) > 0) {
        std::swap(t[1], t[2]);
        n = {-n[0], -n[1], -n[2]};
      }
      for (int32_t v : t) {
        Point& s = normal[v];
        for (int j = 0; j < 3; ++j) s[j] += n[j];
      }
    }
    // New outer nodes, numbered in ascending order of the scalp nodes they lie above.
    std::vector<int32_t> base;
    for (const auto& [v, n] : normal) base.push_back(v);
    std::sort(base.begin(), base.end());
    std::unordered_map<int32_t, int32_t> top;
    std::vector<int32_t> top_nodes;
    // One direction for the whole electrode (its mean outward normal): every prism is a
    // straight translate of its base, so the electrode's cross-section does not grow outwards.
    Point axis{0, 0, 0};
    for (int32_t v : base)
      for (int j = 0; j < 3; ++j) axis[j] += normal[v][j];
    for (int32_t v : base) {
      const Point& s = common_direction ? axis : normal[v];
      const double len = std::sqrt(dot(s, s));
      const Point p = node_point(head, v);
      const int32_t id = ++m.nn;
      for (int j = 0; j < 3; ++j) m.node_coords.push_back(p[j] + thickness * s[j] / len);
      top[v] = id;
      top_nodes.push_back(id);
    }
    // Seven tetrahedra per prism around a new node at the centre of its outer triangle: one on
    // the contact triangle, two on each side face, whose diagonal starts at the smaller base
    // node so that neighbouring prisms share it.
    std::vector<Triangle> top_tris;
    auto add_tet = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
      int32_t corners[4] = {a, b, c, d};
      const double vol = signed_volume(m, corners);
      if ((vol > 0) != (sign > 0)) std::swap(corners[2], corners[3]);
      m.tet_nodes.insert(m.tet_nodes.end(), corners, corners + 4);
      m.tet_region.push_back(label);
      ++m.ne;
    };
    for (const Triangle& t : tris) {
      const int32_t centre = ++m.nn;
      for (int j = 0; j < 3; ++j) {
        double sum = 0;
        for (int32_t v : t) sum += m.node_coords[3 * size_t(top[v] - 1) + j];
        m.node_coords.push_back(sum / 3.0);
      }
      top_nodes.push_back(centre);
      for (int k = 0; k < 3; ++k) top_tris.push_back({top[t[k]], top[t[(k + 1) % 3]], centre});
      add_tet(t[0], t[1], t[2], centre);
      for (int k = 0; k < 3; ++k) {
        const int32_t lo = std::min(t[k], t[(k + 1) % 3]), hi = std::max(t[k], t[(k + 1) % 3]);
        add_tet(centre, lo, hi, top[hi]);
        add_tet(centre, lo, top[hi], top[lo]);
      }
    }
    em.tet_first.push_back(m.ne + 1);
    em.scalp_triangles.push_back(std::move(tris));
    em.top_nodes.push_back(std::move(top_nodes));
    em.top_triangles.push_back(std::move(top_tris));
  }
  return em;
}

}  // namespace head_driver
