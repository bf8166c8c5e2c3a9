// MshBaseName: the folder part is kept byte for byte; only the last path component is looked at.
// ".msh" is ASCII, and no byte of a multi-byte UTF-8 character is, so a byte-wise match at the end
// of the name never splits a character.
#include "msh_base_name.h"

#include "msh_convert_error.h"

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithMsh(const std::string& name)
{
    static const char kExtension[] = ".msh";
    if (name.size() < 4) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (AsciiLower(name[name.size() - 4 + i]) != kExtension[i]) return false;
    return true;
}

}  // namespace

std::string MshBaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = path.substr(name_at);
    if (name.empty() || name == "." || name == "..")
        throw MshConvertError(path + ": the path names a folder, not a .msh file");

    const std::size_t stem = EndsWithMsh(name) ? name.size() - 4 : name.size();
    if (stem == 0)
        throw MshConvertError(path + ": the file name \"" + name +
                              "\" leaves no name for the .node and .ele files; rename the file");
    return path.substr(0, name_at + stem);
}
