// Layouts of the binary formats, read from the file's own counts.
#include "file_layout.hpp"

#include <cstring>
#include <stdexcept>
#include <string_view>

namespace robustness {

// Copies four bytes at `offset` through memcpy, so the offset needs no alignment and the value is
// read in host byte order; throws when the four bytes would pass the end of the content.
int32_t read_i32(const std::vector<char>& bytes, size_t offset) {
  if (offset + 4 > bytes.size()) throw std::runtime_error("int32 past the end");
  int32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// Same as read_i32 for an eight-byte float64: memcpy at any offset in host byte order, throwing
// when the value would pass the end.
double read_f64(const std::vector<char>& bytes, size_t offset) {
  if (offset + 8 > bytes.size()) throw std::runtime_error("float64 past the end");
  double v;
  std::memcpy(&v, bytes.data() + offset, 8);
  return v;
}

namespace {

// Walks a binary file front to back, recording each item it passes.
class Walker {
 public:
  // Keeps references to the bytes and the layout, so both must outlive the walker; the position
  // starts at byte 0 and only moves forward.
  Walker(const std::vector<char>& bytes, Layout& layout) : bytes_(bytes), layout_(layout) {}

  // Reads the int32 at the current position, rejects a negative value so the size_t conversions
  // made by callers cannot wrap, records its name and offset as a damageable count, then steps
  // four bytes.
  int32_t count(const std::string& name) {
    const int32_t v = read_i32(bytes_, pos_);
    if (v < 0) throw std::runtime_error(name + " is negative");
    layout_.counts.push_back({name, pos_});
    pos_ += 4;
    return v;
  }
  void ints(const std::string& name, size_t n) { block(name, n, 4, layout_.ints); }
  void reals(const std::string& name, size_t n) { block(name, n, 8, layout_.reals); }
  // Reads the k-th int32 ahead of the position without moving or recording anything; pattern()
  // uses it to sum row lengths before the counts are walked.
  int32_t peek_i32(size_t k) const { return read_i32(bytes_, pos_ + 4 * k); }
  size_t pos() const { return pos_; }
  size_t left() const { return bytes_.size() - pos_; }

  // A surface block is n, m, then 3n float64 coordinates, 3m int32 triangle corners and n int32
  // global node numbers; e.g. n=4, m=2 spans 8+96+24+16 = 144 bytes.
  void surface_block(const std::string& which) {
    const int32_t n = count(which + " n"), m = count(which + " m");
    reals(which + " coordinates", 3 * size_t(n));
    ints(which + " triangles", 3 * size_t(m));
    ints(which + " global nodes", size_t(n));
  }
  // A mesh is nn, ne, then 3nn float64 coordinates, 4ne int32 corners and ne int32 labels.
  void mesh(const std::string& which) {
    const int32_t nn = count(which + " nn"), ne = count(which + " ne");
    reals(which + " coordinates", 3 * size_t(nn));
    ints(which + " corners", 4 * size_t(ne));
    ints(which + " labels", size_t(ne));
  }
  // Every format whose last array has a count must end exactly at its last item; trailing bytes
  // make the file not hold its format.
  void at_end() const {
    if (pos_ != bytes_.size()) throw std::runtime_error("bytes after the last item");
  }

 private:
  void block(const std::string& name, size_t n, size_t width, std::vector<Items>& into) {
    // Compared as n against left()/width so that n*width is never formed and cannot overflow; e.g.
    // 20 bytes left with width 8 allow at most 2 items.
    if (n > left() / width) throw std::runtime_error(name + " runs past the end");
    Items items{name, {}};
    for (size_t k = 0; k < n; ++k) items.offsets.push_back(pos_ + width * k);
    // An empty array adds no Items entry, so every recorded array has at least one offset; the
    // position still advances by zero.
    if (n > 0) into.push_back(std::move(items));
    pos_ += width * n;
  }

  const std::vector<char>& bytes_;
  Layout& layout_;
  size_t pos_ = 0;
};

// The nn row lengths come first; a first pass peeks them to reject negatives and sums them in
// int64, since many int32 lengths can exceed the int32 range. Example: nn=2, lengths 3 and 1,
// gives 8 bytes of counts and 4 row ints, 24 bytes in all.
void pattern(Walker& w, int32_t nn) {
  int64_t sum = 0;
  for (int32_t k = 0; k < nn; ++k) {
    const int32_t len = w.peek_i32(k);
    if (len < 0) throw std::runtime_error("negative row length");
    sum += len;
  }
  // The second pass records each length as a damageable count, numbered from 1.
  for (int32_t k = 0; k < nn; ++k) w.count("row length " + std::to_string(k + 1));
  w.ints("rows", static_cast<size_t>(sum));
  w.at_end();
}

// nnz float64 values and nnz int32 columns; every byte after them is taken as row starts, which
// must be a nonzero whole number of int32s, so no end check follows.
void matrix(Walker& w) {
  const int32_t nnz = w.count("nnz");
  w.reals("values", size_t(nnz));
  w.ints("columns", size_t(nnz));
  if (w.left() < 4 || w.left() % 4 != 0) throw std::runtime_error("row starts do not fit");
  w.ints("row starts", w.left() / 4);
}

// A surface block, a mesh, the update nodes, then one face count per electrode; the faces are
// summed in int64 and each takes four int32.
void bundle(Walker& w) {
  w.surface_block("bundle surface");
  w.mesh("bundle mesh");
  const int32_t nl = w.count("update node count");
  w.ints("update nodes", size_t(nl));
  const int32_t ne = w.count("electrode count");
  int64_t faces = 0;
  for (int32_t k = 0; k < ne; ++k) faces += w.count("face count " + std::to_string(k + 1));
  w.ints("face records", 4 * static_cast<size_t>(faces));
  w.at_end();
}

// MSH 2.2 binary: text section markers, a count line after $Nodes and $Elements, binary records.
class MshWalker {
 public:
  // The string_view spans the same bytes, binary records included, so text markers can be searched
  // for with find; the bytes must outlive the walker.
  MshWalker(const std::vector<char>& bytes, Layout& layout)
      : text_(bytes.data(), bytes.size()), bytes_(bytes), layout_(layout) {}

  // Each node record is 28 bytes: an int32 number followed by three float64 coordinates at +4, +12
  // and +20.
  void walk() {
    const size_t nodes = section("$Nodes\n", "node count line");
    Items numbers{"node numbers", {}}, coords{"node coordinates", {}};
    for (size_t k = 0; k < nodes; ++k) {
      need(28);
      numbers.offsets.push_back(pos_);
      for (int j = 0; j < 3; ++j) coords.offsets.push_back(pos_ + 4 + 8 * size_t(j));
      pos_ += 28;
    }
    layout_.ints.push_back(std::move(numbers));
    layout_.reals.push_back(std::move(coords));
    const size_t elements = section("$Elements\n", "element count line");
    Items types{"element types", {}}, records{"element records", {}};
    // Element blocks follow one another until their sizes reach the element count; a block may
    // overshoot it, and the loop ends anyway.
    for (size_t done = 0; done < elements;) {
      need(12);
      const int32_t type = read_i32(bytes_, pos_), n = read_i32(bytes_, pos_ + 4), tags = read_i32(bytes_, pos_ + 8);
      // n must be positive, so every block adds to `done` and the loop always progresses.
      if (n <= 0 || tags < 0) throw std::runtime_error("bad element block header");
      types.offsets.push_back(pos_);
      // The block size and the tag count are recorded as counts so they can be damaged; the
      // block's type is recorded as an int.
      layout_.counts.push_back({"element block size", pos_ + 4});
      layout_.counts.push_back({"tag count", pos_ + 8});
      pos_ += 12;
      // One int32 element number, the tags, then the corners; e.g. type 2 with 2 tags takes 1+2+3
      // = 6 int32, 24 bytes per element.
      const size_t per = 1 + size_t(tags) + corners(type);
      for (size_t e = 0; e < size_t(n); ++e)
        for (size_t k = 0; k < per; ++k) {
          need(4);
          records.offsets.push_back(pos_);
          pos_ += 4;
        }
      done += size_t(n);
    }
    layout_.ints.push_back(std::move(types));
    layout_.ints.push_back(std::move(records));
  }

 private:
  // Node count per element for the MSH type numbers handled; any other type throws, since its
  // record length is unknown.
  static size_t corners(int32_t type) {
    switch (type) {
      case 1: return 2;
      case 2: return 3;
      case 3: return 4;
      case 4: return 4;
      case 5: return 8;
      case 6: return 6;
      case 7: return 5;
      case 15: return 1;
      default: throw std::runtime_error("unknown element type");
    }
  }
  void need(size_t n) const {
    if (pos_ + n > bytes_.size()) throw std::runtime_error("record past the end");
  }
  // Moves past the marker and its count line; returns the count.
  size_t section(std::string_view marker, const std::string& name) {
    // The search starts at the current position, so $Elements is looked for only after the node
    // records.
    const size_t at = text_.find(marker, pos_);
    if (at == std::string_view::npos) throw std::runtime_error("no " + std::string(marker));
    const size_t start = at + marker.size();
    const size_t eol = text_.find('\n', start);
    if (eol == std::string_view::npos) throw std::runtime_error("no count line");
    // The count line's byte range is recorded before it is parsed, so even a count line that fails
    // to parse has already been recorded.
    layout_.text_counts.push_back({name, start, eol - start});
    // stoll reads a leading number and ignores what follows it; text without one makes it throw.
    const long long n = std::stoll(std::string(text_.substr(start, eol - start)));
    if (n < 0) throw std::runtime_error("negative count line");
    pos_ = eol + 1;
    return static_cast<size_t>(n);
  }

  std::string_view text_;
  const std::vector<char>& bytes_;
  Layout& layout_;
  size_t pos_ = 0;
};

}  // namespace

// Dispatches on the format; mesh_nodes matters only for the pattern file, whose row count is not
// stored in the file itself.
Layout describe(Format format, const std::vector<char>& bytes, int32_t mesh_nodes) {
  Layout layout;
  Walker w(bytes, layout);
  switch (format) {
    case Format::mesh:
      w.mesh("mesh");
      w.at_end();
      break;
    case Format::pattern: pattern(w, mesh_nodes); break;
    case Format::matrix: matrix(w); break;
    case Format::surface:
      w.surface_block("scalp");
      w.surface_block("cortex");
      w.at_end();
      break;
    case Format::bundle: bundle(w); break;
    case Format::connectivity: {
      const int32_t n = w.count("n");
      w.ints("corners", 4 * size_t(n));
      w.ints("labels", size_t(n));
      w.at_end();
      break;
    }
    case Format::reals:
      // A headerless file holds only float64 values, so its size must be a multiple of 8.
      if (bytes.size() % 8 != 0) throw std::runtime_error("not whole float64 values");
      w.reals("values", bytes.size() / 8);
      break;
    // For MSH the walk stops after the last element record; bytes after it are not checked.
    case Format::msh: MshWalker(bytes, layout).walk(); break;
    // Text files get an empty layout.
    case Format::text: break;
  }
  return layout;
}

}  // namespace robustness
