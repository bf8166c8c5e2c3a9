// WriteTetgenFiles: formats the node and element lines into a memory buffer, writes them to
// temporary files, and renames both into place once both are closed without error. Should the
// second rename fail, the first file is removed again so that no unmatched pair is left.
#include "tet_text_files.h"

#include "msh_convert_error.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unistd.h>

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

// One output file under a temporary name; Commit renames it into place.
class PendingFile {
public:
    explicit PendingFile(const std::string& final_name)
        : final_(final_name), temporary_(final_name + ".tmp" + std::to_string(getpid())) {}
    ~PendingFile()
    {
        if (file_ != nullptr) std::fclose(file_);
        if (!committed_) std::remove(temporary_.c_str());
    }

    void Open()
    {
        file_ = std::fopen(temporary_.c_str(), "wb");
        if (file_ == nullptr) Fail("cannot create the file");
    }
    void Write(const std::string& text)
    {
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) Fail("cannot write");
    }
    void Close()
    {
        const int result = std::fclose(file_);
        file_ = nullptr;
        if (result != 0) Fail("cannot write");
    }
    void Commit()
    {
        if (std::rename(temporary_.c_str(), final_.c_str()) != 0) {
            const int error = errno;
            throw MshConvertError(final_ + ": cannot replace the file: " + std::strerror(error));
        }
        committed_ = true;
    }

private:
    [[noreturn]] void Fail(const char* what)
    {
        const int error = errno;
        throw MshConvertError(temporary_ + ": " + what + ": " + std::strerror(error));
    }

    std::string final_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

constexpr std::size_t kFlushAt = 1 << 20;

void WriteNodeLines(PendingFile& file, const MshMesh& mesh)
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

void WriteElementLines(PendingFile& file, const MshMesh& mesh)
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
    PendingFile node(base + ".node");
    PendingFile ele(base + ".ele");
    node.Open();
    WriteNodeLines(node, mesh);
    node.Close();
    ele.Open();
    WriteElementLines(ele, mesh);
    ele.Close();
    node.Commit();
    try {
        ele.Commit();
    } catch (const MshConvertError&) {
        std::remove((base + ".node").c_str());  // never leave a .node without its .ele
        throw;
    }
}
