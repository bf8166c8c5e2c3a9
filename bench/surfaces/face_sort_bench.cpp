// Face sort and face extraction on a mesh_file, timed apart from the tools' file work.
//
// Usage: face_sort_bench <mesh_file> [Google Benchmark flags]
// Reports the fast route of the face sort, the exact three-pass route, and the whole
// computations of findSurfaces (EXTRACTINTERFACE3) and findScalpFaces (extract_scalp_faces).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "face_sort.hpp"
#include "interface_extraction.hpp"
#include "scalp_faces.hpp"
#include "volume_mesh.hpp"

using namespace mesh_common;

namespace {

VolumeMesh g_mesh;

void sort_fast(benchmark::State& state) {
  for (auto _ : state) {
    SortedFaces s = sort_faces(g_mesh.tet_nodes.data(), g_mesh.ne, FaceSortRoute::fastest);
    benchmark::DoNotOptimize(s.faces.data());
  }
  state.counters["faces"] = 4.0 * g_mesh.ne;
}

void sort_exact(benchmark::State& state) {
  for (auto _ : state) {
    SortedFaces s = sort_faces(g_mesh.tet_nodes.data(), g_mesh.ne, FaceSortRoute::exact);
    benchmark::DoNotOptimize(s.faces.data());
  }
  state.counters["faces"] = 4.0 * g_mesh.ne;
}

void extract_interface(benchmark::State& state) {
  for (auto _ : state) {
    SurfaceFile f = EXTRACTINTERFACE3(g_mesh);
    state.counters["scalp_tris"] = f.scalp.m;
    state.counters["cortex_tris"] = f.cortex.m;
  }
}

void extract_scalp(benchmark::State& state) {
  for (auto _ : state) {
    ScalpFaces f = extract_scalp_faces(g_mesh.ne, g_mesh.tet_nodes, g_mesh.tet_region);
    state.counters["nb"] = double(f.nb());
    state.counters["nq"] = double(f.nq());
  }
}

}  // namespace

BENCHMARK(sort_fast)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(sort_exact)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(extract_interface)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(extract_scalp)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: face_sort_bench <mesh_file> [benchmark flags]\n");
    return 2;
  }
  g_mesh = read_mesh_file(argv[1], MeshParts::with_regions, MeshOpen::must_exist);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
