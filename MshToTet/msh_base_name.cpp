// MshBaseName: path up to the first ".msh" (case-insensitive), else the path less four characters.
// Paths are UTF-8, so "characters" are counted as code points, never splitting a multi-byte one.
#include "msh_base_name.h"

#include <cctype>

namespace {

bool MatchesMshAt(const std::string& path, std::size_t at)
{
    static const char kExtension[] = ".msh";
    for (std::size_t i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(path[at + i]);
        if (std::tolower(c) != kExtension[i]) return false;
    }
    return true;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string MshBaseName(const std::string& path)
{
    for (std::size_t at = 0; at + 4 <= path.size(); ++at)
        if (MatchesMshAt(path, at)) return path.substr(0, at);

    std::size_t end = path.size();
    for (int dropped = 0; dropped < 4 && end > 0; ++dropped) {
        --end;
        while (end > 0 && IsContinuationByte(path[end])) --end;
    }
    return path.substr(0, end);
}
