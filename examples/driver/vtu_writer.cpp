// VTU writer: XML header with offsets into one raw appended block (UInt64 size prefixes).
#include "vtu_writer.hpp"

#include <sstream>

#include "binary_output.hpp"

namespace head_driver {

namespace {

// Collects the raw appended block: each array is stored as a UInt64 byte count followed by its
// bytes, and add returns where that count starts, counted from the block's first byte.
struct Appended {
  std::string bytes;
  template <class T>
  uint64_t add(const std::vector<T>& v) {
    const uint64_t offset = bytes.size();
    const uint64_t size = v.size() * sizeof(T);
    bytes.append(reinterpret_cast<const char*>(&size), sizeof size);
    bytes.append(reinterpret_cast<const char*>(v.data()), size);
    return offset;
  }
};

// Declares each array as Float64 with its offset into the appended block; the offsets are taken in
// the same order as the bytes are appended.
void arrays_xml(std::ostream& x, Appended& data, const char* tag, const std::vector<VtuArray>& arrays) {
  x << "<" << tag << ">\n";
  for (const VtuArray& a : arrays)
    x << "<DataArray type=\"Float64\" Name=\"" << a.name << "\" format=\"appended\" offset=\""
      << data.add(a.values) << "\"/>\n";
  x << "</" << tag << ">\n";
}

}  // namespace

void write_vtu(const std::filesystem::path& path, const std::vector<double>& coords,
               const std::vector<int64_t>& connectivity, VtuCell kind,
               const std::vector<VtuArray>& point_arrays, const std::vector<VtuArray>& cell_arrays) {
  // The number of cells is the connectivity length divided by the corners per cell; a trailing
  // partial cell is dropped.
  const int corners = kind == VtuCell::triangle ? 3 : 4;
  const size_t cells = connectivity.size() / corners;
  Appended data;
  std::ostringstream x;
  x << "<?xml version=\"1.0\"?>\n"
    << "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n"
    << "<UnstructuredGrid>\n<Piece NumberOfPoints=\"" << coords.size() / 3 << "\" NumberOfCells=\"" << cells << "\">\n";
  arrays_xml(x, data, "PointData", point_arrays);
  arrays_xml(x, data, "CellData", cell_arrays);
  x << "<Points>\n<DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"appended\" offset=\""
    << data.add(coords) << "\"/>\n</Points>\n";
  std::vector<int64_t> offsets(cells);
  // VTK offsets mark where each cell's corners end, so triangles give 3, 6, 9 and so on.
  for (size_t c = 0; c < cells; ++c) offsets[c] = static_cast<int64_t>((c + 1) * corners);
  // Every cell gets the same type byte, which is the enumerator's value.
  std::vector<uint8_t> types(cells, static_cast<uint8_t>(kind));
  x << "<Cells>\n<DataArray type=\"Int64\" Name=\"connectivity\" format=\"appended\" offset=\""
    << data.add(connectivity) << "\"/>\n";
  x << "<DataArray type=\"Int64\" Name=\"offsets\" format=\"appended\" offset=\"" << data.add(offsets) << "\"/>\n";
  x << "<DataArray type=\"UInt8\" Name=\"types\" format=\"appended\" offset=\"" << data.add(types) << "\"/>\n";
  // The underscore marks the start of the appended data; every offset above counts from the byte
  // after it.
  x << "</Cells>\n</Piece>\n</UnstructuredGrid>\n<AppendedData encoding=\"raw\">\n_";
  const std::string head = x.str(), tail = "\n</AppendedData>\n</VTKFile>\n";
  mesh_common::BinaryOutput f = mesh_common::BinaryOutput::create(path);
  f.write(head.data(), head.size());
  f.write(data.bytes.data(), data.bytes.size());
  f.write(tail.data(), tail.size());
  f.close();
}

}  // namespace head_driver
