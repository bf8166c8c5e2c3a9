// make_head_mesh: a deterministic head-like tetrahedral mesh as TetGen text.
//
// In:  an output prefix and a target tetrahedron count.
// Out: <prefix>.node and <prefix>.ele: a ball of radius 92 mm cut from a structured grid whose
//      cubes are split into six tetrahedra each (conforming, all right-handed), labelled by the
//      radius of each centroid into five shells: 1 scalp (to 92), 2 skull (86), 3 CSF (80),
//      4 grey matter (a folded shell around 77), 5 white matter (70). The cortex (faces between
//      labels 3 and 4) is folded so that its area is realistic for its size.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

int label_at(double x, double y, double z) {
  const double r = std::sqrt(x * x + y * y + z * z);
  if (r > 92.0) return 0;
  if (r > 86.0) return 1;
  if (r > 80.0) return 2;
  const double theta = std::acos(std::max(-1.0, std::min(1.0, z / std::max(r, 1e-12))));
  const double phi = std::atan2(y, x);
  const double fold = 2.5 * std::sin(9.0 * theta) * std::cos(9.0 * phi);
  if (r > 77.0 + fold) return 3;
  if (r > 70.0) return 4;
  return 5;
}

class Writer {
 public:
  explicit Writer(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {
    if (!f_) {
      std::perror(path.c_str());
      std::exit(1);
    }
  }
  ~Writer() {
    flush();
    std::fclose(f_);
  }
  void num(long long v) {
    char b[32];
    auto r = std::to_chars(b, b + sizeof b, v);
    put(b, r.ptr - b);
  }
  void real(double v) {
    char b[64];
    auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::general, 16);
    put(b, r.ptr - b);
  }
  void ch(char c) { put(&c, 1); }
  void text(const char* s) {
    while (*s) ch(*s++);
  }

 private:
  void put(const char* p, size_t n) {
    if (buf_.size() + n > (1u << 20)) flush();
    buf_.append(p, n);
  }
  void flush() {
    std::fwrite(buf_.data(), 1, buf_.size(), f_);
    buf_.clear();
  }
  std::FILE* f_;
  std::string buf_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_head_mesh <prefix> <target_tetrahedra>\n");
    return 2;
  }
  const std::string prefix = argv[1];
  const double target = std::atof(argv[2]);
  const double R = 92.0;
  // Six tetrahedra per cube, cubes filling the ball.
  const double h = std::cbrt(6.0 * (4.0 / 3.0) * kPi * R * R * R / target);
  const int n = static_cast<int>(std::ceil(2.0 * R / h)) + 1;
  const double origin = -0.5 * (n - 1) * h;
  auto coord = [&](int i) { return origin + i * h; };
  auto grid_id = [&](int i, int j, int k) { return (static_cast<long long>(k) * n + j) * n + i; };

  // 1. Tetrahedra of every cube whose centroid lies in the ball.
  // The six tetrahedra of a cube follow the paths from corner 000 to 111 (one per axis order).
  static const int order[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  std::vector<long long> tets;
  std::vector<int> labels;
  std::vector<int> node_number(static_cast<size_t>(n) * n * n, 0);
  for (int k = 0; k + 1 < n; ++k)
    for (int j = 0; j + 1 < n; ++j)
      for (int i = 0; i + 1 < n; ++i)
        for (const auto& ord : order) {
          int c[4][3];
          c[0][0] = i, c[0][1] = j, c[0][2] = k;
          for (int s = 0; s < 3; ++s) {
            for (int a = 0; a < 3; ++a) c[s + 1][a] = c[s][a];
            c[s + 1][ord[s]] += 1;
          }
          double cx = 0, cy = 0, cz = 0;
          for (auto& p : c) cx += coord(p[0]), cy += coord(p[1]), cz += coord(p[2]);
          const int label = label_at(cx / 4, cy / 4, cz / 4);
          if (label == 0) continue;
          long long ids[4];
          for (int q = 0; q < 4; ++q) ids[q] = grid_id(c[q][0], c[q][1], c[q][2]);
          // Right-handed: (P2-P1).((P3-P1)x(P4-P1)) > 0; an odd axis order flips it.
          double d[3][3];
          for (int q = 0; q < 3; ++q)
            for (int a = 0; a < 3; ++a) d[q][a] = c[q + 1][a] - c[0][a];
          const double det = d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) -
                             d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
                             d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0]);
          if (det < 0) std::swap(ids[2], ids[3]);
          for (long long id : ids) {
            tets.push_back(id);
            node_number[static_cast<size_t>(id)] = 1;
          }
          labels.push_back(label);
        }

  // 2. Number the used grid nodes 1.. in grid order.
  long long nn = 0;
  for (int& v : node_number)
    if (v) v = static_cast<int>(++nn);

  // 3. Node file.
  {
    Writer w(prefix + ".node");
    w.num(nn);
    w.text(" 3 0 0\n");
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          const int id = node_number[static_cast<size_t>(grid_id(i, j, k))];
          if (!id) continue;
          w.num(id);
          w.ch(' ');
          w.real(coord(i));
          w.ch(' ');
          w.real(coord(j));
          w.ch(' ');
          w.real(coord(k));
          w.ch('\n');
        }
  }
  // 4. Element file.
  {
    Writer w(prefix + ".ele");
    const long long ne = static_cast<long long>(labels.size());
    w.num(ne);
    w.text(" 4 1\n");
    for (long long e = 0; e < ne; ++e) {
      w.num(e + 1);
      for (int q = 0; q < 4; ++q) {
        w.ch(' ');
        w.num(node_number[static_cast<size_t>(tets[4 * e + q])]);
      }
      w.ch(' ');
      w.num(labels[e]);
      w.ch('\n');
    }
  }
  std::printf("%lld nodes, %zu tetrahedra, spacing %.4g mm\n", nn, labels.size(), h);
  return 0;
}
