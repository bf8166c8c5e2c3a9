// WriteTetgenFiles: formats the node and element lines into a memory buffer and writes them
// through two OutputFiles, committed only when both are complete. Should the second commit fail,
// the first output is put back as it was, so that no unmatched pair is left.
#include "tet_text_files.h"

#include "msh_convert_error.h"
#include "output_file.h"

#include <charconv>

namespace {

void AppendInt(std::string& out, std::int64_t value)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

void AppendReal(std::string& out, double value)
{
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    out.append(text, result.ptr);
}

constexpr std::size_t kFlushAt = 1 << 20;

void WriteNodeLines(OutputFile& file, const MshMesh& mesh)
{
    std::string out;
    AppendInt(out, mesh.NodeCount());
    out += " 3 0 0\r\n";
    for (std::int32_t k = 0; k < mesh.NodeCount(); ++k) {
        AppendInt(out, k + 1);
        for (int axis = 0; axis < 3; ++axis) {
            out += ' ';
            AppendReal(out, mesh.node_xyz[3 * static_cast<std::size_t>(k) + axis]);
        }
        out += "\r\n";
        if (out.size() >= kFlushAt) file.Write(out), out.clear();
    }
    file.Write(out);
}

void WriteElementLines(OutputFile& file, const MshMesh& mesh)
{
    std::string out;
    AppendInt(out, mesh.TetCount());
    out += " 4 1\r\n";
    for (std::int32_t k = 0; k < mesh.TetCount(); ++k) {
        AppendInt(out, k + 1);
        for (int corner = 0; corner < 4; ++corner) {
            out += ' ';
            AppendInt(out, mesh.tet_corners[4 * static_cast<std::size_t>(k) + corner]);
        }
        out += ' ';
        AppendInt(out, 6 - static_cast<std::int64_t>(mesh.tet_first_tag[k]));
        out += "\r\n";
        if (out.size() >= kFlushAt) file.Write(out), out.clear();
    }
    file.Write(out);
}

}  // namespace

std::string FormatGeneral6(double value)
{
    std::string out;
    AppendReal(out, value);
    return out;
}

void WriteTetgenFiles(const std::string& base, const MshMesh& mesh)
{
    // Both outputs are opened before either is written, so that one that cannot be written
    // stops the conversion before anything changed.
    OutputFile node(base + ".node");
    OutputFile ele(base + ".ele");
    node.Open();
    ele.Open();
    WriteNodeLines(node, mesh);
    node.Close();
    WriteElementLines(ele, mesh);
    ele.Close();
    node.Commit();
    try {
        ele.Commit();
    } catch (const MshConvertError&) {
        node.Restore();  // never leave a new .node beside an old .ele
        throw;
    }
    node.DropOld();
    ele.DropOld();
}
