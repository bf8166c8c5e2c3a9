// Console progress lines.
#include "console.hpp"

#include <cstdio>

namespace mesh_common {
// A blank leads the text, and flushing at once makes each progress line appear before any later
// diagnostic on standard error.
void console_line(std::string_view text) {
  std::fputc(' ', stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
}  // namespace mesh_common
