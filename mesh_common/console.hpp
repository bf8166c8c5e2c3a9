// Console progress lines: one blank, the text, a line end, on standard output.
#pragma once
#include <string_view>

namespace mesh_common {
void console_line(std::string_view text);
}
