// Software rasteriser and minimal PNG encoder.
#include "surface_png.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "binary_output.hpp"

namespace head_driver {

namespace {

using Vec = std::array<double, 3>;
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Scales a vector to length 1; the callers use it for view directions and the screen's right axis.
Vec unit(Vec a) {
  const double l = std::sqrt(dot(a, a));
  return {a[0] / l, a[1] / l, a[2] / l};
}

// An RGB image, three bytes per pixel row by row, which starts all white; set ignores pixels
// outside the image and clamps each channel to 0..255.
struct Image {
  int w, h;
  std::vector<uint8_t> rgb;
  Image(int w_, int h_) : w(w_), h(h_), rgb(size_t(w_) * h_ * 3, 255) {}
  void set(int x, int y, const std::array<double, 3>& c) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    for (int k = 0; k < 3; ++k) rgb[(size_t(y) * w + x) * 3 + k] = static_cast<uint8_t>(std::clamp(c[k], 0.0, 255.0));
  }
};

// Maps t to a colour between five stops: a non-finite t counts as 0, t is clamped to [0,1] and
// scaled by 4, and the segment index is capped at 3 so that t = 1 gives the last stop. For
// example, t = 0.6 becomes 2.4, which is 40% of the way from stop 2 to stop 3.
std::array<double, 3> colour(double t) {
  static const double stops[5][3] = {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
  t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0) * 4.0;
  const int i = std::min(static_cast<int>(t), 3);
  const double f = t - i;
  return {stops[i][0] + f * (stops[i + 1][0] - stops[i][0]), stops[i][1] + f * (stops[i + 1][1] - stops[i][1]),
          stops[i][2] + f * (stops[i + 1][2] - stops[i][2])};
}

// Projects every node onto the view's right and up axes, fits the panel, then fills each triangle
// with a depth test, interpolating the node values into colours and darkening them by the
// triangle's angle to the viewer.
void draw_panel(Image& img, int x0, int size, const std::vector<double>& coords, const std::vector<int64_t>& tris,
                const std::vector<double>& values, double lo, double hi, const SurfaceView& view) {
  const Vec toward = unit(view.toward_viewer);
  // The screen axes: right is perpendicular to the given up and to the viewing direction, and up
  // is then rebuilt so that the three axes are orthogonal.
  const Vec right = unit(cross(view.up, toward));
  const Vec up = cross(toward, right);
  const size_t n = coords.size() / 3;
  std::vector<double> sx(n), sy(n), depth(n);
  double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
  for (size_t i = 0; i < n; ++i) {
    const Vec p{coords[3 * i], coords[3 * i + 1], coords[3 * i + 2]};
    sx[i] = dot(p, right), sy[i] = dot(p, up), depth[i] = dot(p, toward);
    min_x = std::min(min_x, sx[i]), max_x = std::max(max_x, sx[i]);
    min_y = std::min(min_y, sy[i]), max_y = std::max(max_y, sy[i]);
  }
  // The longer projected extent fills 92% of the panel, and the surface is centred in it; for
  // example, a 200 mm extent in a 480 px panel gives 2.208 px per mm.
  const double scale = 0.92 * size / std::max(max_x - min_x, max_y - min_y);
  const double cx = 0.5 * (min_x + max_x), cy = 0.5 * (min_y + max_y);
  for (size_t i = 0; i < n; ++i) {
    sx[i] = x0 + 0.5 * size + (sx[i] - cx) * scale;
    // Image rows grow downward, so screen y is flipped.
    sy[i] = 0.5 * size - (sy[i] - cy) * scale;
  }
  // Holds one depth per panel pixel; a larger depth lies nearer the viewer, so it starts at minus
  // infinity.
  std::vector<double> zbuf(size_t(size) * size, -std::numeric_limits<double>::infinity());
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    const int64_t a = tris[t], b = tris[t + 1], c = tris[t + 2];
    const Vec pa{coords[3 * a], coords[3 * a + 1], coords[3 * a + 2]};
    const Vec pb{coords[3 * b], coords[3 * b + 1], coords[3 * b + 2]};
    const Vec pc{coords[3 * c], coords[3 * c + 1], coords[3 * c + 2]};
    const Vec nrm = cross({pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]}, {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]});
    const double nl = std::sqrt(dot(nrm, nrm));
    // The brightness runs from 0.35 to 1 by the absolute cosine between the face normal and the
    // view direction, so winding does not matter, and a degenerate face gets 0.35.
    const double shade = 0.35 + 0.65 * (nl > 0 ? std::abs(dot(nrm, toward)) / nl : 0.0);
    // The signed doubled area on screen; dividing the edge functions by it makes the weights
    // non-negative inside the triangle whichever way it winds.
    const double area = (sx[b] - sx[a]) * (sy[c] - sy[a]) - (sx[c] - sx[a]) * (sy[b] - sy[a]);
    if (area == 0) continue;
    // The bounding box is clipped to this panel's columns and rows, so panels never draw into each
    // other or into the bar below.
    const int xa = std::max(x0, static_cast<int>(std::floor(std::min({sx[a], sx[b], sx[c]}))));
    const int xb = std::min(x0 + size - 1, static_cast<int>(std::ceil(std::max({sx[a], sx[b], sx[c]}))));
    const int ya = std::max(0, static_cast<int>(std::floor(std::min({sy[a], sy[b], sy[c]}))));
    const int yb = std::min(size - 1, static_cast<int>(std::ceil(std::max({sy[a], sy[b], sy[c]}))));
    for (int y = ya; y <= yb; ++y)
      for (int x = xa; x <= xb; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        const double wa = ((sx[b] - px) * (sy[c] - py) - (sx[c] - px) * (sy[b] - py)) / area;
        const double wb = ((sx[c] - px) * (sy[a] - py) - (sx[a] - px) * (sy[c] - py)) / area;
        const double wc = 1.0 - wa - wb;
        if (wa < 0 || wb < 0 || wc < 0) continue;
        const double z = wa * depth[a] + wb * depth[b] + wc * depth[c];
        // The depth buffer is indexed relative to the panel's left edge x0.
        double& zb = zbuf[size_t(y) * size + (x - x0)];
        if (z <= zb) continue;
        zb = z;
        const double v = wa * values[a] + wb * values[b] + wc * values[c];
        auto col = colour((v - lo) / (hi - lo));
        for (double& ch : col) ch *= shade;
        img.set(x, y, col);
      }
  }
}

// 3x5 glyphs for numbers, one string of 15 cells (row by row) per character.
void draw_text(Image& img, int x, int y, const std::string& s, int px) {
  // Each glyph is 3 columns by 5 rows, each cell drawn as a px by px square; every character,
  // drawn or not, advances by 4 cells, which leaves a one-cell gap.
  static const std::string chars = "0123456789.-e+";
  static const char* cells[] = {
      "111101101101111", "010110010010111", "111001111100111", "111001111001111", "101101111001001",
      "111100111001111", "111100111101111", "111001010010010", "111101111101111", "111101111001111",
      "000000000000010", "000000111000000", "000111111100111", "000010111010000"};
  for (char ch : s) {
    const size_t g = chars.find(ch);
    if (g != std::string::npos)
      for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
          if (cells[g][r * 3 + c] == '1')
            for (int dy = 0; dy < px; ++dy)
              for (int dx = 0; dx < px; ++dx) img.set(x + c * px + dx, y + r * px + dy, {0, 0, 0});
    x += 4 * px;
  }
}

// Computes the table-driven CRC-32 used for PNG chunks; the table is built on the first call, and
// callers invert the result themselves.
uint32_t crc32(const uint8_t* p, size_t n, uint32_t c = 0xFFFFFFFFu) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t v = i;
      for (int k = 0; k < 8; ++k) v = v & 1 ? 0xEDB88320u ^ (v >> 1) : v >> 1;
      table[i] = v;
    }
    ready = true;
  }
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c;
}

// Appends x as four big-endian bytes, as PNG lengths and checksums require.
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

void chunk(mesh_common::BinaryOutput& f, const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c;
  put32(c, static_cast<uint32_t>(data.size()));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  // The CRC covers the chunk type and data but not the length field in front of them.
  put32(c, crc32(c.data() + 4, c.size() - 4) ^ 0xFFFFFFFFu);
  f.write(c);
}

void save_png(const std::filesystem::path& path, const Image& img) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < img.h; ++y) {
    // Each scanline starts with a filter-type byte.
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), img.rgb.begin() + size_t(y) * img.w * 3, img.rgb.begin() + size_t(y + 1) * img.w * 3);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  // Wraps the rows in a zlib stream of stored (uncompressed) deflate blocks of at most 65535 bytes
  // each; the final one is flagged 1. Each block carries its length and that length's ones'
  // complement, little-endian. When the data are empty, one empty final block is written.
  for (size_t pos = 0; pos < raw.size() || pos == 0;) {  // stored deflate blocks
    const size_t len = std::min<size_t>(65535, raw.size() - pos);
    z.push_back(pos + len == raw.size() ? 1 : 0);
    z.push_back(len & 0xFF), z.push_back(len >> 8);
    z.push_back(~len & 0xFF), z.push_back((~len >> 8) & 0xFF);
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + len);
    pos += len;
    if (len == 0) break;
  }
  // The Adler-32 of the uncompressed bytes ends the zlib stream, stored big-endian.
  uint32_t s1 = 1, s2 = 0;
  for (uint8_t b : raw) s1 = (s1 + b) % 65521, s2 = (s2 + s1) % 65521;
  put32(z, (s2 << 16) | s1);
  std::vector<uint8_t> ihdr;
  put32(ihdr, img.w), put32(ihdr, img.h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  mesh_common::BinaryOutput f = mesh_common::BinaryOutput::create(path);
  const uint8_t sig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  f.write(sig, 8);
  chunk(f, "IHDR", ihdr);
  chunk(f, "IDAT", z);
  chunk(f, "IEND", {});
  f.close();
}

// Formats a number with three significant digits; for example, 0.12345 gives "0.123", and
// exponents use only characters that draw_text has glyphs for.
std::string short_number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", v);
  return buf;
}

}  // namespace

void write_surface_png(const std::filesystem::path& path, const std::vector<double>& coords,
                       const std::vector<int64_t>& triangles, const std::vector<double>& values, double lo,
                       double hi, const std::vector<SurfaceView>& views, int panel_size) {
  const int bar = 60;
  // One square panel per view side by side, with a 60 px strip below them for the colour bar and
  // its labels.
  Image img(panel_size * static_cast<int>(views.size()), panel_size + bar);
  for (size_t v = 0; v < views.size(); ++v)
    draw_panel(img, static_cast<int>(v) * panel_size, panel_size, coords, triangles, values, lo, hi, views[v]);
  // The bar spans the middle two thirds of the width and starts 10 px below the panels; for
  // example, 3 views of 480 px put it from x = 240 to 1200.
  const int x0 = img.w / 6, x1 = img.w - img.w / 6, y0 = panel_size + 10;
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y < y0 + 18; ++y) img.set(x, y, colour(double(x - x0) / (x1 - x0)));
  draw_text(img, x0, y0 + 24, short_number(lo), 3);
  const std::string top = short_number(hi);
  // At 3 px per cell a character takes 12 px and a glyph 9, so this start puts the upper label's
  // last glyph flush with the bar's right end.
  draw_text(img, x1 - static_cast<int>(top.size()) * 12 + 3, y0 + 24, top, 3);
  save_png(path, img);
}

}  // namespace head_driver
