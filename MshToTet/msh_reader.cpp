// ReadMshFile: section-by-section reading of a Gmsh MSH 2 binary file.
//   $MeshFormat  version 2.x, file type 1 (binary), data size 8, endianness word 1
//   $Nodes       N, then N records: int32 number, float64 x, y, z
//   $Elements    M, then blocks: int32 type, count, tag count; then per element int32 number,
//                the tags and the node numbers of its type
// Other sections before $Elements are skipped; nothing after $EndElements is read. The line end
// that normally follows a binary block may be missing before the "$End..." line.
#include "msh_reader.h"

#include "byte_reader.h"
#include "msh_element_types.h"
#include "node_number_index.h"
#include "tet_text_files.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

static_assert(std::endian::native == std::endian::little,
              "the MSH reader copies little-endian binary records directly");

namespace {

const char kSaveAsHint[] = "; save the mesh as MSH 2 binary (gmsh -format msh22 -bin)";

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
        const std::size_t end = text.find_first_of(" \t", at);
        words.push_back(text.substr(at, end == std::string::npos ? end : end - at));
        at = end;
    }
    return words;
}

// A line as quoted in a message: at most 40 characters.
std::string Quote(const std::string& line)
{
    return "'" + (line.size() > 40 ? line.substr(0, 40) + "..." : line) + "'";
}

template <typename T>
bool ParseWhole(const std::string& word, T& value)
{
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    return error == std::errc() && stop == end;
}

std::int32_t ReadCountLine(ByteReader& in, const char* what)
{
    const std::string line = Trim(in.ReadNonEmptyLine(what));
    std::int32_t count = 0;
    if (!ParseWhole(line, count) || count < 0)
        in.Fail(std::string("the ") + what + " " + Quote(line) + " is not a count");
    return count;
}

void ExpectLine(ByteReader& in, const std::string& expected, const std::string& problem)
{
    const std::string line = Trim(in.ReadNonEmptyLine(expected.c_str()));
    if (line != expected) in.Fail(problem);
}

void ReadMeshFormat(ByteReader& in)
{
    if (Trim(in.ReadNonEmptyLine("$MeshFormat")) != "$MeshFormat")
        in.Fail("not a Gmsh mesh file (it does not begin with $MeshFormat)");

    const std::string format = Trim(in.ReadNonEmptyLine("the mesh format line"));
    const std::vector<std::string> words = SplitWords(format);
    double version = 0;
    int file_type = 0, data_size = 0;
    if (words.size() < 3 || !ParseWhole(words[0], version) || !ParseWhole(words[1], file_type) ||
        !ParseWhole(words[2], data_size))
        in.Fail("the mesh format line " + Quote(format) + " is not 'version file-type data-size'");
    if (version < 2 || version >= 3)
        in.Fail("MSH version " + words[0] + " is not supported" + kSaveAsHint);
    if (file_type == 0) in.Fail(std::string("this is an ASCII MSH file") + kSaveAsHint);
    if (file_type != 1) in.Fail("unknown MSH file type " + words[1] + kSaveAsHint);
    if (data_size != 8)
        in.Fail("data size " + words[2] + " is not supported (8-byte reals expected)");

    std::int32_t one = 0;
    in.ReadBytes(&one, sizeof one, "the endianness word of $MeshFormat");
    if (one != 1) {
        if (static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(one))) == 1)
            in.Fail("the file was written with big-endian byte order, which is not supported");
        in.Fail("the endianness word of $MeshFormat is damaged");
    }
    ExpectLine(in, "$EndMeshFormat", "the $MeshFormat section does not end with $EndMeshFormat");
}

void SkipSection(ByteReader& in, const std::string& name)
{
    const std::string end = "$End" + name.substr(1);
    std::string line;
    bool line_start = true;
    while (in.ReadLine(line)) {
        if (line_start && Trim(line) == end) return;
        line_start = !in.LineWasCut();
    }
    in.Fail("the section " + name + " has no " + end);
}

std::vector<std::int32_t> ReadNodes(ByteReader& in, MshMesh& mesh)
{
    const std::int32_t count = ReadCountLine(in, "node count line");
    constexpr std::size_t kRecord = 4 + 3 * 8;
    constexpr std::size_t kChunk = 1 << 15;
    in.ExpectRoom(static_cast<std::uint64_t>(count) * kRecord,
                  "the node count " + std::to_string(count));
    // The count is only known to fit when the file has a size; otherwise the lists grow as the
    // records arrive.
    std::vector<std::int32_t> numbers;
    if (in.SizeKnown()) {
        numbers.reserve(count);
        mesh.node_xyz.reserve(3 * static_cast<std::size_t>(count));
    }
    std::vector<unsigned char> chunk(kChunk * kRecord);

    for (std::size_t done = 0; done < static_cast<std::size_t>(count);) {
        const std::size_t take = std::min(kChunk, static_cast<std::size_t>(count) - done);
        in.ReadBytes(chunk.data(), take * kRecord, "the node records of $Nodes");
        for (std::size_t i = 0; i < take; ++i) {
            const unsigned char* record = chunk.data() + i * kRecord;
            std::int32_t number;
            double xyz[3];
            std::memcpy(&number, record, 4);
            std::memcpy(xyz, record + 4, 24);
            for (int axis = 0; axis < 3; ++axis)
                if (!std::isfinite(xyz[axis]))
                    in.Fail("node " + std::to_string(number) + " (record " +
                            std::to_string(done + i + 1) + " of $Nodes) has " + "xyz"[axis] +
                            " = " + FormatGeneral6(xyz[axis]) + ", which is not a finite number");
            numbers.push_back(number);
            mesh.node_xyz.insert(mesh.node_xyz.end(), xyz, xyz + 3);
        }
        done += take;
    }
    ExpectLine(in, "$EndNodes",
               "the $Nodes section does not end with $EndNodes after " + std::to_string(count) +
                   " node records (node count and records disagree)");
    return numbers;
}

// Volume elements other than 4-node tetrahedra cannot be written as tetrahedra, and leaving them
// out would leave a hole where they were (a scalp of prisms, a head of 10-node tetrahedra):
// such a file is refused, naming each type with its count.
void RefuseOtherVolumes(const ByteReader& in, const std::map<std::int32_t, std::int64_t>& others,
                        std::int32_t tetrahedra)
{
    if (others.empty()) return;
    std::string list;
    bool higher_order = false, other_shape = false;
    std::size_t k = 0;
    for (const auto& [type, count] : others) {
        list += (k == 0 ? "" : k + 1 == others.size() ? " and " : ", ") +
                MshVolumeElementName(type, count);
        higher_order |= !MshElementIsFirstOrder(type);
        other_shape |= !MshElementIsTetrahedron(type);
        ++k;
    }
    std::string advice = other_shape ? "mesh those volumes with tetrahedra" : "";
    if (higher_order)
        advice += std::string(other_shape ? " and " : "") +
                  "save the mesh with first-order elements";
    in.Fail("the file holds " + list +
            (tetrahedra > 0 ? " besides its " + WithThousands(tetrahedra) +
                                  (tetrahedra == 1 ? " tetrahedron" : " tetrahedra")
                            : "") +
            ": only 4-node tetrahedra can become a head mesh; " + advice);
}

void ReadElements(ByteReader& in, const NodeNumberIndex& nodes, MshMesh& mesh)
{
    const std::int32_t count = ReadCountLine(in, "element count line");
    // The smallest element record is two int32: number and one node (a point without tags).
    in.ExpectRoom(static_cast<std::uint64_t>(count) * 8,
                  "the element count " + std::to_string(count));
    std::vector<std::int32_t> records;
    std::map<std::int32_t, std::int64_t> other_volumes;  // type -> count
    std::int64_t done = 0;
    while (done < count) {
        std::int32_t header[3];
        in.ReadBytes(header, sizeof header, "the element records of $Elements");
        const std::int32_t type = header[0], in_block = header[1], tags = header[2];
        const std::string where = "the element block header after " + std::to_string(done) +
                                  " of " + std::to_string(count) + " elements";
        if (in_block < 1 || in_block > count - done)
            in.Fail(where + " announces " + std::to_string(in_block) + " elements");
        if (tags < 0 || tags > 1000)
            in.Fail(where + " announces " + std::to_string(tags) + " tags");
        const int corners = MshElementNodeCount(type);
        if (corners == 0)
            in.Fail(where + " has element type " + std::to_string(type) +
                    ", which is not a known type with a fixed node count");
        if (type == kMshTetrahedron && tags == 0)
            in.Fail(where + " gives tetrahedra without tags; the first tag sets the region");
        if (type != kMshTriangle && type != kMshTetrahedron && MshElementIsVolume(type))
            other_volumes[type] += in_block;

        const std::size_t record = 1 + static_cast<std::size_t>(tags) + corners;
        const std::size_t chunk = std::max<std::size_t>(1, (1 << 18) / record);
        for (std::int32_t left = in_block; left > 0;) {
            const std::size_t take = std::min<std::size_t>(chunk, left);
            records.resize(take * record);
            in.ReadBytes(records.data(), records.size() * 4, "the element records of $Elements");
            if (type == kMshTriangle) mesh.triangle_count += static_cast<std::int32_t>(take);
            if (type == kMshTetrahedron)
                for (std::size_t e = 0; e < take; ++e) {
                    const std::int32_t* element = records.data() + e * record;
                    // Messages name the element by the number its record gives it (which counts
                    // the other elements too) and by its place among the file's tetrahedra.
                    const auto which = [&] {
                        return "element " + std::to_string(element[0]) + " (tetrahedron " +
                               std::to_string(mesh.tet_first_tag.size() + 1) + " of the file)";
                    };
                    for (int c = 0; c < 4; ++c) {
                        const std::int32_t number = element[1 + tags + c];
                        const std::int32_t position = nodes.Position(number);
                        if (position == 0)
                            in.Fail(which() + " names node " + std::to_string(number) +
                                    ", which $Nodes does not hold");
                        mesh.tet_corners.push_back(position);
                    }
                    // The region label is 6 - tag. A label below 1 (tag 6 or more) would make
                    // convertMesh take the labels as 0-based and move every tissue one label
                    // up; a label beyond the int32 range (the seven most negative tags) cannot
                    // be read at all.
                    const std::int64_t label = 6 - static_cast<std::int64_t>(element[1]);
                    if (label < 1)
                        in.Fail(which() + " has first tag " + std::to_string(element[1]) +
                                ", which gives the region label " + std::to_string(label) +
                                " (6 - tag), below 1; the first tags " +
                                "taken are 1 to 5 (labels 5 to 1) and 0 or below (labels 6 " +
                                "and up)");
                    if (label > std::numeric_limits<std::int32_t>::max())
                        in.Fail(which() + " has first tag " + std::to_string(element[1]) +
                                ", which gives the region label " + std::to_string(label) +
                                " (6 - tag), beyond the int32 range");
                    mesh.tet_first_tag.push_back(element[1]);
                }
            left -= static_cast<std::int32_t>(take);
        }
        done += in_block;
    }
    ExpectLine(in, "$EndElements",
               "the $Elements section does not end with $EndElements after " +
                   std::to_string(count) + " elements (element count and records disagree)");
    RefuseOtherVolumes(in, other_volumes, mesh.TetCount());
    // A surface mesh, or a volume mesh saved without its tetrahedra, has no volume to convert.
    if (mesh.tet_first_tag.empty())
        in.Fail("the file holds " + std::to_string(mesh.triangle_count) +
                " triangles and no tetrahedra: only a volume mesh can become a head mesh; save "
                "the mesh with its tetrahedra");
}

}  // namespace

MshMesh ReadMshFile(const std::string& path)
{
    ByteReader in(path);
    MshMesh mesh;
    ReadMeshFormat(in);

    bool have_nodes = false;
    std::vector<std::int32_t> numbers;
    std::string line;
    for (;;) {
        if (!in.ReadLine(line))
            in.Fail(have_nodes ? "the file has no $Elements section" : "the file has no $Nodes section");
        if (in.LineWasCut())
            in.Fail("a line of more than " + std::to_string(ByteReader::kLineLimit) +
                    " characters stands outside any section");
        line = Trim(line);
        if (line.empty()) continue;
        if (line == "$Nodes") {
            if (have_nodes) in.Fail("the file has two $Nodes sections");
            numbers = ReadNodes(in, mesh);
            have_nodes = true;
        } else if (line == "$Elements") {
            if (!have_nodes) in.Fail("the $Elements section comes before any $Nodes section");
            const NodeNumberIndex index(numbers);
            if (index.HasDuplicate())
                in.Fail("node number " + std::to_string(index.Duplicate()) +
                        " occurs twice in $Nodes");
            ReadElements(in, index, mesh);
            return mesh;
        } else if (line[0] == '$') {
            SkipSection(in, line);
        } else {
            in.Fail("unexpected line " + Quote(line) + " outside any section");
        }
    }
}
