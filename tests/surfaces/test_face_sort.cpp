// Face table, the three-pass face sort (both routes) and the pair scan.
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <random>
#include <vector>

#include "column_sort.hpp"
#include "face_pairs.hpp"
#include "face_sort.hpp"
#include "face_table.hpp"
#include "interface_extraction.hpp"
#include "scalp_faces.hpp"
#include "surface_meshes.hpp"

using namespace mesh_common;

namespace {

TEST(FaceTable, CornersOwnersAndInwardNormals) {
  const std::vector<int32_t> tets = {5, 2, 7, 3, 1, 2, 3, 4, 9, 8, 7, 6};
  const int64_t ne = 3;
  const FaceNodes want[4] = {{5, 2, 7}, {2, 5, 3}, {5, 7, 3}, {2, 3, 7}};
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(face_nodes(tets.data(), ne, f * ne), want[f]);
    EXPECT_EQ(face_key(tets.data(), ne, f * ne), ascending(want[f]));
    for (int64_t e = 0; e < ne; ++e) EXPECT_EQ(face_owner(e + f * ne, ne), e);
  }
  // Positively oriented tetrahedron: every face normal, in table order, points inwards.
  const std::array<std::array<double, 3>, 4> p = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  for (int f = 0; f < 4; ++f) {
    const auto& a = p[tet_face_table[f][0]];
    const auto& b = p[tet_face_table[f][1]];
    const auto& c = p[tet_face_table[f][2]];
    const auto& opposite = p[3 - f];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double nrm[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double w = nrm[0] * (opposite[0] - a[0]) + nrm[1] * (opposite[1] - a[1]) + nrm[2] * (opposite[2] - a[2]);
    EXPECT_GT(w, 0) << "face " << f + 1;
  }
}

// The three passes done literally: whole-matrix sort_columns, then blocks copied out of each
// run and sub-run, sorted and copied back. Returns the 1-based face order.
std::vector<int32_t> literal_face_order(const std::vector<int32_t>& tet_nodes, int64_t ne,
                                        std::vector<int32_t>& keys) {
  const int64_t n = 4 * ne;
  keys.assign(3 * n, 0);
  for (int64_t k = 0; k < n; ++k) {
    const FaceNodes key = face_key(tet_nodes.data(), ne, k);
    for (int r = 0; r < 3; ++r) keys[3 * k + r] = key[r];
  }
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 1);
  sort_columns(3, n, keys.data(), order.data());
  auto runs = [](const std::vector<int32_t>& m, int rows, int row, int64_t s, int64_t t) {
    std::vector<std::pair<int64_t, int64_t>> out;
    int64_t a = s;
    for (int64_t p = s + 1; p <= t; ++p)
      if (p == t || m[rows * p + row] != m[rows * a + row]) {
        out.push_back({a, p});
        a = p;
      }
    return out;
  };
  const auto run_table = runs(keys, 3, 0, 0, n);
  for (auto [s, t] : run_table) {
    std::vector<int32_t> block;
    for (int64_t p = s; p < t; ++p) block.insert(block.end(), {keys[3 * p + 1], keys[3 * p + 2]});
    sort_columns(2, t - s, block.data(), order.data() + s);
    for (int64_t p = s; p < t; ++p) {
      keys[3 * p + 1] = block[2 * (p - s)];
      keys[3 * p + 2] = block[2 * (p - s) + 1];
    }
  }
  for (auto [s, t] : run_table) {
    std::vector<int32_t> block(keys.begin() + 3 * s, keys.begin() + 3 * t);
    for (auto [a, b] : runs(block, 3, 1, 0, t - s)) {
      std::vector<int32_t> row;
      for (int64_t p = a; p < b; ++p) row.push_back(block[3 * p + 2]);
      sort_columns(1, b - a, row.data(), order.data() + s + a);
      for (int64_t p = a; p < b; ++p) block[3 * p + 2] = row[p - a];
    }
    std::copy(block.begin(), block.end(), keys.begin() + 3 * s);
  }
  return order;
}

std::vector<int32_t> random_tets(int64_t ne, int32_t nodes, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> pick(1, nodes);
  std::vector<int32_t> t(4 * ne);
  for (auto& v : t) v = pick(rng);
  return t;
}

// Random corners from a few nodes give many keys shared by three or more faces, so the order
// among equal keys is fully exercised.
TEST(FaceSort, ExactRouteMatchesTheLiteralThreePasses) {
  for (int64_t ne : {1, 2, 5, 40, 3000}) {
    for (int32_t nodes : {4, 9, 60}) {
      const auto tets = random_tets(ne, nodes, unsigned(ne * 100 + nodes));
      std::vector<int32_t> keys;
      const auto order = literal_face_order(tets, ne, keys);
      for (FaceSortRoute route : {FaceSortRoute::exact, FaceSortRoute::fastest}) {
        const SortedFaces s = sort_faces(tets.data(), ne, route);
        ASSERT_EQ(s.size(), 4 * ne);
        // The fast route may order the two faces of a pair differently; with a key on three
        // or more faces it must give the exact order.
        const bool whole_order = route == FaceSortRoute::exact || has_key_three_times(s);
        for (int64_t p = 0; p < s.size(); ++p) {
          if (whole_order) {
            ASSERT_EQ(int64_t{s.faces[p].face} + 1, order[p]) << "ne " << ne << " nodes " << nodes << " pos " << p;
          }
          for (int r = 0; r < 3; ++r) ASSERT_EQ(s.faces[p].key[r], keys[3 * p + r]);
        }
      }
    }
  }
}

TEST(FaceSort, FastRouteGivesTheSameKeysAndPairsOnAConformingMesh) {
  const VolumeMesh mesh = surface_tests::shell_mesh(7, 11);
  const SortedFaces fast = sort_faces(mesh.tet_nodes.data(), mesh.ne, FaceSortRoute::fastest);
  const SortedFaces exact = sort_faces(mesh.tet_nodes.data(), mesh.ne, FaceSortRoute::exact);
  ASSERT_FALSE(has_key_three_times(exact));
  ASSERT_EQ(fast.size(), exact.size());
  for (int64_t p = 0; p < fast.size(); ++p) {
    ASSERT_EQ(fast.faces[p].key, exact.faces[p].key);
    // Equal keys come in pairs; each pair holds the same two faces on both routes.
    const int64_t q = p + 1 < fast.size() && fast.same_key(p, p + 1) ? p + 1 : p - 1;
    if (q >= 0 && q < fast.size() && fast.same_key(p, q))
      ASSERT_TRUE(fast.faces[p].face == exact.faces[p].face || fast.faces[p].face == exact.faces[q].face);
    else
      ASSERT_EQ(fast.faces[p].face, exact.faces[p].face);
  }
}

bool same_surface(const SurfaceMesh& a, const SurfaceMesh& b) {
  return a.n == b.n && a.m == b.m && a.coords == b.coords && a.tri_nodes == b.tri_nodes &&
         a.global_node_ids == b.global_node_ids;
}

TEST(FaceSort, BothExtractionsAgreeOnBothRoutes) {
  for (unsigned seed : {0u, 3u, 4u}) {
    const VolumeMesh mesh = surface_tests::shell_mesh(8, seed);
    const SurfaceFile fast = EXTRACTINTERFACE3(mesh, FaceSortRoute::fastest);
    const SurfaceFile exact = EXTRACTINTERFACE3(mesh, FaceSortRoute::exact);
    EXPECT_TRUE(same_surface(fast.scalp, exact.scalp)) << seed;
    EXPECT_TRUE(same_surface(fast.cortex, exact.cortex)) << seed;
    EXPECT_GT(fast.cortex.m, 0);
    const ScalpFaces sf = extract_scalp_faces(mesh.ne, mesh.tet_nodes, mesh.tet_region, FaceSortRoute::fastest);
    const ScalpFaces se = extract_scalp_faces(mesh.ne, mesh.tet_nodes, mesh.tet_region, FaceSortRoute::exact);
    EXPECT_EQ(sf.boundary_faces, se.boundary_faces);
    ASSERT_EQ(sf.nq(), se.nq());
    EXPECT_GT(sf.nq(), 0);
    for (int64_t i = 0; i < sf.nq(); ++i) {
      EXPECT_EQ(sf.top_region_faces[i].owner, se.top_region_faces[i].owner);
      for (int r = 0; r < 3; ++r) EXPECT_EQ(sf.top_region_faces[i].nodes[r], se.top_region_faces[i].nodes[r]);
    }
  }
}

// The scan on hand-made key sequences: singles, pairs, and groups of three in the middle and
// at the end (the last member of a final odd group is reported nowhere).
TEST(PairScan, SinglesPairsAndGroupsOfThree) {
  struct Case {
    std::vector<int32_t> keys;  // first corner only; the other two are equal throughout
    std::string want;           // s<pos> for single, p<pos> for pair
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, "s0 s1 s2 s3"},
      {{1, 1, 2, 3}, "p0 s2 s3"},
      {{1, 2, 3, 3}, "s0 s1 p2"},
      {{1, 2, 2, 2, 3}, "s0 p1 s3 s4"},
      {{1, 2, 3, 3, 3}, "s0 s1 p2"},
      {{4, 4, 4, 4}, "p0 p2"},
      {{4, 4, 4}, "p0"},
  };
  for (const Case& c : cases) {
    SortedFaces s;
    for (int32_t k : c.keys) s.faces.push_back({{k, 100, 200}, 0});
    std::string got;
    scan_face_pairs(
        s, [&](int64_t i) { got += (got.empty() ? "s" : " s") + std::to_string(i); },
        [&](int64_t i) { got += (got.empty() ? "p" : " p") + std::to_string(i); });
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
