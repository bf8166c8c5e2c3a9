// Writing the TetGen-layout text mesh that convertMesh reads.
// In: an MshMesh and the base name. Out: <base>.node ("N 3 0 0", then "k x y z") and <base>.ele
// ("K 4 1", then "k c1 c2 c3 c4 label", label = 6 - first tag), every line ending in CR LF.
// Both files are written as OutputFiles (a link is followed, a device or FIFO is written in place,
// a regular file is replaced with its permission bits kept) and put in place only when both are
// complete; on any failure both outputs are left as they were and an MshConvertError is thrown.
#pragma once

#include "msh_mesh.h"

#include <string>

// A real in the general format with 6 significant digits, as printf's "%g" writes it in the C
// locale (12.3457, 1e-05, 1.23457e+06), whatever the process locale is.
std::string FormatGeneral6(double value);

void WriteTetgenFiles(const std::string& base, const MshMesh& mesh);
